#include "platform/web/WebAudio.h"

#include <emscripten/emscripten.h>

#include <vector>

// The output is the page's Web Audio, in WebAudio.js (`zimbrot.audio`): a worklet fed with blocks
// that the mixer fills here on the main thread. These shims are all the program knows of it.

namespace {

// Blocks of 1024 frames (21.3 ms at 48 kHz), two in flight: a play sounds within about 43 ms, and
// a frame of the page may take one block's time before the output runs dry. Each block costs the
// main thread a message each way, its largest cost while the ball runs fast: blocks half as long
// would double it for 11 ms less delay.
constexpr int kBlockFrames = 1024;
constexpr int kBlocksInFlight = 2;
// A play while the output does not run is rendered at once into nothing, as long as this takes
// for the game's longest clip several times over (a looped clip would never end).
constexpr int kMostDrainedBlocks = 256;

}  // namespace

// clang-format off
// A page that lacks WebAudio.js plays silently.
EM_JS(int, zimbrot_audio_available, (), { return globalThis.zimbrot && zimbrot.audio && zimbrot.audio.available() ? 1 : 0; });
EM_JS(void, zimbrot_audio_open, (void* output, int rate, int channels, int frames, int inFlight), {
    zimbrot.audio.open(output, rate, channels, frames, inFlight);
});
EM_JS(void, zimbrot_audio_start, (), { zimbrot.audio.start(); });
EM_JS(void, zimbrot_audio_close, (), { zimbrot.audio.close(); });
EM_JS(int, zimbrot_audio_wake, (), { return zimbrot.audio.wake() ? 1 : 0; });
// clang-format on

namespace {

class WebAudioOutput final : public AudioOutput {
public:
    WebAudioOutput(AudioFill fill, const AudioSpec& spec)
        : fill_(std::move(fill)), spec_(spec), block_(static_cast<std::size_t>(spec.Frames) * spec.Channels)
    {
        zimbrot_audio_open(this, spec_.Rate, spec_.Channels, spec_.Frames, kBlocksInFlight);
    }
    ~WebAudioOutput() override { zimbrot_audio_close(); }

    AudioSpec Spec() const override { return spec_; }
    void Start() override { zimbrot_audio_start(); }
    // While the page's output does not run (not yet allowed, suspended, muted), a play is done
    // with at once, as with no device: no copy stays sounding until the mixer's limit, and
    // nothing waits to sound when the output comes back.
    void Wake() override
    {
        if (!zimbrot_audio_wake())
            Drain();
    }

    void Drain()
    {
        for (int i = 0; i < kMostDrainedBlocks && fill_(block_.data(), spec_.Frames); ++i) {
        }
    }

    // The browser's own rate, where it would not give the one asked for.
    void SetRate(int rate)
    {
        Drain();
        spec_.Rate = rate;
        RateChanged(rate);
    }

    // One block into memory the output owns from its start, so that a block allocates nothing.
    float* FillBlock()
    {
        fill_(block_.data(), spec_.Frames);
        return block_.data();
    }

private:
    AudioFill fill_;
    AudioSpec spec_;
    std::vector<float> block_;
};

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE float* zimbrot_web_audio_fill(void* output)
{
    return static_cast<WebAudioOutput*>(output)->FillBlock();
}

extern "C" EMSCRIPTEN_KEEPALIVE void zimbrot_web_audio_drain(void* output)
{
    static_cast<WebAudioOutput*>(output)->Drain();
}

extern "C" EMSCRIPTEN_KEEPALIVE void zimbrot_web_audio_rate(void* output, int rate)
{
    static_cast<WebAudioOutput*>(output)->SetRate(rate);
}

std::unique_ptr<AudioOutput> WebAudioSystem::Open(const AudioSpec& wanted, AudioFill fill)
{
    if (!zimbrot_audio_available())
        return nullptr;
    // The mixer's stereo at its own rate: the context is made at that rate where the browser
    // allows it, and the browser resamples for the device if it must.
    AudioSpec spec{wanted.Rate, 2, kBlockFrames};
    return std::make_unique<WebAudioOutput>(std::move(fill), spec);
}

void InstallWebAudio()
{
    static WebAudioSystem system;
    SetAudioSystem(&system);
}
