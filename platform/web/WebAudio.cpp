#include "platform/web/WebAudio.h"

#include <emscripten/emscripten.h>

#include <vector>

// The output is a ScriptProcessorNode: it calls back on the main thread, where our wasm and the
// mixer live, so its handler can call the fill function directly. An AudioWorklet runs on the
// audio thread in a scope of its own; it could reach our wasm memory only through a
// SharedArrayBuffer (threads, which need cross-origin isolation headers that plain static hosts do
// not send), or be posted finished blocks, which adds a block of delay and a module file the page's
// Content-Security-Policy would have to let in.
//
// The context is made in the handler of the page's first press, not at Open: a browser keeps a
// context made earlier suspended and says so on the console. The handlers listen on the window in
// the capture phase, so they run before the game hears of the press, and the press that starts the
// countdown already sounds its first clip. Chromium counts a mouse press, a key press and the end
// of a touch as the user's activation, not the start of a touch: each of them is tried until the
// context runs. A page without Web Audio, a context that cannot be made or will not start, plays
// the game silently and says nothing.

namespace {

// A block of 1024 frames (21 ms at 48 kHz): the node is fed between the page's frames, and a block
// much shorter than a frame or two would run dry whenever a frame takes long.
constexpr int kBlockFrames = 1024;

}  // namespace

// True when the page has what the output needs.
EM_JS(int, zimbrot_audio_available, (), {
    var Context = globalThis.AudioContext || globalThis.webkitAudioContext;
    return Context && typeof Context.prototype.createScriptProcessor == "function" &&
                   typeof globalThis.addEventListener == "function"
               ? 1
               : 0;
});

// Waits for the first press to make and start the context, whose node then asks `output` for
// each block. Also keeps `zimbrotAudioProbe` (the context's state, blocks filled, blocks with
// sound) for the page's tests.
EM_JS(void, zimbrot_audio_open, (void* output, int rate, int channels, int frames), {
    var Context = globalThis.AudioContext || globalThis.webkitAudioContext;
    var events = [ "pointerdown", "pointerup", "keydown", "touchend" ];
    var audio = {
        context : null,
        node : null,
        started : false,
        closed : false,
        blocks : 0,
        soundingBlocks : 0,
        listening : true
    };
    function stopListening()
    {
        if (!audio.listening)
            return;
        audio.listening = false;
        events.forEach(function(type) { globalThis.removeEventListener(type, wake, true); });
    }
    function close()
    {
        audio.closed = true;
        stopListening();
        if (audio.node) {
            audio.node.onaudioprocess = null;
            try {
                audio.node.disconnect();
            } catch (e) {
            }
        }
        if (audio.context)
            audio.context.close().catch(function(){});
    }
    function process(event)
    {
        var buffer = event.outputBuffer;
        var count = Math.min(buffer.numberOfChannels, channels);
        if (!audio.started || audio.closed) {
            for (var c = 0; c < buffer.numberOfChannels; c++)
                buffer.getChannelData(c).fill(0);
            return;
        }
        var base = _zimbrot_web_audio_fill(output) >> 2;
        var heap = HEAPF32;
        var sounding = false;
        for (var ch = 0; ch < count; ch++) {
            var data = buffer.getChannelData(ch);
            for (var i = 0, k = base + ch; i < frames; i++, k += channels) {
                var v = heap[k];
                data[i] = v;
                if (v != 0)
                    sounding = true;
            }
        }
        audio.blocks++;
        if (sounding)
            audio.soundingBlocks++;
    }
    function wake()
    {
        if (audio.closed)
            return;
        var activation = globalThis.navigator && navigator.userActivation;
        if (activation && !activation.isActive)
            return;
        try {
            if (!audio.context) {
                audio.context = new Context({sampleRate : rate, latencyHint : "interactive"});
                // A browser that ignores the rate asked for would play every clip at the wrong pitch.
                if (audio.context.sampleRate != rate)
                    return close();
                audio.node = audio.context.createScriptProcessor(frames, 0, channels);
                audio.node.onaudioprocess = process;
                audio.node.connect(audio.context.destination);
            }
            if (audio.context.state == "running")
                return stopListening();
            audio.context.resume().then(
                function() {
                    if (audio.context.state == "running")
                        stopListening();
                },
                function(){});
        } catch (e) {
            close();
        }
    }
    audio.close = close;
    Module["zimbrotAudio"] = audio;
    events.forEach(function(type) { globalThis.addEventListener(type, wake, true); });
    if (!globalThis["zimbrotAudioProbe"]) {
        var probe = {};
        var current = function()
        {
            return Module["zimbrotAudio"];
        };
        Object.defineProperty(probe, "state", {
            get : function() {
                var a = current();
                return !a ? "none" : a.context ? a.context.state : "waiting";
    }
});
        Object.defineProperty(probe, "blocks", {get : function() { return current() ? current().blocks : 0;
        }
        });
        Object.defineProperty(probe, "soundingBlocks",
                              {get : function() { return current() ? current().soundingBlocks : 0;
        }
        });
        Object.defineProperty(globalThis, "zimbrotAudioProbe", {value : Object.freeze(probe)});
        }
        });

        EM_JS(void, zimbrot_audio_start, (), {
            var audio = Module["zimbrotAudio"];
            if (audio)
                audio.started = true;
        });

        // After this no block is asked for: the handler is taken off before the context closes.
        EM_JS(void, zimbrot_audio_close, (), {
            var audio = Module["zimbrotAudio"];
            if (audio)
                audio.close();
            Module["zimbrotAudio"] = null;
        });

        namespace {

        class WebAudioOutput final : public AudioOutput {
        public:
            WebAudioOutput(AudioFill fill, const AudioSpec& spec)
                : fill_(std::move(fill)), spec_(spec), block_(static_cast<std::size_t>(spec.Frames) * spec.Channels)
            {
                zimbrot_audio_open(this, spec_.Rate, spec_.Channels, spec_.Frames);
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
        }
