// The sound device on real SDL audio, with SDL's disk driver writing the mixed output to a file.
// Plays are made from the audio thread itself at chosen device buffers, so the overlaps do not
// depend on how fast the machine is.

#include "platform/sdl/SdlAudio.h"
#include "platform/services/Focus.h"
#include "sound/DXSounds.h"
#include "sound/Mixer.h"
#include "tests/sound/ClipAnalysis.h"
#include "tests/sound/SoundRig.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Runs a step before each buffer the device asks for, on the audio thread.
class SteppedAudio : public AudioSystem {
public:
    explicit SteppedAudio(std::chrono::milliseconds quiet = SdlAudioSystem::DefaultQuiet) : sdl_(quiet) {}

    std::function<void(int buffer)> step = [](int) {};

    std::unique_ptr<AudioOutput> Open(const AudioSpec& wanted, AudioFill fill) override
    {
        return sdl_.Open(wanted, [this, fill](float* out, int frames) {
            step(buffers_++);
            return fill(out, frames);
        });
    }
    int DevicesOpen() const { return sdl_.DevicesOpen(); }

private:
    SdlAudioSystem sdl_;
    int buffers_ = 0;
};

class SdlDiskAudio : public testing::Test, public SoundRig {
public:
    void SetUp() override
    {
        output = dir.File("mixed.raw");
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "0", 1);
        SetAudioSystem(&audio);
        SetMainWindowActive(true);
    }
    void TearDown() override
    {
        form.reset();  // the device first: its thread calls into `audio`
        SetAudioSystem(nullptr);
        SetMainWindowActive(false);
    }

    std::vector<float> ReadOutput()
    {
        std::ifstream file(output, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::vector<float> samples(bytes.size() / sizeof(float));
        std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
        return samples;
    }

    TempDir dir;
    fs::path output;
    SteppedAudio audio;
};

TEST_F(SdlDiskAudio, OverlappingHitsBothSoundAndALaterOneReusesTheFirstCopy)
{
    Make();
    auto& hit = Find("Hit");

    // Buffers at which "Hit" is played, and what the item looked like right after each play.
    const int plays[] = {3, 4, 16};
    std::atomic<bool> done{false};
    int copiesAfterSecond = 0, copiesAfterThird = 0;
    bool firstSoundingAfterThird = false, secondSoundingAfterThird = true, bothEndedBeforeThird = false;
    int frames = 0;
    audio.step = [&](int buffer) {
        if (done.load())
            return;
        if (buffer == plays[2])
            bothEndedBeforeThird = !hit.CopySounding(0) && !hit.CopySounding(1);
        if (buffer == plays[0] || buffer == plays[1] || buffer == plays[2])
            hit.PlayWave(false);
        if (buffer == plays[1])
            copiesAfterSecond = hit.CopyCount();
        if (buffer == plays[2]) {
            copiesAfterThird = hit.CopyCount();
            firstSoundingAfterThird = hit.CopySounding(0);
            secondSoundingAfterThird = hit.CopySounding(1);
        }
        if (buffer == plays[2] + 12)
            done.store(true);
    };

    Link();
    ASSERT_TRUE(sound->Initialized()) << "SDL's disk audio driver did not open";
    const AudioSpec spec = sound->SoundMixer()->Spec();
    frames = spec.Frames;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(done.load());
    // Our own copy of the clip's device buffer, made before the device closes.
    std::vector<float> clip = RenderedClip("Hit");
    delete sound;  // closes the device; the file is complete

    EXPECT_EQ(copiesAfterSecond, 2);
    EXPECT_TRUE(bothEndedBeforeThird);
    EXPECT_EQ(copiesAfterThird, 2);
    EXPECT_TRUE(firstSoundingAfterThird);
    EXPECT_FALSE(secondSoundingAfterThird);

    // The file may begin with silence written before the device started; the plays sit at
    // whole buffers from its start. Find the first play and check all three against the clip.
    auto mixed = ReadOutput();
    const int channels = spec.Channels;
    const auto total = static_cast<long>(mixed.size() / channels);
    auto at = [&](long frame) { return frame < total ? mixed[frame * channels] : 0.0f; };
    long start = 0;
    while (start < total && at(start) == 0.0f)
        ++start;
    start -= start % frames;
    ASSERT_LT(start, total);
    for (long i = 0; i < total; ++i)
        for (int c = 1; c < channels; ++c)
            ASSERT_EQ(mixed[i * channels + c], mixed[i * channels]) << "centred";

    auto expected = [&](long frame) {
        float sum = 0;
        for (int p : plays) {
            long offset = frame - start - static_cast<long>(p - plays[0]) * frames;
            if (offset >= 0 && offset < static_cast<long>(clip.size()))
                sum += clip[offset];
        }
        return sum;
    };
    bool limiting = false;
    long secondEnd = start + static_cast<long>(plays[1] - plays[0]) * frames + static_cast<long>(clip.size());
    for (long i = start; i < secondEnd; ++i) {
        float want = expected(i);
        limiting = limiting || std::fabs(want) > 1.0f;
        if (!limiting) {
            ASSERT_NEAR(at(i), want, 1e-6) << "frame " << i - start;
        } else if (std::fabs(want) > 0.05f) {
            float gain = at(i) / want;
            ASSERT_TRUE(gain > 0.5f && gain <= 1.0f) << "frame " << i - start << ": " << gain;
        }
    }
    // Silence between, then the third play alone, exactly the clip.
    long third = start + static_cast<long>(plays[2] - plays[0]) * frames;
    for (long i = secondEnd; i < third; ++i)
        ASSERT_EQ(at(i), 0.0f) << "frame " << i - start;
    for (long i = third; i < third + static_cast<long>(clip.size()); ++i)
        ASSERT_NEAR(at(i), expected(i), 1e-6) << "frame " << i - start;
}

