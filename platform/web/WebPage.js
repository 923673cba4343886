// The page's half of WebPage.cpp: the queues of pointer and page events the message loop takes,
// the loop's wait and the frame clock, the dialog for the boxes, the loading sign, the program's
// start and end, and the probe tests read. The program reaches it as zimbrot.page; the canvas's
// drawing is zimbrot.draw (WebPageDraw.js).
'use strict';

(() => {
  const zimbrot = (globalThis.zimbrot ||= {});

  // What a queued record's kind is called in WebPage.cpp (web::InputKind), by its number there.
  const KINDS = ['move', 'down', 'up', 'leave', 'focus', 'blur'];
  // The pointer's buttons as the page numbers them (PointerEvent.buttons): left, right, middle.
  const BUTTONS = [1, 2, 4];

  const canvas = document.getElementById('zimbrot');
  const endedLine = document.getElementById('zimbrot-ended');
  const loadingSign = document.getElementById('zimbrot-loading');
  const box = document.getElementById('zimbrot-box');
  const boxCaption = document.getElementById('zimbrot-box-caption');
  const boxText = document.getElementById('zimbrot-box-text');
  const boxOk = document.getElementById('zimbrot-box-ok');

  // The canvas's size and scale (zimbrot-fit.js, which ran before this script).
  const fitting = zimbrot.fit;

  const page = (zimbrot.page = {
    // Device pixels per game pixel, as the fit last gave it to the program.
    scale: fitting.scale,
    // Pointer and focus records the loop has yet to take: { kind, button, buttons, shift, ctrl,
    // x, y } (record()).
    inputs: [],
    // Changes of the page's visibility the loop has yet to take: { hidden, at } on
    // performance.now's clock.
    visibility: [],
    // A wake that came while the loop was not waiting: its next hasWork() says so.
    woken: false,
    // Ends the loop's present wait; null when it is not waiting.
    resume: null,
    // The setTimeout that ends the present wait at its deadline; 0 for none.
    timer: 0,
    // Whether an animation frame has been asked for and has not come yet.
    frameRequested: false,
    // When the last animation frame came, on performance.now's clock.
    lastFrame: -Infinity,
    // The display's frame interval in ms, learnt from back-to-back frames.
    frameInterval: 1000 / 60,
    // Whether a frame came that the loop has not painted yet.
    frameDue: false,
    // Whether the canvas was refitted (its pixels lost) since the loop last asked.
    refitPending: false,
    // What the probe's drawList() reads: the list the canvas shows, as JSON (WebPage.cpp).
    describe: () => '[]',
    // Frames painted, ticks fired, when each of the last few thousand ticks ran, and how often the
    // wait's own timer (not a frame or an event) woke the loop: for the probe.
    frames: 0,
    ticks: 0,
    tickTimes: [],
    timerWakes: 0,
    // The program's exit code once it has ended; null while it runs.
    exitCode: null,
    // Where the pointer was last seen, in game pixels; null when it has left the canvas.
    lastX: null,
    lastY: null,
    // The buttons the game was last told are held (PointerEvent.buttons bits).
    lastButtons: 0,
    // Mouse buttons held as the pointer came over the canvas: pressed on something else.
    foreignButtons: 0,
    // The canvas's box on the page, read once until it may have moved; null to read it again.
    rect: null,

    // The loop's wait ------------------------------------------------------------------------

    // Whether the loop has something to do now; a wake counts once.
    hasWork() {
      const woken = this.woken;
      this.woken = false;
      return woken || this.frameDue || this.refitPending || this.inputs.length > 0 || this.visibility.length > 0;
    },

    // Resolves at the next wake, or at `deadline` on performance.now's clock (none when negative).
    // Events that come at least twice a frame (`period`, ms), as the ball's from 80 hits on at 60 Hz,
    // and fall due before the coming frame wait for that frame: nothing shows them sooner, and
    // each wake costs the page a task. Should the frame not come, the timer wakes the loop a
    // frame late.
    wait(deadline, period) {
      return new Promise((resolve) => {
        this.resume = resolve;
        if (deadline >= 0) {
          const frame = this.lastFrame + this.frameInterval;
          if (period > 0 && 2 * period <= this.frameInterval && deadline < frame) {
            this.requestFrame();
            deadline = frame + this.frameInterval;
          }
          const delay = Math.max(0, Math.ceil(deadline - performance.now()));
          this.timer = setTimeout(() => {
            this.timer = 0;
            ++this.timerWakes;
            this.wake();
          }, delay);
        }
      });
    },

    // Ends the running task at once, with no timer's clamp: a message to itself.
    yieldTask() {
      return new Promise((resolve) => {
        const channel = new MessageChannel();
        channel.port1.onmessage = resolve;
        channel.port2.postMessage(0);
      });
    },

    wake() {
      if (this.timer) {
        clearTimeout(this.timer);
        this.timer = 0;
      }
      const resume = this.resume;
      this.resume = null;
      if (resume)
        resume();
      else
        this.woken = true;
    },

    requestFrame() {
      if (this.frameRequested) return;
      this.frameRequested = true;
      requestAnimationFrame(() => {
        // The resolution query does not fire everywhere (an emulated screen): each frame looks too.
        if ((window.devicePixelRatio || 1) !== fitting.ratio) fitting.fit();
        const now = performance.now();
        // Only back-to-back frames tell the display's rate; the first ones guess 60 Hz.
        if (now - this.lastFrame < 50) this.frameInterval += (now - this.lastFrame - this.frameInterval) / 8;
        this.lastFrame = now;
        this.frameRequested = false;
        this.frameDue = true;
        this.wake();
      });
    },

    takeFrame() {
      const due = this.frameDue;
      this.frameDue = false;
      return due;
    },

    takeRefit() {
      const refit = this.refitPending;
      this.refitPending = false;
      return refit;
    },

    // Writes the next record to `heap` (an Int32Array) from `at` as WebPage.cpp reads it; false
    // when none is queued.
    nextInput(heap, at) {
      const r = this.inputs.shift();
      if (!r) return false;
      heap.set([KINDS.indexOf(r.kind), r.button, r.buttons, r.shift ? 1 : 0, r.ctrl ? 1 : 0, r.x, r.y], at);
      return true;
    },

    // Writes the next change of visibility to `heap` (a Float64Array) from `at`: hidden (1 or 0)
    // and when; false when none is queued.
    nextVisibility(heap, at) {
      const v = this.visibility.shift();
      if (!v) return false;
      heap.set([v.hidden ? 1 : 0, v.at], at);
      return true;
    },

    noteTicks(count) {
      this.ticks += count;
      // When each tick ran, for measuring the timer; the last few thousand are enough.
      const now = performance.now();
      for (let i = 0; i < count; ++i) this.tickTimes.push(now);
      if (this.tickTimes.length > 16384) this.tickTimes.splice(0, 8192);
    },

    // The window the page gives the program, in CSS pixels, written to `heap` from `at`.
    workArea(heap, at) {
      heap.set([Math.max(1, window.innerWidth | 0), Math.max(1, window.innerHeight | 0)], at);
    },

    hasFocus() {
      return document.hasFocus();
    },

    // A frame has been painted (zimbrot.draw).
    shown() {
      this.frames += 1;
      if (this.frames === 1) {
        // For the page's measurements (bench/web): when the game was first seen.
        performance.mark('zimbrot-first-frame');
        this.loaded();
      }
    },

    // The canvas may have moved; with a new scale its pixels are lost.
    fitted(changed) {
      this.rect = null;
      if (!changed) return;
      this.scale = fitting.scale;
      this.refitPending = true;
      this.wake();
    },

    // Pointer -------------------------------------------------------------------------------

    // Queues a record for the loop, which makes the game's message of it.
    record(kind, e, button = 0, x = 0, y = 0) {
      const modifiers = e ? { shift: e.shiftKey, ctrl: e.ctrlKey } : { shift: false, ctrl: false };
      this.inputs.push({ kind, button, buttons: this.lastButtons, ...modifiers, x, y });
      this.wake();
    },

    // A pointer event as the game hears it: a move to where it happened, then each button that went
    // down or up, each with the buttons held after it.
    pointer(e, buttons) {
      if (!e.isPrimary || this.exitCode !== null) return;
      if (this.frames === 0) {
        // Before the title screen is seen a press starts nothing: dropped, its buttons count as
        // held, so that neither a move with them nor their release makes a click of it.
        this.lastButtons = buttons;
        return;
      }
      // Read once until the canvas may have moved: each read forces a layout of the page.
      const rect = this.rect || (this.rect = canvas.getBoundingClientRect());
      // Device pixels from the canvas's corner, over the scale, rounded down.
      const toGame = fitting.ratio / this.scale;
      const x = Math.floor((e.clientX - rect.left) * toGame);
      const y = Math.floor((e.clientY - rect.top) * toGame);
      if (x !== this.lastX || y !== this.lastY) {
        this.lastX = x;
        this.lastY = y;
        this.record('move', e, 0, x, y);
      }
      for (const bit of BUTTONS) {
        if ((buttons & bit) === (this.lastButtons & bit)) continue;
        this.lastButtons ^= bit;
        this.record(buttons & bit ? 'down' : 'up', e, bit, x, y);
      }
    },

    leave(e) {
      if (!e.isPrimary || this.exitCode !== null || this.frames === 0) return;
      this.lastX = null;
      this.lastY = null;
      this.lastButtons = 0;
      this.record('leave', null);
    },

    setPointerVisible(visible) {
      canvas.classList.toggle('zimbrot-no-pointer', !visible);
    },

    // The box ---------------------------------------------------------------------------------

    showBox(text, caption) {
      boxCaption.textContent = caption;
      boxText.textContent = text;
      box.showModal();
      boxOk.focus();
    },

    boxOpen() {
      return box.open;
    },

    // Start and end -----------------------------------------------------------------------------

    // The game's first frame takes the place of the loading sign, in the same box.
    loaded() {
      loadingSign.hidden = true;
      canvas.removeAttribute('aria-busy');
    },

    // `text`: what the line under the canvas says instead, for a program that never started.
    ended(code, text) {
      this.loaded();
      this.exitCode = code;
      this.inputs.length = 0;
      this.setPointerVisible(true);
      if (code !== 0) canvas.classList.add('zimbrot-ended');
      if (text) endedLine.textContent = text;
      endedLine.hidden = false;
    },
  });

  // The mouse's buttons the game sees: none pressed outside the canvas, whose press the desktop
  // never sends the game either, nor their release.
  function mouseButtons(e) {
    page.foreignButtons &= e.buttons;
    return e.buttons & ~page.foreignButtons;
  }

  canvas.addEventListener('pointerenter', (e) => {
    if (e.pointerType === 'mouse' && e.isPrimary) page.foreignButtons = e.buttons & ~page.lastButtons;
  });
  canvas.addEventListener('pointerdown', (e) => {
    e.preventDefault();
    canvas.setPointerCapture(e.pointerId);
    page.pointer(e, e.pointerType === 'mouse' ? mouseButtons(e) : 1);
  });
  canvas.addEventListener(
    'pointermove', (e) => page.pointer(e, e.pointerType === 'mouse' ? mouseButtons(e) : page.lastButtons));
  canvas.addEventListener('pointerup', (e) => page.pointer(e, e.pointerType === 'mouse' ? mouseButtons(e) : 0));
  canvas.addEventListener('pointercancel', (e) => {
    page.pointer(e, 0);
    page.leave(e);
  });
  canvas.addEventListener('pointerleave', (e) => page.leave(e));
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());
  window.addEventListener('focus', () => page.exitCode === null && page.record('focus', null));
  window.addEventListener('blur', () => page.exitCode === null && page.record('blur', null));

  // A hidden page gets no frames: the game's clock stands from the moment it was hidden.
  document.addEventListener('visibilitychange', () => {
    page.visibility.push({ hidden: document.hidden, at: performance.now() });
    page.wake();
  });
  if (document.hidden) page.visibility.push({ hidden: true, at: performance.now() });

  boxOk.addEventListener('click', () => box.close());
  box.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      box.close();
    }
  });
  box.addEventListener('close', () => page.wake());

  window.addEventListener('scroll', () => (page.rect = null), { passive: true });
  fitting.onFit = (changed) => page.fitted(changed);

  // What tests read; nothing the player sees depends on it.
  Object.defineProperty((zimbrot.probe ||= {}), 'page', {
    value: Object.freeze({
      get frames() {
        return page.frames;
      },
      get ticks() {
        return page.ticks;
      },
      get tickTimes() {
        return page.tickTimes.slice();
      },
      // How often the loop's own timer, not a frame or an event, woke the program.
      get timerWakes() {
        return page.timerWakes;
      },
      get scale() {
        return page.scale;
      },
      get exitCode() {
        return page.exitCode;
      },
      drawList() {
        return JSON.parse(page.describe());
      },
    }),
    enumerable: true,
  });

  // The faces load while the program downloads and compiles; main waits for them to settle.
  const facesTaken = zimbrot.draw.takeFaces().catch((error) => console.error('zimbrot: the web faces: ' + error));
  // Emscripten's runtime (zimbrot.js) reads its settings from this one global.
  window.Module = {
    canvas,
    // The program compiled by zimbrot-compile.js, which runs before this script and zimbrot.js.
    instantiateWasm(imports, receive) {
      (zimbrot.program || Promise.reject(new Error('zimbrot-compile.js did not run')))
        .then((module) => WebAssembly.instantiate(module, imports))
        .then((instance) => receive(instance), (error) => {
          console.error('zimbrot: the program did not load: ' + error);
          page.ended(1, 'The game could not start. Reload the page to try again.');
        });
      return {};
    },
    preRun: [
      () => {
        Module.addRunDependency('zimbrot-fonts');
        facesTaken.finally(() => Module.removeRunDependency('zimbrot-fonts'));
      },
    ],
  };
})();
