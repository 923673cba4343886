// The sound device heard through a real sound server: a PulseAudio server of the test's own with a
// null sink, played to through SDL's pulseaudio driver, its sink's monitor recorded.

#include "platform/sdl/SdlAudio.h"
#include "platform/services/Focus.h"
#include "tests/sound/SoundRig.h"
#include "tests/support/PulseServer.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace {

using namespace std::chrono_literals;

class PulseAudio : public testing::Test, public SoundRig {
public:
    void SetUp() override
    {
        ASSERT_TRUE(server.Ok()) << "pulseaudio did not start:\n" << server.Log();
        server.UseForThisProcess();
        recorder = std::make_unique<MonitorRecorder>(server);
        ASSERT_TRUE(recorder->Ok()) << "the monitor cannot be recorded:\n" << server.Log();
        SetAudioSystem(&sdl);
        SetMainWindowActive(true);
        Load();
        ASSERT_TRUE(sound->Initialized()) << "SDL's pulseaudio driver did not open";
        ASSERT_EQ(sound->SoundMixer()->Spec().Rate, PulseServer::Rate);
    }
    void TearDown() override
    {
        form.reset();
        recorder.reset();
        SetAudioSystem(nullptr);
        SetMainWindowActive(false);
    }

    // Waits until every copy has sounded and the server has had time to pass it to the sink.
    void PlayOut()
    {
        ASSERT_TRUE(WaitFor([&] { return !AnySounding(); }));
        auto frames = recorder->Frames();
        ASSERT_TRUE(WaitFor([&] { return recorder->Frames() > frames + PulseServer::Rate / 2; }));
    }

    // The left channel of the recording; both channels carry the same.
    std::vector<float> Recorded()
    {
        recorder->Stop();
        auto samples = recorder->Samples();
        std::vector<float> left(samples.size() / 2);
        for (std::size_t i = 0; i < left.size(); ++i) {
            EXPECT_EQ(samples[2 * i], samples[2 * i + 1]) << "frame " << i;
            left[i] = samples[2 * i];
        }
        return left;
    }

    // What sounded, in order, without the silences: the server may stall a moment on a busy
    // machine and put silence inside a clip, which makes it late, not less whole.
    static std::vector<float> Sounded(const std::vector<float>& samples)
    {
        std::vector<float> sounded;
        for (float v : samples)
            if (v != 0.0f)
                sounded.push_back(v);
        return sounded;
    }

    // The recording holds these clips, one after another, each from its first sample to its last
    // as the mixer rendered it, and nothing else.
    void ExpectHeard(const std::vector<std::string>& names)
    {
        std::vector<float> want;
        std::vector<std::size_t> ends;
        for (const std::string& name : names) {
            auto clip = Sounded(MixedClip(name));
            want.insert(want.end(), clip.begin(), clip.end());
            ends.push_back(want.size());
        }
        auto heard = Sounded(Recorded());
        std::size_t clip = 0;
        for (std::size_t i = 0; i < std::min(heard.size(), want.size()); ++i) {
            while (i >= ends[clip])
                ++clip;
            std::size_t within = i - (clip == 0 ? 0 : ends[clip - 1]);
            ASSERT_NEAR(heard[i], want[i], 1e-6f)
                << names[clip] << " (" << clip + 1 << " of " << names.size() << "): sample " << within;
        }
        EXPECT_EQ(heard.size(), want.size()) << "samples heard and samples played";
    }

    PulseServer server;
    std::unique_ptr<MonitorRecorder> recorder;
    SdlAudioSystem sdl;
};

TEST_F(PulseAudio, TheThreeClipsArriveWhole)
{
    const char* names[] = {"count", "Hit", "Lose"};
    for (const char* name : names) {
        Play(name);
        PlayOut();
    }
    ExpectHeard({names[0], names[1], names[2]});
}

TEST_F(PulseAudio, EachHitOfARallySoundsOnce)
{
    // A rally: a hit every 100 steps of 4 ms, played from a thread of its own as the step timer
    // plays them. Far enough apart that a stalled stream (SDL 2.26's pulseaudio driver waits
    // about 100 ms after an underrun) cannot make two of them overlap in the mixer.
    constexpr int Hits = 12;
    std::thread ticks([&] {
        auto next = std::chrono::steady_clock::now();
        for (int i = 0; i < Hits; ++i) {
            Play("Hit");
            next += 100 * 4ms;
            std::this_thread::sleep_until(next);
        }
    });
    ticks.join();
    PlayOut();
    ExpectHeard(std::vector<std::string>(Hits, "Hit"));
}

TEST_F(PulseAudio, ALoseAfterALongSilenceIsNotCutAtItsStart)
{
    // Long enough for the device to close; the play opens it again.
    ASSERT_TRUE(WaitFor([&] { return sdl.DevicesOpen() == 0; }));
    Play("Lose");
    PlayOut();
    ExpectHeard({"Lose"});
}

}  // namespace
