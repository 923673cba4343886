// The page's sound output (WebAudio.cpp): an AudioWorkletNode (zimbrot-audio.js) fed with blocks
// the program's mixer fills on the main thread, a few in flight: the worklet's thread could call
// our wasm only through threads, which need cross-origin isolation headers that plain static hosts
// do not send. Where there is no AudioWorklet (a page not served over HTTPS or from this machine)
// or its module does not load, a ScriptProcessorNode calls our fill directly.
//
// The context is made in a press's handler (one made earlier is kept suspended, with a word on
// the console), on the window in the capture phase, so the press that starts the countdown already
// sounds its first clip. Chromium counts a mouse press, a key press and the end of a touch as the
// user's activation: each is tried. The handlers stay for the page's life: a call, a locked phone
// or the browser may stop the output at any time, and the next press brings it back. While the
// output does not run, the program's plays are done with at once (WebAudio.cpp): nothing piles up
// and nothing sounds late. After a silence the context sleeps (suspended by us), so that an idle
// page wakes no audio thread; the next play wakes it with fresh blocks, the play in the first.
'use strict';
const zimbrot = (globalThis.zimbrot ||= {});

(() => {
  const Context = globalThis.AudioContext || globalThis.webkitAudioContext;
  const PRESSES = ['pointerdown', 'pointerup', 'keydown', 'touchend'];
  // As long as the desktop's output stays open after its last clip.
  const SLEEP_AFTER_MS = 2000;
  // How long after a resume a clock that has not moved counts as stopped.
  const CLOCK_CHECK_MS = 500;
  // The player's choice, kept apart from the game's files (every `zimbrot:` key is one).
  const MUTED_KEY = 'zimbrot-muted';
  const muteButton = document.getElementById('zimbrot-mute');

  // What the browser may refuse (storage forbidden, a node already taken apart with its context,
  // a session without this type) is done without it.
  const attempt = (f) => {
    try {
      return f();
    } catch (e) {
      return undefined;
    }
  };

  const audio = {
    output: 0,       // the program's output (WebAudio.cpp) while one is open, else 0
    rate: 0,         // the rate the program asked for
    mixerRate: 0,    // the rate the program's mixer has its clips at
    channels: 0,     // interleaved in each block
    frames: 0,       // frames a block
    inFlight: 0,     // blocks between the program and the worklet
    context: null,   // made at a press
    node: null,      // the worklet's node, or the older script processor
    started: false,  // the program's mixer is ready for fills
    refused: false,  // this browser makes no context: silent for good
    asleep: false,   // suspended by us after a silence: the next play wakes it
    rousing: false,  // woken by a play, not yet running
    stale: false,    // the node's blocks may hold sound from before the output stopped
    muted: attempt(() => localStorage.getItem(MUTED_KEY)) === '1',
    lastSound: 0,  // performance.now() of the last play or block with sound
    sleepTimer: 0,
    clockTimer: 0,
    clockStamp: null,   // the context's clock when last looked at: { at, time }
    contexts: 0,        // contexts made
    blocks: 0,          // blocks filled
    soundingBlocks: 0,  // blocks filled with sound in them
    dropped: 0,         // plays done with while the output did not run
    runs: [],           // the last stretches of sound filled: { start, end } in frames
    run: null,          // the one still sounding

    // True when the page has what the output needs.
    available() {
      return !!Context && typeof globalThis.addEventListener === 'function';
    },

    // Waits for a press to make and start the context, whose node then has the program's `output`
    // fill each block.
    open(output, rate, channels, frames, inFlight) {
      Object.assign(this, { output, rate, mixerRate: rate, channels, frames, inFlight, started: false });
      // The phone's silent switch silences the game, and the player's own music plays on.
      if (navigator.audioSession) attempt(() => (navigator.audioSession.type = 'ambient'));
      for (const type of PRESSES) globalThis.addEventListener(type, press, true);
    },

    start() {
      this.started = true;
    },

    // After this no block is asked for: the handlers are taken off before the context closes.
    close() {
      this.output = 0;
      this.started = false;
      for (const type of PRESSES) globalThis.removeEventListener(type, press, true);
      this.dropContext();
    },

    dropContext() {
      [this.sleepTimer, this.clockTimer].forEach(clearTimeout);
      this.dropNode();
      const context = this.context;
      Object.assign(this, { context: null, asleep: false, rousing: false, stale: false, clockStamp: null });
      Object.assign(this, { sleepTimer: 0, clockTimer: 0 });
      if (context) context.onstatechange = null;
      if (context) context.close().catch(() => {});
    },

    dropNode() {
      const node = this.node;
      this.node = null;
      if (!node) return;
      if (node.port) node.port.onmessage = null;
      node.onaudioprocess = null;
      attempt(() => node.disconnect());
    },

    // Whether a play may wait for the output, asked after each play; if not it is done with.
    wake() {
      if (!this.started || this.muted || !this.context) return this.drop();
      if (this.asleep) this.rouse();
      if (this.rousing) return true;
      if (this.context.state !== 'running') return this.drop();
      this.lastSound = performance.now();
      this.armSleep();
      return true;
    },

    drop() {
      this.dropped++;
      return false;
    },

    // Fills the next block in the wasm memory; the index of its first sample in HEAPF32, or -1
    // while the output has not been started.
    fill() {
      if (!this.started || !this.output) return -1;
      const base = _zimbrot_web_audio_fill(this.output) >> 2;
      const heap = HEAPF32;
      const end = base + this.frames * this.channels;
      let first = base;
      while (first < end && heap[first] === 0) first++;
      const at = this.blocks * this.frames;
      this.blocks++;
      if (first === end) {
        this.run = null;
        return base;
      }
      let last = end - 1;
      while (heap[last] === 0) last--;
      this.soundingBlocks++;
      this.lastSound = performance.now();
      // Each stretch of sound, in frames of the output's stream, for the probe.
      if (!this.run) {
        this.run = { start: at + Math.floor((first - base) / this.channels), end: 0 };
        this.runs.push(this.run);
        if (this.runs.length > 64) this.runs.shift();
      }
      this.run.end = at + Math.floor((last - base) / this.channels) + 1;
      return base;
    },

    // Whatever the program still has sounding or waiting to start ends unheard.
    drain() {
      if (this.started && this.output) _zimbrot_web_audio_drain(this.output);
    },

    refill(block) {
      const base = this.fill();
      if (base < 0)
        block.fill(0);
      else
        block.set(HEAPF32.subarray(base, base + block.length));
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
          if (this.context === context && !this.node) this.startWorklet();
        },
        () => {
          if (this.context !== context || this.node) return;
          if (attempt(() => this.startScriptProcessor() || true) === undefined) this.refuse();
        },
      );
    },

    // A new worklet node with fresh blocks: what the old one held is never heard. The script
    // processor holds no blocks of its own.
    renewNode() {
      if (!this.node || !this.node.port) return;
      this.dropNode();
      this.startWorklet();
    },

    refuse() {
      this.refused = true;
      this.dropContext();
    },

    // At the browser's own rate where it will not give the mixer's: the program makes its clips
    // again at that rate, whole, with the resampler that made them.
    make() {
      let context = attempt(() => new Context({ sampleRate: this.rate, latencyHint: 'interactive' }));
      if (context && context.sampleRate !== this.rate) context = void context.close().catch(() => {});
      context ||= attempt(() => new Context({ latencyHint: 'interactive' }));
      if (!context) return this.refuse();
      this.contexts++;
      this.context = context;
      if (context.sampleRate !== this.mixerRate) {
        this.mixerRate = context.sampleRate;
        _zimbrot_web_audio_rate(this.output, context.sampleRate);
      }
      context.onstatechange = () => this.stateChanged(context);
      this.startNode();
      this.resume();
    },

    resume() {
      const context = this.context;
      if (this.stale) this.renewNode();
      this.stale = false;
      const ran = () => context === this.context && context.state === 'running' && this.ran();
      if (context.state === 'running') return ran();
      context.resume().then(ran, () => {});
    },

    // Running again: it sleeps after the next silence, and is replaced if its clock stands still.
    ran() {
      this.lastSound = performance.now();
      this.armSleep();
      this.watchClock();
    },

    // Woken by a play after our own sleep: fresh blocks, the play in the first.
    rouse() {
      if (this.rousing) return;
      this.rousing = true;
      const context = this.context;
      this.renewNode();
      const settled = () => {
        if (context !== this.context) return;
        this.rousing = false;
        this.asleep = false;
        if (context.state !== 'running') return this.lost();
        this.ran();
      };
      context.resume().then(settled, settled);
    },

    // The browser or the system stopped the output: it waits for a press.
    lost() {
      Object.assign(this, { asleep: false, stale: true, run: null });
      this.drain();
    },

    stateChanged(context) {
      if (context !== this.context || context.state === 'running' || this.asleep || this.rousing) return;
      this.lost();
    },

    armSleep() {
      if (this.sleepTimer) return;
      const due = Math.max(0, this.lastSound + SLEEP_AFTER_MS - performance.now());
      this.sleepTimer = setTimeout(() => {
        this.sleepTimer = 0;
        this.sleepIfQuiet();
      }, due);
    },

    sleepIfQuiet() {
      const context = this.context;
      if (!context || this.asleep || this.rousing || context.state !== 'running') return;
      if (!this.muted && performance.now() - this.lastSound < SLEEP_AFTER_MS) return this.armSleep();
      this.asleep = true;
      context.suspend().catch(() => {});
    },

    // A context whose clock stands still while it says it runs (a phone after a call) is replaced.
    watchClock() {
      this.clockStamp = { at: performance.now(), time: this.context.currentTime };
      clearTimeout(this.clockTimer);
      this.clockTimer = setTimeout(() => {
        this.clockTimer = 0;
        this.checkClock();
      }, CLOCK_CHECK_MS);
    },

    checkClock() {
      const context = this.context;
      if (!context || this.asleep || this.rousing || context.state !== 'running') return;
      const stamp = this.clockStamp;
      const now = performance.now();
      if (stamp && now - stamp.at >= CLOCK_CHECK_MS / 2 && context.currentTime === stamp.time) {
        this.dropContext();
        return this.make();
      }
      this.clockStamp = { at: now, time: context.currentTime };
    },

    press() {
      if (!this.output || this.refused || this.muted) return;
      const activation = globalThis.navigator && navigator.userActivation;
      if (activation && !activation.isActive) return;
      if (!this.context || this.context.state === 'closed') {
        this.dropContext();
        return this.make();
      }
      if (this.asleep || this.rousing) return;
      if (this.context.state === 'running') return this.checkClock();
      this.resume();
    },

    // Silences the game without pausing it: the output sleeps and plays are done with at once.
    setMuted(muted) {
      this.muted = muted;
      // Where storage is refused the choice holds for this visit.
      attempt(() => (muted ? localStorage.setItem(MUTED_KEY, '1') : localStorage.removeItem(MUTED_KEY)));
      if (muteButton) muteButton.setAttribute('aria-pressed', muted ? 'true' : 'false');
      if (muted) {
        this.drain();
        this.sleepIfQuiet();
      } else {
        this.press();
      }
    },
  };

  // A press that fails to make or start the output leaves the game silent.
  const press = () => attempt(() => audio.press() || true) || audio.refuse();

  zimbrot.audio = audio;

  if (muteButton) {
    muteButton.setAttribute('aria-pressed', audio.muted ? 'true' : 'false');
    muteButton.addEventListener('click', () => audio.setMuted(!audio.muted));
    if (!audio.available()) {
      muteButton.hidden = true;
      const fit = zimbrot.fit;
      if (fit) fit.fit();
    }
  }

  // What tests read. state: "none" without an output, "waiting" for a press, "closed" when none
  // can be made, else the context's own; the delays are what the context adds to our blocks.
  const context = () => audio.context || {};
  const fields = {
    state: () => (audio.refused && 'closed') || (!audio.output && 'none') || audio.context?.state || 'waiting',
    node: () => (audio.node && (audio.node.port ? 'worklet' : 'script')) || 'none',
    asleep: () => audio.asleep,
    muted: () => audio.muted,
    rate: () => context().sampleRate || 0,
    blockMs: () => (audio.mixerRate ? (1000 * audio.frames * audio.inFlight) / audio.mixerRate : 0),
    baseLatencyMs: () => 1000 * (context().baseLatency || 0),
    outputLatencyMs: () => 1000 * (context().outputLatency || 0),
    contexts: () => audio.contexts,
    blocks: () => audio.blocks,
    soundingBlocks: () => audio.soundingBlocks,
    dropped: () => audio.dropped,
    // The last stretches of sound that have ended: [start, end) in frames of the output's stream.
    sounds: () => audio.runs.filter((r) => r !== audio.run).map((r) => [r.start, r.end]),
  };
  const probe = {};
  for (const [name, get] of Object.entries(fields)) Object.defineProperty(probe, name, { get, enumerable: true });
  Object.defineProperty((zimbrot.probe ||= {}), 'audio', { value: Object.freeze(probe) });
})();
