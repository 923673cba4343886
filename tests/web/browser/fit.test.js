'use strict';
// The page fills whatever box it is given at a whole number of device pixels per game pixel:
// phones, a tablet, fractional ratios, a 4K monitor and a portal's frames on another origin.
// Read back from the canvas and from screenshots in device pixels.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const h = require('./lib/harness');
const g = require('./lib/game');
const { SCREENS, openOn, fitOf, assertFits } = require('./lib/screens');

let browser;
test.before(async () => {
  browser = await h.launch();
});
test.after(async () => {
  await browser.close();
});

function quiet(run) {
  assert.deepEqual(run.problems, [], 'the page writes nothing to the console and throws nothing');
}

// The screenshot's pixels where the canvas lies, one for one with its store.
async function shownCanvas(run, fit) {
  const file = path.join(os.tmpdir(), `zimbrot-fit-${process.pid}.png`);
  await run.page.screenshot({ path: file });
  const shot = h.readPng(file);
  fs.rmSync(file);
  // In a frame the canvas's place is the frame's; the host's page here has no offset of its own.
  const [left, top] = [Math.round(fit.device[0]), Math.round(fit.device[1])];
  const out = Buffer.alloc(fit.store[0] * fit.store[1] * 4);
  for (let y = 0; y < fit.store[1]; ++y)
    shot.rgba.copy(
      out, y * fit.store[0] * 4, ((top + y) * shot.width + left) * 4,
      ((top + y) * shot.width + left + fit.store[0]) * 4);
  return new h.Image(fit.store[0], fit.store[1], out);
}

// Whether the screen shows the store pixel for pixel, but for the title's prompt, which blinks (a
// frame's screenshot may be a frame behind its canvas). Retried for the rest of the title.
async function sameOnScreen(run, fit, k) {
  const prompt = g.TITLE_TEXTS[2].map((v) => v * k);
  let store;
  for (let i = 0; i < 5; ++i) {
    store = await h.readCanvas(run.game);
    const shown = await shownCanvas(run, fit);
    let differ = 0;
    for (let y = 0; y < store.height; ++y)
      for (let x = 0; x < store.width; ++x)
        differ += !h.inside(x, y, [prompt]) && store.at(x, y) !== shown.at(x, y) ? 1 : 0;
    if (differ === 0) return { same: true, store };
  }
  return { same: false, store };
}

async function tap(run, x, y) {
  if (run.touch) return g.touchDrag(run.page, [x, y], [x, y], 1);
  const p = await g.at(run.game, x, y);
  await run.page.mouse.click(p.x, p.y);
}

for (const screen of SCREENS) {
  test(
    `on ${screen.name} (${screen.width} x ${screen.height} at ${screen.ratio}) the game fills the box crisp at ${
      screen.k}`,
    async (t) => {
      const run = await openOn(browser, screen);
      run.touch = screen.touch;
      t.after(() => run.context.close());
      await h.waitUntil(() => h.readCanvas(run.game), (image) => g.titleShown(image, screen.k));
      const fit = await fitOf(run.game);
      t.diagnostic(`k ${fit.scale}, canvas ${(100 * fit.widthShare).toFixed(1)} % of the width`);
      const [k, [w, hgt]] = [fit.scale, fit.box];
      assert.equal(k, screen.k, 'the scale');
      assertFits(fit, k, w, hgt);

      const { same, store } = await sameOnScreen(run, fit, k);
      assert.ok(same, 'the screen shows the store pixel for pixel: nothing resampled, nothing blurred');
      const game = await h.readGame(run.game);
      assert.equal(
        g.differing(store, game, g.TITLE_TEXT_ROWS, k), 0, 'outside the texts every game pixel is k x k device pixels');

      if (fit.controls) {
        const [l, tp, r, b] = fit.controls;
        const [cl, ct, cr, cb] = fit.canvas;
        assert.ok(r <= cl || l >= cr || b <= ct || tp >= cb, 'the controls take no room from the canvas');
        assert.ok(l >= 0 && tp >= 0 && r <= fit.viewport[0] && b <= fit.viewport[1], 'the controls are on the screen');
      }

      await tap(run, 80, 80);
      await h.waitUntil(() => h.readGame(run.game), g.countdownShown);
      if (screen.touch) {
        await g.touchDrag(run.page, [20, 170], [150, 165]);
        const image = await h.waitUntil(() => h.readGame(run.game), (i) => g.paddlesAt(i, 150, 165));
        assert.ok(g.paddlesAt(image, 150, 165), 'the finger leaves the paddles where it was lifted');
      } else {
        const p = await g.at(run.game, 60, 40);
        await run.page.mouse.move(p.x, p.y);
        const image = await h.waitUntil(() => h.readGame(run.game), (i) => g.paddlesAt(i, 60, 40));
        assert.ok(g.paddlesAt(image, 60, 40), 'the paddles land under the pointer');
      }
      const after = await fitOf(run.game);
      assert.deepEqual(after.scrolled, [0, 0, 0, 0], 'nothing scrolls, and nothing could');
      quiet(run);
    });
}

