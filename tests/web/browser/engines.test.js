'use strict';
// The core of the page's table in Firefox ESR and in WebKitGTK, one set of rows run in each: it
// fills the screen crisp, or a frame on another origin, the pointer and the finger land in game
// pixels, two copies keep the higher record, the sound comes back after a suspend, and a reload
// plays with the server gone.
// What an engine cannot do here is named in the row's skip, never passed in silence. Each row
// serves the page from an origin of its own, so that its storage and its worker are its own.

const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./lib/harness');
const g = require('./lib/game');
const { SCREENS, hostFor, assertFits } = require('./lib/screens');
const { serve } = require('./lib/faults');
const { ENGINES, PROBES, probe, drawList, suspendSound, waitFor } = require('./lib/engines');

// The screens of the fill rows: the Chromium table's, and a laptop and the two frames at 2, which is
// what WebKitGTK's display has.
const FILL = [
  ...SCREENS,
  { name: 'a laptop at 2', width: 1280, height: 720, ratio: 2, k: 5 },
  { name: 'a portal\'s 800 x 600 frame at 2', width: 800, height: 600, ratio: 2, frame: true, k: 4 },
  { name: 'a 320 x 400 sidebar frame at 2', width: 320, height: 400, ratio: 2, frame: true, k: 3 },
];

// Where the rows that are about something else than the fit play: a small window at the engine's
// own ratio, k 2 or more, so that a game pixel's centre is a whole CSS pixel or more inside it.
const home = (engine, touch = false) =>
  ({ name: 'a small window', width: 480, height: 600, ratio: engine.ratio, touch });

const readGame = (tab) => h.readCanvas(tab, true);

// A frame's screen opens the host's page, on an origin other than the page's, and the tab's scripts
// then run in the frame.
async function openRow(t, engine, screen) {
  const server = await serve();
  t.after(() => server.close());
  const tab = await engine.open(screen, screen.frame ? await hostFor(screen, server.url) : server.url);
  t.after(() => tab.closeAll());
  if (screen.frame) await tab.intoFrame();
  return { server, tab };
}

// The title screen, once the page has drawn it; read a pixel of each block (a whole store at a
// large scale is megabytes through a driver).
async function titleUp(tab) {
  const frames = await waitFor(() => probe(tab, 'page', ['frames']), (p) => !!p && p.frames >= 1);
  assert.ok(frames && frames.frames >= 1, 'the page draws its first frame');
  const image = await waitFor(() => readGame(tab), (i) => g.titleShown(i));
  assert.ok(g.titleShown(image), 'the title screen shows');
  return image;
}

// The fit as the page shows it: the scale, the store, the canvas's place in device pixels, the box
// (the layout viewport in device pixels) and the scroll.
async function fitOf(tab) {
  return tab.evaluate((path) => {
    const canvas = document.getElementById('zimbrot');
    const r = canvas.getBoundingClientRect();
    const ratio = window.devicePixelRatio;
    const root = document.documentElement;
    return {
      scale: path.split('.').reduce((o, key) => o[key], globalThis).scale,
      ratio,
      store: [canvas.width, canvas.height],
      device: [r.left * ratio, r.top * ratio, r.width * ratio, r.height * ratio],
      box: [Math.floor(root.clientWidth * ratio + 1e-3), Math.floor(root.clientHeight * ratio + 1e-3)],
      scrolled:
        [window.scrollX, window.scrollY, root.scrollWidth - root.clientWidth, root.scrollHeight - root.clientHeight],
    };
  }, PROBES.page);
}

// The drivers press at whole CSS pixels (Puppeteer rounds), so where a game pixel is one CSS pixel
// wide its centre would round into the next: the whole CSS pixel at the centre of [from, from + size),
// or the first one in it.
function wholeIn(from, size) {
  const p = Math.floor(from + size / 2);
  return p >= from ? p : Math.ceil(from);
}

// A game pixel's place in the viewport's CSS pixels (the top one's, past a frame).
async function at(tab, x, y) {
  const box = await tab.evaluate(() => {
    const r = document.getElementById('zimbrot').getBoundingClientRect();
    return [r.left, r.top, r.width, r.height];
  });
  const [w, hgt] = [box[2] / h.WIDTH, box[3] / h.HEIGHT];
  return { x: wholeIn(tab.origin[0] + box[0] + x * w, w), y: wholeIn(tab.origin[1] + box[1] + y * hgt, hgt) };
}

async function click(tab, x, y) {
  const p = await at(tab, x, y);
  await tab.pointer('down', p.x, p.y);
  await tab.pointer('up', p.x, p.y);
}

