// The canvas's drawing for WebPage.cpp: the frames the program paints, in game pixels, at the
// page's scale (zimbrot.page.scale), and the texts' measures in the web faces zimbrot-faces.js
// loads. The program reaches it as zimbrot.draw.
'use strict';

(() => {
  const zimbrot = (globalThis.zimbrot ||= {});
  const canvas = document.getElementById('zimbrot');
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

  const draw = (zimbrot.draw = {
    // The game's face name -> { family (null: the browser's sans-serif), bold }, settled once
    // before the program starts (takeFaces).
    faces: {},
    // A font's baseline below the top of its em box, as a share of the em, by CSS font.
    metrics: new Map(),
    // A text's ink around its origin, by CSS font and text (ink()).
    inks: new Map(),
    // The font the canvas is set to within this frame, so that a run of texts sets it once.
    textFont: null,
    // Whether this frame's areas clip what is painted yet (done at the first command).
    clipped: false,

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
      if (zimbrot.page.frames === 0) {
        const s = zimbrot.page.scale;
        const font = this.font(face, em * s, bold);
        this.baseline(font, em * s);
        this.ink(font, text);
      }
      measuring.font = this.font(face, em, bold);
      return Math.ceil(measuring.measureText(text).width);
    },

    beginFrame(width, height) {
      const s = zimbrot.page.scale;
      if (canvas.width !== width * s || canvas.height !== height * s) {
        canvas.width = width * s;
        canvas.height = height * s;
      }
      this.clipped = false;
      this.textFont = null;
      ctx.save();
      ctx.beginPath();
    },

    // An area painted again: black first, then what the commands paint in it.
    addArea(l, t, r, b) {
      const s = zimbrot.page.scale;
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
      const s = zimbrot.page.scale;
      ctx.fillStyle = colour(rgb);
      ctx.fillRect(x0 * s, y0 * s, (x1 - x0) * s, (y1 - y0) * s);
    },

    text(l, t, cl, ct, cr, cb, face, em, bold, rgb, text) {
      if (cr <= cl || cb <= ct || text === '') return;
      this.clipToAreas();
      const s = zimbrot.page.scale;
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
      if (
        x - ink.left - 1 >= cl * s && x + ink.right + 1 <= cr * s && y - ink.ascent - 1 >= ct * s &&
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
      zimbrot.page.shown();
    },

    // The faces the texts take, settled before the program starts so that its first frame has the
    // right glyphs and no glyph changes under a running game.
    async takeFaces() {
      this.faces = zimbrot.faces ? await zimbrot.faces.settle(zimbrot.program) : {};
      this.metrics.clear();
      // The canvas makes its store at its first use, as long a call as any of the start's: here,
      // in a task of its own, rather than in the first frame's. A refit later makes it again.
      ctx.save();
      ctx.restore();
      await new Promise((resolve) => setTimeout(resolve, 0));
      // A face's first use costs far more than any later one: pay it here, before main starts,
      // rather than in the layout's first measures.
      for (const name of Object.keys(this.faces)) {
        measuring.font = this.font(name, 12, false);
        measuring.measureText('0123456789');
        // Each face in a task of its own, and main in another: the start holds no press for long.
        await new Promise((resolve) => setTimeout(resolve, 0));
      }
    },
  });
})();
