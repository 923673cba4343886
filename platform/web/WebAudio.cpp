#include "platform/web/WebAudio.h"

#include <emscripten/emscripten.h>

#include <vector>

// The output is an AudioWorkletNode fed with blocks the mixer fills on the main thread, where our
// wasm lives: the worklet runs on the audio thread in a scope of its own, and could call our wasm
// only through a SharedArrayBuffer (threads, which need cross-origin isolation headers that plain
// static hosts do not send). So the main thread fills a block whenever the worklet sends one back
// played, with a few blocks in flight (WebAudioWorklet.js, served as zimbrot-audio.js). A
// ScriptProcessorNode would call our fill directly, but Chromium warns on the console that it is
// deprecated; it remains the way where there is no AudioWorklet (a page not served over HTTPS or
// from the local machine) or its module does not load.
//
// The context is made in the handler of the page's first press, not at Open: a browser keeps a
// context made earlier suspended and says so on the console. The handlers listen on the window in
// the capture phase, so they run before the game hears of the press, and the press that starts the
// countdown already sounds its first clip. Chromium counts a mouse press, a key press and the end
// of a touch as the user's activation, not the start of a touch: each of them is tried until the
// context runs. A page without Web Audio, a context that cannot be made or will not start, plays
// the game silently and says nothing.

namespace {

// Blocks of 1024 frames (21.3 ms at 48 kHz), two in flight: a play sounds within about 43 ms, and
// a frame of the page may take one block's time before the output runs dry. Each block costs the
// main thread a message each way, its largest cost while the ball runs fast: blocks half as long
// would double it for 11 ms less delay.
constexpr int kBlockFrames = 1024;
constexpr int kBlocksInFlight = 2;

}  // namespace
// clang-format off
// True when the page has what the output needs.
EM_JS(int, zimbrot_audio_available, (), {
    var Context = globalThis.AudioContext || globalThis.webkitAudioContext;
    return Context && typeof globalThis.addEventListener == "function" ? 1 : 0;
});

// Keeps `zimbrotAudioProbe` for the page's tests: the context's state ("none" without an output,
// "waiting" for the first press, "closed" when none could be made, then the context's own), the
// node ("worklet", "script", "none"), the blocks filled and the blocks with sound in them.
EM_JS(void, zimbrot_audio_probe, (), {
    if (globalThis["zimbrotAudioProbe"])
        return;
    var current = function() { return Module["zimbrotAudio"]; };
    var probe = {};
    Object.defineProperty(probe, "state", { get: function() {
        var a = current();
        return !a ? "none" : a.context ? a.context.state : a.closed ? "closed" : "waiting";
    }});
    Object.defineProperty(probe, "node", { get: function() {
        var a = current();
        return !a || !a.node ? "none" : a.node.port ? "worklet" : "script";
    }});
    Object.defineProperty(probe, "blocks", { get: function() {
        return current() ? current().blocks : 0;
    }});
    Object.defineProperty(probe, "soundingBlocks", { get: function() {
        return current() ? current().soundingBlocks : 0;
    }});
    Object.defineProperty(globalThis, "zimbrotAudioProbe", { value: Object.freeze(probe) });
});