async function shown(tab) {
  return g.stripOf(await drawList(tab));
}

// A tap with a finger on a game pixel.
async function tap(tab, x, y) {
  const p = await at(tab, x, y);
  await tab.touch('down', p.x, p.y);
  await tab.touch('up', p.x, p.y);
}

// Back on the title screen: the game is over (the score strip, white in a game, is gone).
const over = (image) => image.at(2, 240) !== 0xffffff && g.titleShown(image);

// Starts a game with a press at `start` and puts the paddles at `to` with the pointer, or with a
// finger put down below it, dragged there, held until they have come and lifted. True once the
// picture shows them there (after the lift, for a finger). The game runs in real time here: should
// the ball end it before a loaded machine has shown the paddles, another game is started.
async function landing(tab, touch, start, to) {
  const there = (i) => g.paddlesAt(i, ...to);
  for (let game = 0; game < 3; ++game) {
    await (touch ? tap : click)(tab, ...start);
    await waitFor(() => readGame(tab), g.countdownShown);
    let image;
    if (touch) {
      const a = await at(tab, to[0] - 40, to[1] + 20);
      const b = await at(tab, ...to);
      await tab.touch('down', a.x, a.y);
      for (let i = 1; i <= 8; ++i) await tab.touch('move', a.x + ((b.x - a.x) * i) / 8, a.y + ((b.y - a.y) * i) / 8);
      image = await waitFor(() => readGame(tab), (i) => there(i) || over(i));
      await tab.touch('up', b.x, b.y);
      if (there(image)) image = await readGame(tab);
    } else {
      const p = await at(tab, ...to);
      await tab.pointer('move', p.x, p.y);
      image = await waitFor(() => readGame(tab), (i) => there(i) || over(i));
    }
    if (there(image)) return true;
    if (!over(image)) return false;
  }
  return false;
}

// The screen's pixels where the canvas lies, one for one with its store, against the store, but
// for the title's prompt, which blinks (a screenshot may be a frame behind the canvas). Retried.
// Gives the pixels that differ and the store last read.
async function sameOnScreen(tab, fit, k) {
  const prompt = g.TITLE_TEXTS[2].map((v) => v * k);
  const [left, top] = [0, 1].map((i) => Math.round(fit.device[i] + tab.origin[i] * fit.ratio));
  let differ = -1;
  let store;
  for (let i = 0; i < 5 && differ !== 0; ++i) {
    store = await h.readCanvas(tab);
    const shot = await tab.screenshot();
    differ = 0;
    for (let y = 0; y < store.height; ++y)
      for (let x = 0; x < store.width; ++x)
        differ += !h.inside(x, y, [prompt]) && store.at(x, y) !== shot.at(left + x, top + y) ? 1 : 0;
  }
  return { differ, store };
}

