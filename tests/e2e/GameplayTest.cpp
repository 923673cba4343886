// A game on a real X server with real (disk) sound: the click, the countdown heard three times,
// the ball seen moving, the paddles following the pointer, the game over and the stored best.

#include "platform/services/Focus.h"
#include "sound/BuiltinClips.h"
#include "sound/Mixer.h"
#include "sound/Wave.h"
#include "tests/support/TestFiles.h"
#include "tests/support/XSession.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

constexpr int kRate = 48000;  // what the game asks of the device; the disk driver takes it as it is
constexpr int kChannels = 2;

std::vector<float> ReadSamples(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

// Start times (seconds into the output) of the sounds in it: a 5 ms window louder than the
// threshold after at least 100 ms of near silence.
std::vector<double> Onsets(const std::vector<float>& samples)
{
    constexpr int kWindow = kRate / 200;
    std::vector<double> onsets;
    int quietWindows = 1000;
    for (std::size_t start = 0; start + kWindow * kChannels <= samples.size(); start += kWindow * kChannels) {
        double energy = 0;
        for (int i = 0; i < kWindow * kChannels; ++i)
            energy += samples[start + i] * samples[start + i];
        double rms = std::sqrt(energy / (kWindow * kChannels));
        if (rms > 0.02) {
            if (quietWindows >= 20)
                onsets.push_back(static_cast<double>(start / kChannels) / kRate);
            quietWindows = 0;
        } else {
            ++quietWindows;
        }
    }
    return onsets;
}

// One channel of a lone play of "count" as the game's mixer gives it to a device at kRate.
std::vector<float> MixedCount()
{
    TWave wave;
    for (const TBuiltinClip& clip : BuiltinClips())
        if (clip.Name == "count")
            wave.LoadFromMemory(clip.File);
    // As in the game, whose window is the active one: no ramp up from silence at the start.
    SetMainWindowActive(true);
    Mixer mixer(AudioSpec{kRate, kChannels, 512});
    const SoundBuffer* buffer = mixer.MakeBuffer(wave);
    if (buffer == nullptr)
        return {};
    mixer.Start(*mixer.MakeVoice(*buffer), false);
    const std::size_t frames = buffer->Samples().size();
    std::vector<float> out(frames * kChannels);
    mixer.Render(out.data(), static_cast<int>(frames));
    std::vector<float> mono(frames);
    for (std::size_t i = 0; i < frames; ++i)
        mono[i] = out[i * kChannels];
    return mono;
}

// The largest difference, over both channels, between `clip` and the sound found at `onset`
// (seconds into the output, where a 5 ms window first rose above the threshold): the sound starts
// with the first sample that is not silence (the mixer gives silence as exact zeros), found going
// back from there, or on when the window began in silence; it is set against the clip at the
// alignment near that which fits best. 1 when the output ends before the clip does.
double Mismatch(const std::vector<float>& samples, double onset, const std::vector<float>& clip)
{
    const std::size_t frames = samples.size() / kChannels;
    const auto silent = [&](std::size_t frame) {
        for (int c = 0; c < kChannels; ++c)
            if (samples[frame * kChannels + c] != 0.0f)
                return false;
        return true;
    };
    std::size_t first = std::min(frames, static_cast<std::size_t>(std::lround(onset * kRate)));
    while (first < frames && silent(first))
        ++first;
    while (first > 0 && !silent(first - 1))
        --first;
    std::size_t lead = 0;
    while (lead < clip.size() && clip[lead] == 0.0f)
        ++lead;
    double best = 1.0;
    constexpr std::size_t kSlack = 64;
    for (std::size_t start = first > lead + kSlack ? first - lead - kSlack : 0; start + lead <= first + kSlack;
         ++start) {
        if (start + clip.size() > frames)
            break;
        double worst = 0.0;
        for (std::size_t i = 0; i < clip.size() && worst < best; ++i)
            for (int c = 0; c < kChannels; ++c)
                worst = std::max(worst, static_cast<double>(std::abs(samples[(start + i) * kChannels + c] - clip[i])));
        best = std::min(best, worst);
    }
    return best;
}

bool White(std::uint32_t p)
{
    return ((p >> 16) & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) > 0xC0 && (p & 0xFF) > 0xC0;
}

// The ball: the centre of the white pixels of the field that belong to a filled 3 x 3 block
// (the paddles are lines one pixel thick).
bool BallCentre(const Image& image, double& x, double& y)
{
    double sx = 0, sy = 0;
    int n = 0;
    for (int py = 1; py < 207 && py + 1 < image.height; ++py)
        for (int px = 1; px + 1 < image.width; ++px) {
            bool block = true;
            for (int dy = -1; dy <= 1 && block; ++dy)
                for (int dx = -1; dx <= 1 && block; ++dx)
                    block = White(image.At(px + dx, py + dy));
            if (block) {
                sx += px;
                sy += py;
                ++n;
            }
        }
    if (n == 0)
        return false;
    x = sx / n;
    y = sy / n;
    return true;
}

int WhiteInRow(const Image& image, int y, int left, int right)
{
    int n = 0;
    for (int x = std::max(0, left); x < right && x < image.width; ++x)
        n += White(image.At(x, y));
    return n;
}

int WhiteInColumn(const Image& image, int x, int top, int bottom)
{
    int n = 0;
    for (int y = std::max(0, top); y < bottom && y < image.height; ++y)
        n += White(image.At(x, y));
    return n;
}

TEST(Gameplay, AWholeGameFromTheClickToTheStoredBest)
{
    XSession x;
    ASSERT_TRUE(x.Ok());
    TempDir dir;
    {
        std::ofstream best(dir.File("Best.dat"), std::ios::binary);
        best.write("\x05\0\0\0", 4);
    }
    std::string audio = dir.File("audio.raw");
    Program game(x, CopyZimbrot(dir), dir.Path(), {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", audio}});
    unsigned long window = x.WaitForWindow("Zimbrot");
    ASSERT_NE(window, 0u) << game.Stderr();
    const std::string w = std::to_string(window);
    // Sound is heard only while the window is the active one.
    x.Xdotool("windowfocus --sync " + w);

    // The title screen comes up; click its heading.
    ASSERT_TRUE(WaitFor([&] { return WhiteInRow(x.Capture(window), 40, 16, 192) > 5; }));
    std::filesystem::remove(dir.File("Best.dat"));
    x.Xdotool("mousemove --window " + w + " 40 30 click 1");

    // Three "count" plays, each whole and on a tick of its own, then the ball moves. Their
    // spacing, 700 ms of the game's clock, is the rule tests' to hold (they run that clock by
    // hand): the disk driver's file keeps the device's time, which falls behind the wall clock
    // whenever its thread waits for a core, and a late tick comes nearer the next one.
    const std::vector<float> count = MixedCount();
    ASSERT_FALSE(count.empty());
    std::vector<float> samples;
    std::vector<double> onsets;
    EXPECT_TRUE(WaitFor(
        [&] {
            samples = ReadSamples(audio);
            onsets = Onsets(samples);
            return onsets.size() >= 3 && samples.size() / kChannels >= std::lround(onsets[2] * kRate) + count.size();
        },
        60s))
        << onsets.size() << " sounds heard; " << game.Stderr();
    ASSERT_GE(onsets.size(), 3u);
    const double length = static_cast<double>(count.size()) / kRate;
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_LT(Mismatch(samples, onsets[i], count), 1e-3) << "sound " << i + 1 << " is not a whole \"count\"";
        // A tick plays one "count": two in one tick would overlap.
        if (i > 0) {
            EXPECT_GE(onsets[i] - onsets[i - 1], length) << "between count " << i << " and " << i + 1;
        }
    }

    // Keep the paddles out of the ball's way: the pointer near the top left corner of the field.
    x.Xdotool("mousemove --window " + w + " 2 3");
    Image first, second;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    ASSERT_TRUE(WaitFor([&] {
        first = x.Capture(window);
        return BallCentre(first, x1, y1);
    })) << "no ball";
    EXPECT_TRUE(WaitFor([&] {
        second = x.Capture(window);
        return BallCentre(second, x2, y2) && std::abs(x2 - x1) >= 3;
    })) << "the ball did not move";
    // Down and to the left, one pixel each way per step.
    EXPECT_LT(x2, x1);
    EXPECT_GT(y2, y1);
    EXPECT_NEAR(x1 - x2, y2 - y1, 2.0);

    // The paddles take the pointer's coordinates: top and bottom at its x, left and right at its y.
    x.Xdotool("mousemove --window " + w + " 30 40");
    EXPECT_TRUE(WaitFor([&] {
        Image image = x.Capture(window);
        return WhiteInRow(image, 16, 31, 72) >= 40 && WhiteInRow(image, 192, 31, 72) >= 40 &&
               WhiteInColumn(image, 16, 40, 81) >= 40 && WhiteInColumn(image, 184, 40, 81) >= 40;
    })) << "paddles did not follow";
    x.Xdotool("mousemove --window " + w + " 2 3");

    // The ball reaches an edge: "Lose", the title screen, the best count stored.
    EXPECT_TRUE(WaitFor([&] { return WhiteInRow(x.Capture(window), 40, 16, 192) > 5; }, 60s)) << "no game over";
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(dir.File("Best.dat")); }));
    std::ifstream best(dir.File("Best.dat"), std::ios::binary);
    char bytes[8] = {};
    best.read(bytes, 8);
    EXPECT_EQ(best.gcount(), 4);
    EXPECT_EQ(std::string(bytes, 4), std::string("\x05\0\0\0", 4));

    x.Close(window);
    EXPECT_EQ(game.Wait(), 0) << game.Stderr();
}

