// The canvas's size and place on the page, and the row of the page's own controls. Loaded in the
// body right after the canvas, so that the first paint already shows it at its size: nothing
// moves when the program comes. WebPage.js draws at `scale` and hears of a new one.
'use strict';

(() => {
  const zimbrot = (globalThis.zimbrot ||= {});
  const WIDTH = 201;
  const HEIGHT = 248;
  // Larger stores than this are refused by some browsers (16384 pixels a side).
  const MAX_FIXED = 64;
  const GAP = 8;

  const root = document.documentElement;
  const canvas = document.getElementById('zimbrot');
  const stage = document.getElementById('zimbrot-stage');
  const controls = document.getElementById('zimbrot-controls');
  const fullScreen = document.getElementById('zimbrot-fullscreen');

  // `?scale=N` fixes the scale for a host that wants a set size; the page may then scroll.
  function fixedScale() {
    const asked = new URLSearchParams(location.search).get('scale');
    if (asked === null) return 0;
    const n = /^[0-9]{1,3}$/.test(asked) ? Number(asked) : 0;
    if (n >= 1 && n <= MAX_FIXED) return n;
    console.warn(
      'Zimbrot: ?scale=' + JSON.stringify(asked) + ' is not a whole number from 1 to ' + MAX_FIXED +
      '; the page fits the screen');
    return 0;
  }

  const fit = (zimbrot.fit = {
    // The scale `?scale=N` fixes; 0 where the page fits the box.
    fixed: fixedScale(),
    // Device pixels per game pixel, as last fitted.
    scale: 1,
    // The devicePixelRatio the last fit was made for.
    ratio: 1,
    // Called after each fit, told whether the scale changed (the canvas's pixels are then lost).
    onFit: null,

    // The box the canvas may fill, in device pixels, with its place in CSS pixels: the layout
    // viewport (a pinch zoom is the player's) less the safe-area insets the body is padded by.
    box(ratio) {
      const style = getComputedStyle(document.body);
      const inset = (side) => parseFloat(style.getPropertyValue('padding-' + side)) || 0;
      const left = inset('left');
      const top = inset('top');
      const width = Math.max(0, root.clientWidth - left - inset('right'));
      const height = Math.max(0, root.clientHeight - top - inset('bottom'));
      // A hair's tolerance: 390 CSS pixels at 3 may come out as 1169.9999.
      return {
        left,
        top,
        width,
        height,
        devWidth: Math.floor(width * ratio + 1e-3),
        devHeight: Math.floor(height * ratio + 1e-3)
      };
    },

    // The largest whole number of device pixels per game pixel that fits the box, at least 1.
    scaleFor(box) {
      if (this.fixed) return this.fixed;
      return Math.max(1, Math.min(Math.floor(box.devWidth / WIDTH), Math.floor(box.devHeight / HEIGHT)));
    },

    // Sizes the canvas to the scale, centres it on whole device pixels and puts the controls in
    // the widest margin that holds them. Touches nothing of the game but the canvas's pixels.
    fit() {
      const ratio = window.devicePixelRatio || 1;
      const box = this.box(ratio);
      const scale = this.scaleFor(box);
      root.classList.toggle('zimbrot-fixed', this.fixed > 0);
      root.classList.add('zimbrot-fitted');
      const devWidth = WIDTH * scale;
      const devHeight = HEIGHT * scale;
      // The canvas is laid out one CSS pixel per pixel of its store and shrunk by the ratio, and
      // the stage is moved by a transform: a browser's layout keeps lengths in 64ths of a pixel,
      // so that 1240 device pixels at 3 laid out as CSS lengths come out 1239.98 and are
      // resampled; a transform keeps them exact.
      const left = (Math.round(box.left * ratio) + Math.max(0, Math.floor((box.devWidth - devWidth) / 2))) / ratio;
      const top = (Math.round(box.top * ratio) + Math.max(0, Math.floor((box.devHeight - devHeight) / 2))) / ratio;
      canvas.style.width = devWidth + 'px';
      canvas.style.height = devHeight + 'px';
      canvas.style.transform = 'scale(' + 1 / ratio + ')';
      stage.style.width = devWidth / ratio + 'px';
      stage.style.height = devHeight / ratio + 'px';
      stage.style.transform = 'translate(' + left + 'px, ' + top + 'px)';
      this.place(box, left, top, devWidth / ratio, devHeight / ratio);
      this.ratio = ratio;
      const changed = scale !== this.scale || canvas.width !== devWidth;
      if (changed) {
        this.scale = scale;
        canvas.width = devWidth;
        canvas.height = devHeight;
      }
      if (this.onFit) this.onFit(changed);
    },

    // The controls beside the canvas where the box is wider than the game, above it where it is
    // taller, the other way when only that has room, and nowhere when no margin holds them.
    place(box, left, top, width, height) {
      if (!controls) return;
      const usable = [...controls.children].some((c) => !c.hidden);
      controls.hidden = !usable;
      if (!usable) return;
      const right = box.left + box.width - (left + width);
      const above = top - box.top;
      const tries = box.width * HEIGHT >= box.height * WIDTH ? ['side', 'top'] : ['top', 'side'];
      for (const where of tries) {
        controls.classList.toggle('zimbrot-column', where === 'side');
        const room = where === 'side' ? right : above;
        const need = (where === 'side' ? controls.offsetWidth : controls.offsetHeight) + 2 * GAP;
        const length = where === 'side' ? controls.offsetHeight : controls.offsetWidth;
        if (room < need || length > (where === 'side' ? box.height : width)) continue;
        controls.style.left = (where === 'side' ? left + width + GAP : left + width - controls.offsetWidth) + 'px';
        controls.style.top = (where === 'side' ? top : top - GAP - controls.offsetHeight) + 'px';
        return;
      }
      controls.hidden = true;
    },

    watchRatio() {
      const query = window.matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)');
      query.addEventListener(
        'change',
        () => {
          this.fit();
          this.watchRatio();
        },
        { once: true },
      );
    },
  });

  // Full screen where the browser gives it (not in a frame that was not allowed it, nor on an
  // iPhone): the whole page, so that the control stays to leave it again.
  if (fullScreen) {
    fullScreen.hidden = !document.fullscreenEnabled;
    const shown = () => fullScreen.setAttribute('aria-pressed', document.fullscreenElement ? 'true' : 'false');
    fullScreen.addEventListener('click', () => {
      const done =
        document.fullscreenElement ? document.exitFullscreen() : root.requestFullscreen({ navigationUI: 'hide' });
      done.catch((error) => console.warn('Zimbrot: full screen: ' + error.message));
    });
    document.addEventListener('fullscreenchange', () => {
      shown();
      fit.fit();
    });
    shown();
  }

  // No long-press menu over the game or its margins; the box's text stays the player's.
  document.addEventListener('contextmenu', (e) => {
    if (!(e.target instanceof Element && e.target.closest('dialog'))) e.preventDefault();
  });
  window.addEventListener('resize', () => fit.fit());
  fit.fit();
  fit.watchRatio();
})();