TEST_F(SdlDiskAudio, WithoutADeviceTheGameRunsSilently)
{
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    EXPECT_NO_THROW(Load());
    EXPECT_FALSE(sound->Initialized());
    EXPECT_NO_THROW(Play("Hit"));
}

}  // namespace

namespace {

// A game's worth of plays from the timer's thread while SDL's thread mixes: every play ends,
// and the copies stay as few as the overlaps need. (Run under ThreadSanitizer.)
TEST_F(SdlDiskAudio, PlaysFromAnotherThreadWhileTheDeviceMixes)
{
    Load();
    ASSERT_TRUE(sound->Initialized());
    Mixer& mixer = *sound->SoundMixer();

    std::thread ticks([&] {
        for (int i = 0; i < 300; ++i) {
            Play(i % 7 == 0 ? "Lose" : i % 3 == 0 ? "count" : "Hit");
            // About one device buffer between plays, as a 4 ms step timer at 48 kHz gives.
            auto from = mixer.FramesRendered();
            while (mixer.FramesRendered() < from + 256)
                std::this_thread::yield();
        }
    });
    ticks.join();
    EXPECT_TRUE(WaitFor([&] { return !AnySounding(); }));
    // "Lose" (14881 frames) comes every 7 plays, at least 1792 frames apart: at most 9 overlap.
    EXPECT_GE(Find("Lose").CopyCount(), 1);
    EXPECT_LE(Find("Lose").CopyCount(), 10);
    delete sound;
}

}  // namespace

namespace {

TEST_F(SdlDiskAudio, AWaitingPlayReturnsOnceTheClipHasSounded)
{
    Load();
    ASSERT_TRUE(sound->Initialized());
    auto& lose = Find("Lose");
    auto from = sound->SoundMixer()->FramesRendered();
    lose.PlayWave(true);
    EXPECT_FALSE(lose.CopySounding(0));
    // The whole clip went through the device first.
    EXPECT_GE(sound->SoundMixer()->FramesRendered() - from,
              static_cast<std::uint64_t>(0.31 * sound->SoundMixer()->Spec().Rate));
}

}  // namespace

namespace {

// SDL's device threads in this process: none while the output sleeps.
int DeviceThreads()
{
    int n = 0;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        n += name.rfind("SDLAudio", 0) == 0;
    }
    return n;
}

// The disk driver renders as fast as it can, so a short quiet time passes at once.
class SleepingDiskAudio : public SdlDiskAudio {
public:
    void SetUp() override
    {
        SdlDiskAudio::SetUp();
        SetAudioSystem(&sleepy);
    }
    // Closed, its file complete, and no thread of SDL's left to wake.
    bool Asleep()
    {
        return WaitFor([&] { return sleepy.DevicesOpen() == 0; }) && DeviceThreads() == 0;
    }

    SteppedAudio sleepy{std::chrono::milliseconds(100)};
};

TEST_F(SleepingDiskAudio, AQuietDeviceSleepsAndEachPlayWakesItAndIsHeardWhole)
{
    Load();
    ASSERT_TRUE(sound->Initialized());
    const int channels = sound->SoundMixer()->Spec().Channels;
    int wakes = 0;
    for (const char* name : {"Lose", "Hit", "count", "Hit"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(Asleep());
        EXPECT_TRUE(sound->Initialized());  // to the game the device stays open
        // Each opening writes a new file from its first buffer.
        output = dir.File("woken-" + std::to_string(++wakes) + ".raw");
        setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
        Play(name);
        ASSERT_TRUE(WaitFor([&] { return !AnySounding(); }));
        ASSERT_TRUE(Asleep());
        // SDL writes silence until the device runs, then the clip starts at a buffer's start.
        auto mixed = ReadOutput();
        auto clip = MixedClip(name);
        std::size_t start = 0;
        while (start < mixed.size() && mixed[start] == 0.0f)
            ++start;
        start = start / channels;
        start -= start % sound->SoundMixer()->Spec().Frames;
        ASSERT_GE(mixed.size(), (start + clip.size()) * channels);
        for (std::size_t i = 0; i < clip.size(); ++i)
            ASSERT_EQ(mixed[(start + i) * channels], clip[i]) << "frame " << i;
        for (std::size_t i = (start + clip.size()) * channels; i < mixed.size(); ++i)
            ASSERT_EQ(mixed[i], 0.0f) << "sample " << i;
        // No copy piles up across the sleeps.
        EXPECT_EQ(Find(name).CopyCount(), 1);
    }
}

TEST_F(SleepingDiskAudio, AWakeThatCannotOpenTheDeviceIsSilentAndLeavesNoCopySounding)
{
    Load();
    ASSERT_TRUE(sound->Initialized());
    ASSERT_TRUE(Asleep());
    output = dir.File("no-such-folder/mixed.raw");
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    // More plays than the mixer has copies, at a fast game's pace: none fails, none stays.
    for (int i = 0; i < 400; ++i) {
        ASSERT_NO_THROW(Play(i % 5 == 0 ? "Lose" : "Hit")) << "play " << i;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(WaitFor([&] { return !AnySounding(); }));
    EXPECT_TRUE(sound->Initialized());
    EXPECT_EQ(sleepy.DevicesOpen(), 0);
    EXPECT_FALSE(fs::exists(output));
    EXPECT_NO_THROW(Play("Hit"));
    EXPECT_TRUE(WaitFor([&] { return !AnySounding(); }));
}

}  // namespace