for (const engine of ENGINES) {
  describe(engine.name, () => {
    before(async () => {
      await engine.launch();
    });
    after(async () => {
      await engine.close();
    });

    for (const screen of FILL) {
      test(
        `on ${screen.name} (${screen.width} x ${screen.height} at ${screen.ratio}) the game fills the box crisp ` +
          `at ${screen.k}, and the ${screen.touch ? 'finger' : 'pointer'} lands in game pixels`,
        async (t) => {
          const cannot = engine.emulates(screen);
          if (cannot) return t.skip(`${engine.name}: ${cannot}`);
          const { tab } = await openRow(t, engine, screen);
          await titleUp(tab);
          const fit = await fitOf(tab);
          t.diagnostic(`${engine.version}: k ${fit.scale}, box ${fit.box}, ratio ${fit.ratio}`);
          const [k, [w, hgt]] = [fit.scale, fit.box];
          assert.equal(fit.ratio, screen.ratio, 'the device ratio');
          assert.equal(k, screen.k, 'the scale');
          assertFits(fit, k, w, hgt);
          const { differ, store } = await sameOnScreen(tab, fit, k);
          assert.equal(differ, 0, 'the screen shows the store pixel for pixel: nothing resampled, nothing blurred');
          assert.equal(
            g.differing(store, await readGame(tab), g.TITLE_TEXT_ROWS, k), 0,
            'outside the texts every game pixel is k x k device pixels');

          const landed = await landing(tab, screen.touch, [80, 80], [150, 165]);
          assert.ok(landed, `the ${screen.touch ? 'finger leaves' : 'pointer puts'} the paddles where it was`);
          assert.deepEqual((await fitOf(tab)).scrolled, [0, 0, 0, 0], 'nothing scrolls, and nothing could');
        });
    }

    test('a finger dragged over the field leaves the paddles where it was lifted', async (t) => {
      const screen = home(engine, true);
      const cannot = engine.emulates(screen);
      if (cannot) return t.skip(`${engine.name}: ${cannot}`);
      const { tab } = await openRow(t, engine, screen);
      await titleUp(tab);
      assert.ok(await landing(tab, true, [80, 80], [150, 165]), 'the paddles are where the finger was lifted');
    });

    // The other copy kept 20 while this one, which read -1, loses a game at 0: its own strip
    // shows 0, the kept 20 stays, and a reload finds it.
    test('two copies of the page in one browser keep the higher best count', async (t) => {
      const { server, tab: first } = await openRow(t, engine, home(engine));
      await titleUp(first);
      await first.evaluate(() => localStorage.setItem('zimbrot:Best.dat', '/////w=='));
      await first.reload();
      await titleUp(first);
      assert.equal((await shown(first)).best, -1, 'the first copy reads the kept -1');

      const other = await first.newTab();
      await other.goto(server.url);
      await titleUp(other);
      await other.evaluate(() => localStorage.setItem('zimbrot:Best.dat', btoa('\x14\0\0\0')));
      await other.reload();
      await titleUp(other);
      assert.equal((await shown(other)).best, 20, 'the other copy shows the 20 it kept');

      await first.front();
      await click(first, 80, 80);
      await waitFor(() => readGame(first), g.countdownShown);
      const corner = await at(first, 190, 3);
      await first.pointer('move', corner.x, corner.y);
      const over = await waitFor(
        async () => ({ strip: await shown(first), image: await readGame(first) }),
        (s) => s.strip.best === 0 && g.titleShown(s.image));
      assert.equal(over.strip.best, 0, 'the lost game at 0 is the first copy\'s own best, shown in its strip');
      // A store would come with the game over's frame; a few more frames and it has had its time.
      const frames = (await probe(first, 'page', ['frames'])).frames;
      await waitFor(() => probe(first, 'page', ['frames']), (p) => p.frames > frames + 5);
      assert.equal(
        await other.evaluate(() => localStorage.getItem('zimbrot:Best.dat')), btoa('\x14\0\0\0'),
        'the lost game leaves the 20 kept');
      assert.equal((await shown(other)).best, 20, 'the other copy still shows its own best');
      await first.reload();
      await titleUp(first);
      assert.equal((await shown(first)).best, 20, 'a reload of the first copy finds the 20');
    });

    test('after a suspend of the sound output a press runs it again', async (t) => {
      const { tab } = await openRow(t, engine, home(engine));
      await titleUp(tab);
      await click(tab, 80, 80);
      await waitFor(() => readGame(tab), g.countdownShown);
      const audio =
        await waitFor(() => probe(tab, 'audio', ['state', 'node']), (a) => !!a && a.state === 'running', 15000);
      assert.ok(audio, 'the page has a sound output');
      if (audio.state !== 'running')
        return t.skip(`${engine.name}: its sound output never runs here (${audio.state}, node ${audio.node})`);
      assert.equal(await suspendSound(tab), 'suspended', 'suspended, as a call or a locked phone does');
      await click(tab, 100, 30);
      const after = await waitFor(() => probe(tab, 'audio', ['state']), (a) => a.state === 'running', 15000);
      assert.equal(after.state, 'running', 'the press runs the output again');
    });

    test('with the server stopped a reload plays, from the worker', async (t) => {
      const { server, tab } = await openRow(t, engine, home(engine));
      await titleUp(tab);
      const kept = await waitFor(
        () => tab.evaluate(async () => {
          if (!navigator.serviceWorker || !globalThis.caches) return 'none';
          const r = await navigator.serviceWorker.getRegistration();
          if (!r || !r.active || r.active.state !== 'activated') return 'waiting';
          let n = 0;
          for (const name of await caches.keys()) n += (await (await caches.open(name)).keys()).length;
          return n > 0 ? n : 'waiting';
        }),
        (s) => s !== 'waiting');
      if (kept === 'none') return t.skip(`${engine.name}: no service worker under its driver`);
      assert.ok(kept > 0, `the worker keeps the page's files (${kept})`);
      await server.close();
      await assert.rejects(fetch(server.url), 'the server is gone');
      await tab.reload();
      await titleUp(tab);
      assert.ok(await tab.evaluate(() => !!navigator.serviceWorker.controller), 'the worker answers the page');
      await click(tab, 80, 80);
      assert.ok(g.countdownShown(await waitFor(() => readGame(tab), g.countdownShown)), 'and it plays');
    });
  });
}
