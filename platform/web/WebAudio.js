// The page's sound output (WebAudio.cpp): an AudioWorkletNode fed with blocks the program's mixer
// fills on the main thread, where our wasm lives. The worklet (zimbrot-audio.js) runs on the audio
// thread in a scope of its own, and could call our wasm only through a SharedArrayBuffer (threads,
// which need cross-origin isolation headers that plain static hosts do not send). So the main thread
// fills a block whenever the worklet sends one back played, with a few blocks in flight. A
// ScriptProcessorNode would call our fill directly, but Chromium warns on the console that it is
// deprecated; it remains the way where there is no AudioWorklet (a page not served over HTTPS or
// from the local machine) or its module does not load.
//
// The context is made in the handler of the page's first press, not at open: a browser keeps a
// context made earlier suspended and says so on the console. The handlers listen on the window in
// the capture phase, so they run before the game hears of the press, and the press that starts the
// countdown already sounds its first clip. Chromium counts a mouse press, a key press and the end
// of a touch as the user's activation, not the start of a touch: each of them is tried until the
// context runs. A page without Web Audio, a context that cannot be made or will not start, plays
// the game silently and says nothing.
'use strict';
const zimbrot = (globalThis.zimbrot ||= {});

(() => {
  const Context = globalThis.AudioContext || globalThis.webkitAudioContext;
  const PRESSES = ['pointerdown', 'pointerup', 'keydown', 'touchend'];

  const audio = {
    output: 0, // the program's output (WebAudio.cpp) while one is open, else 0
    rate: 0, // the rate the program's mixer asked for
    channels: 0, // interleaved in each block
    frames: 0, // frames a block
    inFlight: 0, // blocks between the program and the worklet
    context: null, // made at the first press
    node: null, // the worklet's node, or the older script processor
    started: false, // the program's mixer is ready for fills
    closed: false, // no context could be made or the program closed the output
    listening: false, // the press handlers are on the window
    blocks: 0, // blocks filled
    soundingBlocks: 0, // blocks filled with sound in them

    // True when the page has what the output needs.
    available() {
      return !!Context && typeof globalThis.addEventListener === 'function';
    },

    // Waits for the first press to make and start the context, whose node then has the program's
    // `output` fill each block.
    open(output, rate, channels, frames, inFlight) {
      Object.assign(this, { output, rate, channels, frames, inFlight, context: null, node: null });
      Object.assign(this, { started: false, closed: false, blocks: 0, soundingBlocks: 0 });
      this.listening = true;
      for (const type of PRESSES) globalThis.addEventListener(type, wake, true);
    },

    start() {
      this.started = true;
    },

    // After this no block is asked for: the handlers are taken off before the context closes.
    close() {
      this.closed = true;
      this.output = 0;
      this.stopListening();
      const node = this.node;
      if (node) {
        if (node.port) node.port.onmessage = null;
        else node.onaudioprocess = null;
        try {
          node.disconnect();
        } catch (e) {
          // Already taken apart with its context.
        }
      }
      if (this.context) this.context.close().catch(() => {});
    },

    stopListening() {
      if (!this.listening) return;
      this.listening = false;
      for (const type of PRESSES) globalThis.removeEventListener(type, wake, true);
    },

    // Fills the next block in the wasm memory; the index of its first sample in HEAPF32, or -1
    // while the output has not been started.
    fill() {
      if (!this.started || this.closed) return -1;
      const base = _zimbrot_web_audio_fill(this.output) >> 2;
      const heap = HEAPF32;
      let sounding = false;
      for (let i = base, end = base + this.frames * this.channels; i < end && !sounding; i++) sounding = heap[i] !== 0;
      this.blocks++;
      if (sounding) this.soundingBlocks++;
      return base;
    },

    refill(block) {
      const base = this.fill();
      if (base < 0) block.fill(0);
      else block.set(HEAPF32.subarray(base, base + block.length));
    },

    startWorklet() {
      const node = new AudioWorkletNode(this.context, 'zimbrot-output', {
        numberOfInputs: 0,
        numberOfOutputs: 1,
        outputChannelCount: [this.channels],
        processorOptions: { channels: this.channels },
      });
      this.node = node;
      node.port.onmessage = (event) => {
        this.refill(event.data);
        node.port.postMessage(event.data, [event.data.buffer]);
      };
      for (let i = 0; i < this.inFlight; i++) {
        const block = new Float32Array(this.frames * this.channels);
        this.refill(block);
        node.port.postMessage(block, [block.buffer]);
      }
      node.connect(this.context.destination);
    },

    startScriptProcessor() {
      const node = this.context.createScriptProcessor(this.frames, 0, this.channels);
      this.node = node;
      node.onaudioprocess = (event) => {
        const buffer = event.outputBuffer;
        const base = this.fill();
        const heap = HEAPF32;
        for (let ch = 0; ch < buffer.numberOfChannels; ch++) {
          const data = buffer.getChannelData(ch);
          if (base < 0 || ch >= this.channels) {
            data.fill(0);
            continue;
          }
          for (let i = 0, k = base + ch; i < this.frames; i++, k += this.channels) data[i] = heap[k];
        }
      };
      node.connect(this.context.destination);
    },

    startNode() {
      const context = this.context;
      if (!context.audioWorklet || typeof AudioWorkletNode !== 'function') return this.startScriptProcessor();
      const url = new URL('zimbrot-audio.js', document.baseURI).href;
      context.audioWorklet.addModule(url).then(
        () => {
          if (!this.closed) this.startWorklet();
        },
        () => {
          try {
            if (!this.closed && !this.node) this.startScriptProcessor();
          } catch (e) {
            this.close();
          }
        },
      );
    },

    wake() {
      if (this.closed) return;
      const activation = globalThis.navigator && navigator.userActivation;
      if (activation && !activation.isActive) return;
      try {
        if (!this.context) {
          this.context = new Context({ sampleRate: this.rate, latencyHint: 'interactive' });
          // A browser that ignores the rate asked for would play every clip at the wrong pitch.
          if (this.context.sampleRate !== this.rate) return this.close();
          this.startNode();
        }
        if (this.context.state === 'running') return this.stopListening();
        this.context.resume().then(
          () => {
            if (this.context.state === 'running') this.stopListening();
          },
          () => {},
        );
      } catch (e) {
        this.close();
      }
    },
  };

  function wake() {
    audio.wake();
  }

  zimbrot.audio = audio;

  // What tests read: the context's state ("none" without an output, "waiting" for the first
  // press, "closed" when none could be made, then the context's own), the node ("worklet",
  // "script", "none"), the blocks filled and the blocks with sound in them.
  Object.defineProperty((zimbrot.probe ||= {}), 'audio', {
    value: Object.freeze({
      get state() {
        if (!audio.output && !audio.closed) return 'none';
        return audio.context ? audio.context.state : audio.closed ? 'closed' : 'waiting';
      },
      get node() {
        return !audio.node ? 'none' : audio.node.port ? 'worklet' : 'script';
      },
      get blocks() {
        return audio.blocks;
      },
      get soundingBlocks() {
        return audio.soundingBlocks;
      },
    }),
  });
})();
