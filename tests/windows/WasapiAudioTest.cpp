// The WASAPI output on the prefix's default device (under Wine, the sound server that
// tests/windows/run starts): after a quiet time it stops its stream, and our thread with it;
// the next play starts it again off the caller's thread, with the play whole from its first frame.

#include "platform/win32/WasapiAudio.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A stand-in for the mixer: a play of N frames, handed over with Play(), starts at the next
// buffer the stream asks for and sounds until N frames have been given to the device.
class FakeMixer {
public:
    AudioFill Fill()
    {
        return [this](float* out, int frames) {
            ++calls_;
            const int channels = channels_.load();
            if (const int due = due_.exchange(0); due > 0) {
                left_ = due;
                ++started_;
            }
            for (int f = 0; f < frames; ++f) {
                // A quiet square wave: what sounds is counted, not compared.
                const float value = left_ > 0 ? ((left_ / 24) % 2 == 0 ? 0.01f : -0.01f) : 0.0f;
                if (left_ > 0) {
                    --left_;
                    ++rendered_;
                }
                for (int c = 0; c < channels; ++c)
                    out[f * channels + c] = value;
            }
            return left_ > 0;
        };
    }
    void SetChannels(int channels) { channels_.store(channels); }
    void Play(int frames) { due_.store(frames); }

    int Calls() const { return calls_.load(); }
    int Started() const { return started_.load(); }
    long Rendered() const { return rendered_.load(); }

private:
    std::atomic<int> channels_{2};
    std::atomic<int> due_{0};
    std::atomic<int> calls_{0};
    std::atomic<int> started_{0};
    std::atomic<long> rendered_{0};
    int left_ = 0;  // audio thread only
};

TEST(WasapiAudio, StopsWhenQuietAndStartsAgainAtTheNextPlay)
{
    WasapiAudioSystem audio(300ms);
    FakeMixer mixer;
    std::unique_ptr<AudioOutput> output = audio.Open(AudioSpec{}, mixer.Fill());
    if (output == nullptr)
        GTEST_SKIP() << "no sound device (tests/windows/run gives Wine a sound server)";
    mixer.SetChannels(output->Spec().Channels);
    output->Start();
    ASSERT_TRUE(WaitFor([&] { return mixer.Calls() > 0; })) << "the stream never asked for frames";

    const int rate = output->Spec().Rate;
    long rendered = 0;
    // Twice: asleep, a play, awake until the play has ended and the quiet time has passed, asleep.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(WaitFor([&] { return audio.StreamsRunning() == 0; })) << "the stream did not stop";
        const int callsAsleep = mixer.Calls();
        // A quarter of a second: longer than the device's buffer, so that it spans several fills.
        const int frames = rate / 4;
        mixer.Play(frames);
        // Nothing asks for frames while the stream sleeps: the play waits for the Wake.
        EXPECT_EQ(mixer.Calls(), callsAsleep);
        output->Wake();
        EXPECT_TRUE(WaitFor([&] { return mixer.Rendered() == rendered + frames; }))
            << mixer.Rendered() - rendered << " of " << frames << " frames played";
        rendered += frames;
        EXPECT_EQ(mixer.Started(), round);
    }
    ASSERT_TRUE(WaitFor([&] { return audio.StreamsRunning() == 0; }));
    output.reset();
    EXPECT_EQ(audio.StreamsRunning(), 0);
}

}  // namespace