// A store that fails at a game over (here an immutable Best.dat) is told in the error box once,
// and the game still ends: the title screen returns with its prompt blinking, a click starts the
// next game, and that game ends too, with no second box. The file keeps its old bytes.
TEST(Gameplay, AFailedStoreStillEndsTheGame)
{
    XSession x;
    ASSERT_TRUE(x.Ok());
    TempDir dir;
    WriteBytes(dir.File("Best.dat"), {5, 0, 0, 0});
    if (!SetImmutable(dir.File("Best.dat"), true))
        GTEST_SKIP() << "needs root and a file system that takes the immutable flag";
    // Writable for the start's read (which asks for write access too), immutable from the title on.
    SetImmutable(dir.File("Best.dat"), false);
    Program game(x, CopyZimbrot(dir), dir.Path(), {{"SDL_AUDIODRIVER", "dummy"}});
    unsigned long window = x.WaitForWindow("Zimbrot");
    ASSERT_NE(window, 0u) << game.Stderr();
    const std::string w = std::to_string(window);
    x.Xdotool("windowfocus --sync " + w);
    // The heading's white glyphs: more than the ball and the paddles could ever give there.
    const auto titleShown = [&] {
        const Image image = x.Capture(window);
        int white = 0;
        for (int y = 16; y < 64; ++y)
            white += WhiteInRow(image, y, 16, 192);
        return white > 600;
    };
    const auto boxes = [&] {
        std::vector<unsigned long> shown = x.ShownWindows("Zimbrot");
        std::erase(shown, window);
        return shown;
    };
    const auto playUntilTheTitleReturns = [&] {
        // Clicked again until the title screen goes: after a box, the main window takes input
        // only once the box's own loop has ended, a moment after the box is gone.
        const bool started = WaitFor([&] {
            x.Xdotool("mousemove --window " + w + " 40 30 click 1");
            return WaitFor([&] { return !titleShown(); }, 2s);
        });
        EXPECT_TRUE(started) << "the click started nothing";
        // Keep the paddles out of the ball's way: the pointer near the top left corner.
        x.Xdotool("mousemove --window " + w + " 2 3");
        const bool ended = started && WaitFor(titleShown, 60s);
        EXPECT_TRUE(ended) << "the game did not end; " << game.Stderr();
        return ended;
    };

    ASSERT_TRUE(WaitFor(titleShown));
    ASSERT_TRUE(SetImmutable(dir.File("Best.dat"), true));
    ASSERT_TRUE(playUntilTheTitleReturns());
    ASSERT_TRUE(WaitFor([&] { return boxes().size() == 1; })) << "no error box; " << game.Stderr();
    const unsigned long box = boxes().front();
    // The title timer runs again at 500 ms: the prompt blinks, both ways.
    const auto promptShown = [&] { return WhiteInRow(x.Capture(window), 198, 56, 153) > 5; };
    EXPECT_TRUE(WaitFor([&] { return promptShown(); }));
    EXPECT_TRUE(WaitFor([&] { return !promptShown(); }));
    EXPECT_TRUE(WaitFor([&] { return promptShown(); }));
    x.Xdotool("key --window " + std::to_string(box) + " Return");
    ASSERT_TRUE(WaitFor([&] { return boxes().empty(); })) << "the box did not go";

    // The next game starts and ends; its store fails again, with no second box.
    ASSERT_TRUE(playUntilTheTitleReturns());
    EXPECT_TRUE(WaitFor([&] { return !promptShown(); }));
    EXPECT_TRUE(WaitFor([&] { return promptShown(); }));
    EXPECT_TRUE(boxes().empty()) << "a second box";
    EXPECT_EQ(ReadBytes(dir.File("Best.dat")), (Bytes{5, 0, 0, 0}));
    EXPECT_NE(game.Stderr().find("EInOutError"), std::string::npos) << game.Stderr();

    x.Close(window);
    EXPECT_EQ(game.Wait(), 0) << game.Stderr();
}

}  // namespace