test('turning the phone refits the canvas and leaves the game as it was', async (t) => {
  const run = await openOn(browser, SCREENS[0]);
  t.after(() => run.context.close());
  await h.waitUntil(() => h.readCanvas(run.page), (image) => g.titleShown(image, 5));
  await g.touchDrag(run.page, [80, 80], [80, 80], 1);
  await h.waitUntil(() => h.readGame(run.page), g.countdownShown);
  await g.touchDrag(run.page, [20, 170], [150, 165]);
  await h.waitUntil(() => h.readGame(run.page), (i) => g.paddlesAt(i, 150, 165));
  const frames = (await h.probe(run.page)).frames;

  await run.page.setViewportSize({ width: 844, height: 390 });
  await run.page.waitForFunction(() => globalThis.zimbrot.probe.page.scale === 4, null, { timeout: h.TIMEOUT });
  const fit = await fitOf(run.page);
  assert.deepEqual(fit.store, [804, 992], 'the store of k 4');
  assert.ok(
    Math.abs(fit.device[0] - (2532 - 804) / 2) <= 1 && Math.abs(fit.device[1] - (1170 - 992) / 2) <= 1,
    `centred (${fit.device})`);
  const image = await h.waitUntil(() => h.readGame(run.page), (i) => g.paddlesAt(i, 150, 165));
  assert.ok(g.paddlesAt(image, 150, 165), 'the paddles are where the finger left them, drawn again at the new scale');
  await run.page.waitForFunction((n) => globalThis.zimbrot.probe.page.frames > n + 5, frames, { timeout: h.TIMEOUT });
  assert.deepEqual(fit.scrolled, [0, 0, 0, 0], 'nothing scrolls');
  assert.ok(fit.controls && fit.controls[0] >= fit.canvas[2], 'in landscape the controls sit beside the canvas');
  quiet(run);
});

test('?scale=N fixes the scale whatever the box, and the page scrolls to it', async (t) => {
  const run = await openOn(browser, { width: 320, height: 400, ratio: 1 }, '?scale=3');
  t.after(() => run.context.close());
  await h.waitUntil(() => h.readCanvas(run.page), (image) => g.titleShown(image, 3));
  const fit = await fitOf(run.page);
  assert.equal(fit.scale, 3);
  assert.deepEqual(fit.store, [603, 744]);
  assert.ok(fit.scrolled[2] > 0 && fit.scrolled[3] > 0, 'the page is larger than the window');
  await run.page.mouse.wheel(0, 200);
  await run.page.waitForFunction(() => window.scrollY > 0, null, { timeout: h.TIMEOUT });
  await tap(run, 80, 80);
  await h.waitUntil(() => h.readGame(run.page), g.countdownShown);
  const p = await g.at(run.page, 60, 100);
  await run.page.mouse.move(p.x, p.y);
  const image = await h.waitUntil(() => h.readGame(run.page), (i) => g.paddlesAt(i, 60, 100));
  assert.ok(g.paddlesAt(image, 60, 100), 'the paddles land under the pointer on the scrolled page');
  quiet(run);
});

test('the full-screen control enters and leaves full screen from the keyboard', async (t) => {
  const run = await openOn(browser, SCREENS[1]);
  t.after(() => run.context.close());
  const button = run.page.getByRole('button', { name: 'Full screen' });
  assert.ok(await button.isVisible(), 'shown, and named for a screen reader');
  await run.page.keyboard.press('Tab');
  assert.equal(await run.page.evaluate(() => document.activeElement.id), 'zimbrot-fullscreen', 'reached by Tab');
  const pressed = (state) => run.page.waitForFunction(
    (s) => !!document.fullscreenElement === s &&
      document.getElementById('zimbrot-fullscreen').getAttribute('aria-pressed') === String(s),
    state, { timeout: h.TIMEOUT });
  await run.page.keyboard.press('Enter');
  await pressed(true);
  await run.page.keyboard.press('Enter');
  await pressed(false);
  assert.equal((await h.probe(run.page)).exitCode, null, 'the game goes on');
  quiet(run);
});

test('in a frame not allowed full screen the control is not shown', async (t) => {
  const run = await openOn(browser, SCREENS[5], '', false);
  t.after(() => run.context.close());
  const fit = await fitOf(run.game);
  assert.equal(fit.fullScreen, false);
  const shown = await run.game.evaluate(
    () => [...document.getElementById('zimbrot-controls').children].filter((c) => !c.hidden).map((c) => c.id));
  assert.deepEqual(shown, ['zimbrot-mute'], 'the row holds only the mute control');
  quiet(run);
});