// Waits for the first press to make and start the context, whose node then has `output` fill
// each block.
EM_JS(void, zimbrot_audio_open, (void* output, int rate, int channels, int frames, int inFlight), {
    var Context = globalThis.AudioContext || globalThis.webkitAudioContext;
    var events = ["pointerdown", "pointerup", "keydown", "touchend"];
    var audio = {
        context: null, node: null, started: false, closed: false, listening: true,
        blocks: 0, soundingBlocks: 0
    };
    function stopListening() {
        if (!audio.listening)
            return;
        audio.listening = false;
        events.forEach(function(type) { globalThis.removeEventListener(type, wake, true); });
    }
    function close() {
        audio.closed = true;
        stopListening();
        var node = audio.node;
        if (node) {
            if (node.port)
                node.port.onmessage = null;
            else
                node.onaudioprocess = null;
            try {
                node.disconnect();
            } catch (e) {
            }
        }
        if (audio.context)
            audio.context.close().catch(function() {});
    }
    // Fills the next block in the wasm memory; the index of its first sample in HEAPF32, or -1
    // while the output has not been started.
    function fill() {
        if (!audio.started || audio.closed)
            return -1;
        var base = _zimbrot_web_audio_fill(output) >> 2;
        var heap = HEAPF32;
        var sounding = false;
        for (var i = base, end = base + frames * channels; i < end && !sounding; i++)
            sounding = heap[i] != 0;
        audio.blocks++;
        if (sounding)
            audio.soundingBlocks++;
        return base;
    }
    function refill(block) {
        var base = fill();
        if (base < 0)
            return block.fill(0);
        block.set(HEAPF32.subarray(base, base + block.length));
    }
    function startWorklet() {
        var context = audio.context;
        var node = new AudioWorkletNode(context, "zimbrot-output", {
            numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [channels],
            processorOptions: { channels: channels }
        });
        audio.node = node;
        node.port.onmessage = function(event) {
            refill(event.data);
            node.port.postMessage(event.data, [event.data.buffer]);
        };
        for (var i = 0; i < inFlight; i++) {
            var block = new Float32Array(frames * channels);
            refill(block);
            node.port.postMessage(block, [block.buffer]);
        }
        node.connect(context.destination);
    }
    function startScriptProcessor() {
        var node = audio.context.createScriptProcessor(frames, 0, channels);
        audio.node = node;
        node.onaudioprocess = function(event) {
            var buffer = event.outputBuffer;
            var base = fill();
            var heap = HEAPF32;
            for (var ch = 0; ch < buffer.numberOfChannels; ch++) {
                var data = buffer.getChannelData(ch);
                if (base < 0 || ch >= channels) {
                    data.fill(0);
                    continue;
                }
                for (var i = 0, k = base + ch; i < frames; i++, k += channels)
                    data[i] = heap[k];
            }
        };
        node.connect(audio.context.destination);
    }
    function startNode() {
        var context = audio.context;
        if (!context.audioWorklet || typeof AudioWorkletNode != "function")
            return startScriptProcessor();
        var url = new URL("zimbrot-audio.js", document.baseURI).href;
        context.audioWorklet.addModule(url).then(function() {
            if (!audio.closed)
                startWorklet();
        }).catch(function() {
            try {
                if (!audio.closed && !audio.node)
                    startScriptProcessor();
            } catch (e) {
                close();
            }
        });
    }
    function wake() {
        if (audio.closed)
            return;
        var activation = globalThis.navigator && navigator.userActivation;
        if (activation && !activation.isActive)
            return;
        try {
            if (!audio.context) {
                audio.context = new Context({ sampleRate: rate, latencyHint: "interactive" });
                // A browser that ignores the rate asked for would play every clip at the wrong pitch.
                if (audio.context.sampleRate != rate)
                    return close();
                startNode();
            }
            if (audio.context.state == "running")
                return stopListening();
            audio.context.resume().then(function() {
                if (audio.context.state == "running")
                    stopListening();
            }, function() {});
        } catch (e) {
            close();
        }
    }
    audio.close = close;
    Module["zimbrotAudio"] = audio;
    events.forEach(function(type) { globalThis.addEventListener(type, wake, true); });
});

EM_JS(void, zimbrot_audio_start, (), {
    var audio = Module["zimbrotAudio"];
    if (audio)
        audio.started = true;
});

// After this no block is asked for: the handlers are taken off before the context closes.
EM_JS(void, zimbrot_audio_close, (), {
    var audio = Module["zimbrotAudio"];
    if (audio)
        audio.close();
    Module["zimbrotAudio"] = null;
});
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

    std::unique_ptr<AudioOutput> WebAudioSystem::Open(const AudioSpec& wanted, AudioFill fill)
    {
        if (!zimbrot_audio_available())
            return nullptr;
        // The mixer's stereo at its own rate: the context is made at that rate, and the browser
        // resamples for the device if it must.
        AudioSpec spec{wanted.Rate, 2, kBlockFrames};
        return std::make_unique<WebAudioOutput>(std::move(fill), spec);
    }

    void InstallWebAudio()
    {
        static WebAudioSystem system;
        SetAudioSystem(&system);
        zimbrot_audio_probe();
    }
