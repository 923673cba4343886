// The page's half of the game's browser backend (platform/web): the canvas, the queues of pointer
// and page events the message loop takes, the frame clock, the dialog for the boxes, the loading
// sign, the web faces zimbrot-faces.js loads and the probe tests read. The program reaches it as
// Module.zw (platform/web/WebPage.cpp).
'use strict';

(function () {
  const WM_MOUSEMOVE = 0x0200;
  const WM_LBUTTONDOWN = 0x0201;
  const WM_LBUTTONUP = 0x0202;
  const WM_RBUTTONDOWN = 0x0204;
  const WM_RBUTTONUP = 0x0205;
  const WM_MBUTTONDOWN = 0x0207;
  const WM_MBUTTONUP = 0x0208;
  const WM_MOUSELEAVE = 0x02a3;
  const WM_ACTIVATE = 0x0006;
  const MK_LBUTTON = 0x0001;
  const MK_RBUTTON = 0x0002;
  const MK_SHIFT = 0x0004;
  const MK_CONTROL = 0x0008;
  const MK_MBUTTON = 0x0010;

  // The pointer's buttons as the page numbers them (PointerEvent.buttons bits), with what the
  // game calls them.
  const BUTTONS = [
    { bit: 1, mk: MK_LBUTTON, down: WM_LBUTTONDOWN, up: WM_LBUTTONUP },
    { bit: 2, mk: MK_RBUTTON, down: WM_RBUTTONDOWN, up: WM_RBUTTONUP },
    { bit: 4, mk: MK_MBUTTON, down: WM_MBUTTONDOWN, up: WM_MBUTTONUP },
  ];

  const canvas = document.getElementById('zimbrot');
  const stage = document.getElementById('zimbrot-stage');
  const endedLine = document.getElementById('zimbrot-ended');
  const loadingSign = document.getElementById('zimbrot-loading');
  const box = document.getElementById('zimbrot-box');
  const boxCaption = document.getElementById('zimbrot-box-caption');
  const boxText = document.getElementById('zimbrot-box-text');
  const boxOk = document.getElementById('zimbrot-box-ok');
  const ctx = canvas.getContext('2d', { alpha: false });
  const measuring = document.createElement('canvas').getContext('2d');

  const colours = new Map();
  function colour(rgb) {
    let css = colours.get(rgb);
    if (css === undefined) {
      css = '#' + (rgb & 0xffffff).toString(16).padStart(6, '0');
      colours.set(rgb, css);
    }
    return css;
  }

  // The canvas's size and scale (zimbrot-fit.js, which ran before this script).
  const fitting = globalThis.zimbrotFit;

  const zw = {
    scale: fitting.scale,
    width: canvas.width,
    height: canvas.height,
    inputs: [],
    visibility: [],
    woken: false,
    resume: null,
    timer: 0,
    frameRequested: false,
    lastFrame: -Infinity,
    frameInterval: 1000 / 60,
    frameDue: false,
    refitPending: false,
    faces: {},
    metrics: new Map(),
    inks: new Map(),
    textFont: null,
    clipped: false,
    describe: () => '[]',
    frames: 0,
    ticks: 0,
    tickTimes: [],
    timerWakes: 0,
    exitCode: null,
    lastX: null,
    lastY: null,
    lastButtons: 0,
    // Mouse buttons held as the pointer came over the canvas: pressed on something else.
    foreignButtons: 0,
    rect: null,
    // Whether the browser has been asked to keep the page's storage (once a page's life).
    persistAsked: false,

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

    wake() {
      if (this.timer) {
        clearTimeout(this.timer);
        this.timer = 0;
      }
      const resume = this.resume;
      this.resume = null;
      if (resume) resume();
      else this.woken = true;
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

    nextInput() {
      return this.inputs.shift();
    },

    nextVisibility() {
      return this.visibility.shift();
    },

    noteTicks(count) {
      this.ticks += count;
      // When each tick ran, for measuring the timer; the last few thousand are enough.
      const now = performance.now();
      for (let i = 0; i < count; ++i) this.tickTimes.push(now);
      if (this.tickTimes.length > 16384) this.tickTimes.splice(0, 8192);
    },

    // Drawing ----------------------------------------------------------------------------------

    font(face, em, bold) {
      const known = this.faces[face];
      const family = known && known.family ? '"' + known.family + '", sans-serif' : 'sans-serif';
      return (bold || (known && known.bold) ? 'bold ' : '') + em + 'px ' + family;
    },

    // Where a text's baseline lies below the top of its box one em tall: the face's ascent and
    // descent scaled to the em, as the desktop places it.
    baseline(font, em) {
      let ratio = this.metrics.get(font);
      if (ratio === undefined) {
        measuring.font = font;
        const m = measuring.measureText('M');
        const ascent = m.fontBoundingBoxAscent;
        const descent = m.fontBoundingBoxDescent;
        ratio = ascent > 0 && descent >= 0 ? ascent / (ascent + descent) : 0.86;
        this.metrics.set(font, ratio);
      }
      return Math.round(em * ratio);
    },

    measureText(face, em, bold, text) {
      // The layout measures before the first frame, in the start's short tasks: what that frame's
      // paint will measure of the same text is measured with it, so that its task stays short.
      if (this.frames === 0) {
        const font = this.font(face, em * this.scale, bold);
        this.baseline(font, em * this.scale);
        this.ink(font, text);
      }
      measuring.font = this.font(face, em, bold);
      return Math.ceil(measuring.measureText(text).width);
    },

    beginFrame(width, height) {
      const s = this.scale;
      if (canvas.width !== width * s || canvas.height !== height * s) {
        canvas.width = width * s;
        canvas.height = height * s;
      }
      this.width = width;
      this.height = height;
      this.clipped = false;
      this.textFont = null;
      ctx.save();
      ctx.beginPath();
    },

    // An area painted again: black first, then what the commands paint in it.
    addArea(l, t, r, b) {
      const s = this.scale;
      ctx.fillStyle = '#000000';
      ctx.fillRect(l * s, t * s, (r - l) * s, (b - t) * s);
      ctx.rect(l * s, t * s, (r - l) * s, (b - t) * s);
    },

    clipToAreas() {
      if (this.clipped) return;
      ctx.clip();
      this.clipped = true;
    },

    fill(l, t, r, b, cl, ct, cr, cb, rgb) {
      this.clipToAreas();
      const x0 = Math.max(l, cl);
      const y0 = Math.max(t, ct);
      const x1 = Math.min(r, cr);
      const y1 = Math.min(b, cb);
      if (x1 <= x0 || y1 <= y0) return;
      const s = this.scale;
      ctx.fillStyle = colour(rgb);
      ctx.fillRect(x0 * s, y0 * s, (x1 - x0) * s, (y1 - y0) * s);
    },

    text(l, t, cl, ct, cr, cb, face, em, bold, rgb, text) {
      if (cr <= cl || cb <= ct || text === '') return;
      this.clipToAreas();
      const s = this.scale;
      // Real glyphs at the scaled em, not enlarged ones. Set outside a text's own clip, so that the
      // next text in the same face need not set it again.
      const font = this.font(face, em * s, bold);
      if (this.textFont !== font) {
        ctx.font = font;
        this.textFont = font;
      }
      ctx.fillStyle = colour(rgb);
      const x = l * s;
      const y = t * s + this.baseline(font, em * s);
      // A text whose ink lies a pixel inside its box (the ball, the counts) needs no clip of its
      // own, which would cost a save and a restore on every frame.
      const ink = this.ink(font, text);
      if (x - ink.left - 1 >= cl * s && x + ink.right + 1 <= cr * s && y - ink.ascent - 1 >= ct * s &&
          y + ink.descent + 1 <= cb * s) {
        ctx.fillText(text, x, y);
        return;
      }
      ctx.save();
      ctx.beginPath();
      ctx.rect(cl * s, ct * s, (cr - cl) * s, (cb - ct) * s);
      ctx.clip();
      ctx.fillText(text, x, y);
      ctx.restore();
    },

    // A text's ink around its origin on the baseline, as the canvas draws it.
    ink(font, text) {
      const key = font + '\n' + text;
      let box = this.inks.get(key);
      if (box === undefined) {
        measuring.font = font;
        const m = measuring.measureText(text);
        box = {
          left: m.actualBoundingBoxLeft,
          right: m.actualBoundingBoxRight,
          ascent: m.actualBoundingBoxAscent,
          descent: m.actualBoundingBoxDescent,
        };
        // The counts make new texts all game long; the few drawn each frame come back at once.
        if (this.inks.size >= 256) this.inks.clear();
        this.inks.set(key, box);
      }
      return box;
    },

    endFrame() {
      ctx.restore();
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

    push(msg, wParam, x, y) {
      this.inputs.push({ msg, wParam, x, y });
      this.wake();
    },

    // A pointer event as the game's messages: a move to where it happened, then each button
    // that went down or up, with the buttons held after it.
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
      const keys = (e.shiftKey ? MK_SHIFT : 0) | (e.ctrlKey ? MK_CONTROL : 0);
      const held = (bits) => BUTTONS.reduce((mk, b) => mk | (bits & b.bit ? b.mk : 0), keys);
      if (x !== this.lastX || y !== this.lastY) {
        this.lastX = x;
        this.lastY = y;
        this.push(WM_MOUSEMOVE, held(this.lastButtons), x, y);
      }
      for (const b of BUTTONS) {
        if ((buttons & b.bit) === (this.lastButtons & b.bit)) continue;
        this.lastButtons ^= b.bit;
        this.push(buttons & b.bit ? b.down : b.up, held(this.lastButtons), x, y);
      }
    },

    leave(e) {
      if (!e.isPrimary || this.exitCode !== null || this.frames === 0) return;
      this.lastX = null;
      this.lastY = null;
      this.lastButtons = 0;
      this.push(WM_MOUSELEAVE, 0, 0, 0);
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

    // The faces the texts take, settled before the program starts so that its first frame has the
    // right glyphs and no glyph changes under a running game.
    async takeFaces() {
      this.faces = globalThis.zimbrotFaces ? await globalThis.zimbrotFaces.settle(globalThis.zimbrotProgram) : {};
      this.metrics.clear();
      // A face's first use costs far more than any later one: pay it here, before main starts,
      // rather than in the layout's first measures.
      for (const name of Object.keys(this.faces)) {
        measuring.font = this.font(name, 12, false);
        measuring.measureText('0123456789');
        // Each face in a task of its own, and main in another: the start holds no press for long.
        await new Promise((resolve) => setTimeout(resolve, 0));
      }
    },

    // Storage ---------------------------------------------------------------------------------

    // Asks the browser once to spare the page's storage when it clears space: once there is a
    // record worth keeping, not at a first load (Firefox asks the player). Nothing waits for the
    // answer.
    persist() {
      if (this.persistAsked) return;
      this.persistAsked = true;
      try {
        if (navigator.storage && navigator.storage.persist) navigator.storage.persist().catch(() => {});
      } catch (error) {
        // A browser without the storage manager, or one that refuses it to this page.
      }
    },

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
  };

  // The mouse's buttons the game sees: none pressed outside the canvas, whose press the desktop
  // never sends the game either, nor their release.
  function mouseButtons(e) {
    zw.foreignButtons &= e.buttons;
    return e.buttons & ~zw.foreignButtons;
  }

  canvas.addEventListener('pointerenter', (e) => {
    if (e.pointerType === 'mouse' && e.isPrimary) zw.foreignButtons = e.buttons & ~zw.lastButtons;
  });
  canvas.addEventListener('pointerdown', (e) => {
    e.preventDefault();
    canvas.setPointerCapture(e.pointerId);
    zw.pointer(e, e.pointerType === 'mouse' ? mouseButtons(e) : 1);
  });
  canvas.addEventListener('pointermove', (e) =>
    zw.pointer(e, e.pointerType === 'mouse' ? mouseButtons(e) : zw.lastButtons),
  );
  canvas.addEventListener('pointerup', (e) => zw.pointer(e, e.pointerType === 'mouse' ? mouseButtons(e) : 0));
  canvas.addEventListener('pointercancel', (e) => {
    zw.pointer(e, 0);
    zw.leave(e);
  });
  canvas.addEventListener('pointerleave', (e) => zw.leave(e));
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());
  window.addEventListener('focus', () => zw.exitCode === null && zw.push(WM_ACTIVATE, 1, 0, 0));
  window.addEventListener('blur', () => zw.exitCode === null && zw.push(WM_ACTIVATE, 0, 0, 0));

  // A hidden page gets no frames: the game's clock stands from the moment it was hidden.
  document.addEventListener('visibilitychange', () => {
    zw.visibility.push({ hidden: document.hidden, at: performance.now() });
    zw.wake();
  });
  if (document.hidden) zw.visibility.push({ hidden: true, at: performance.now() });

  boxOk.addEventListener('click', () => box.close());
  box.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      box.close();
    }
  });
  box.addEventListener('close', () => zw.wake());

  // Installed, the page is the player's own app: its storage is worth keeping from the start.
  if (window.matchMedia('(display-mode: standalone)').matches) zw.persist();

  window.addEventListener('scroll', () => (zw.rect = null), { passive: true });
  fitting.onFit = (changed) => zw.fitted(changed);

  // What tests read; nothing the player sees depends on it.
  const probe = Object.freeze({
    get frames() {
      return zw.frames;
    },
    get ticks() {
      return zw.ticks;
    },
    get tickTimes() {
      return zw.tickTimes.slice();
    },
    // How often the loop's own timer, not a frame or an event, woke the program.
    get timerWakes() {
      return zw.timerWakes;
    },
    get scale() {
      return zw.scale;
    },
    get exitCode() {
      return zw.exitCode;
    },
    drawList() {
      return JSON.parse(zw.describe());
    },
  });
  Object.defineProperty(globalThis, 'zimbrotProbe', { value: probe, enumerable: true });

  // The faces load while the program downloads and compiles; main waits for them to settle.
  const facesTaken = zw.takeFaces().catch((error) => console.error('zimbrot: the web faces: ' + error));
  window.Module = {
    zw,
    canvas,
    // The program compiled by zimbrot-compile.js, which runs before this script and zimbrot.js.
    instantiateWasm(imports, receive) {
      (globalThis.zimbrotProgram || Promise.reject(new Error('zimbrot-compile.js did not run')))
        .then((module) => WebAssembly.instantiate(module, imports))
        .then((instance) => receive(instance), (error) => {
          console.error('zimbrot: the program did not load: ' + error);
          zw.ended(1, 'The game could not start. Reload the page to try again.');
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
