'use strict';
// The page in a real Chromium, served on 127.0.0.1: what a player sees and does, read back from
// the canvas and the page's probe. Every wait is for a condition, with a long timeout; no test
// times anything.

const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const fs = require('node:fs');
const h = require('./lib/harness');
const g = require('./lib/game');

let browser;
test.before(async () => {
  browser = await h.launch();
});
test.after(async () => {
  await browser.close();
});

// Opens the page and waits for the title screen; checks at the end that nothing was written to
// the console and nothing was thrown.
async function title(t, options = {}) {
  const run = await h.openPage(browser, options);
  t.after(() => run.context.close());
  await h.waitForProbe(run.page);
  const scale = options.scale || 1;
  run.image = await h.waitUntil(() => h.readCanvas(run.page), (image) => g.titleShown(image, scale));
  h.keep(run.image, `${t.name.replace(/\W+/g, '-')}-title.png`);
  assert.ok(g.titleShown(run.image, scale), 'the title screen is drawn with its four texts');
  return run;
}

function quiet(run, allowed = () => false) {
  const left = run.problems.filter((p) => !allowed(p));
  assert.deepEqual(left, [], 'the page writes nothing to the console and throws nothing');
}

test('the title screen is the desktop picture outside its texts', async (t) => {
  const run = await title(t);
  const size = await run.page.evaluate(() => {
    const c = document.getElementById('zimbrot');
    const r = c.getBoundingClientRect();
    return { width: c.width, height: c.height, cssWidth: r.width, cssHeight: r.height, title: document.title };
  });
  assert.deepEqual(size, { width: 201, height: 248, cssWidth: 201, cssHeight: 248, title: 'Zimbrot' });
  const reference = h.readPng(path.join(h.ROOT, 'doc', 'title.png'));
  assert.equal(
    g.differing(run.image, reference, g.TITLE_TEXT_ROWS), 0,
    'outside the texts the title screen is doc/title.png pixel for pixel');
  assert.equal((await h.probe(run.page)).exitCode, null);
  quiet(run);
});

// Listens to what the page sends to its sound output: an analyser beside each node the page
// connects to the context's destination, read on demand for the loudest sample of the last block.
const AUDIO_LISTENER = () => {
  const heard = { analysers: [], running: false };
  globalThis.zimbrotTestAudio = heard;
  const connect = AudioNode.prototype.connect;
  AudioNode.prototype.connect = function(target, ...rest) {
    const result = connect.call(this, target, ...rest);
    if (target instanceof AudioDestinationNode) {
      const analyser = this.context.createAnalyser();
      analyser.fftSize = 32768;
      connect.call(this, analyser);
      heard.analysers.push(analyser);
    }
    return result;
  };
  heard.peak = () => {
    let peak = 0;
    for (const analyser of heard.analysers) {
      heard.running = heard.running || analyser.context.state === 'running';
      const data = new Float32Array(analyser.fftSize);
      analyser.getFloatTimeDomainData(data);
      for (const v of data) peak = Math.max(peak, Math.abs(v));
    }
    return peak;
  };
};

test('a click starts the countdown and sounds its first count', async (t) => {
  const run = await title(t, { initScripts: [AUDIO_LISTENER] });
  await g.click(run.page, 80, 80);
  const image = await h.waitUntil(() => h.readCanvas(run.page), g.countdownShown);
  h.keep(image, 'countdown.png');
  assert.ok(g.countdownShown(image), 'the digit and the score strip show');
  assert.ok(g.paddlesAt(image, 80, 80), 'the paddles stay where the layout has them');
  // The first count plays at the first count tick, 700 ms on: its samples reach the output.
  const sounded =
    await run.page
      .waitForFunction(() => globalThis.zimbrotTestAudio.peak() > 0.01, null, { timeout: h.TIMEOUT, polling: 'raf' })
      .then(() => true, () => false);
  const output = await run.page.evaluate(() => {
    const a = globalThis.zimbrot.probe.audio;
    return a ? `${a.state}, ${a.node}, ${a.blocks} blocks filled, ${a.soundingBlocks} with sound` : 'none';
  });
  assert.ok(sounded, `the first count reaches the sound output (the page's sound probe: ${output})`);
  assert.ok(await run.page.evaluate(() => globalThis.zimbrotTestAudio.running), 'the sound runs after the click');
  quiet(run);
});

test('the paddles follow the mouse and a finger dragged over the field', async (t) => {
  const run = await title(t, { touch: true });
  await g.click(run.page, 80, 80);
  await h.waitUntil(() => h.readCanvas(run.page), g.countdownShown);
  // Off the digit, whose label passes moves on in its own coordinates, as on the desktop.
  for (const [x, y] of [[60, 40], [120, 160], [3, 7]]) {
    await g.move(run.page, x, y);
    const image = await h.waitUntil(() => h.readCanvas(run.page), (i) => g.paddlesAt(i, x, y));
    assert.ok(g.paddlesAt(image, x, y), `the mouse at ${x},${y} puts the paddles there`);
  }
  const scrolled = () => run.page.evaluate(() => [window.scrollX, window.scrollY, visualViewport.scale]);
  const before = await scrolled();
  await g.touchDrag(run.page, [20, 170], [150, 165]);
  const image = await h.waitUntil(() => h.readCanvas(run.page), (i) => g.paddlesAt(i, 150, 165));
  assert.ok(g.paddlesAt(image, 150, 165), 'the finger leaves the paddles where it was lifted');
  assert.deepEqual(await scrolled(), before, 'the drag neither scrolls nor zooms the page');
  quiet(run);
});

test('the ball moves once the countdown ends', async (t) => {
  const run = await title(t);
  await g.click(run.page, 80, 80);
  await h.waitUntil(() => h.readCanvas(run.page), g.countdownShown);
  const first = await h.waitUntil(() => h.readCanvas(run.page), (i) => !g.countdownShown(i) && g.ballBox(i));
  const start = g.ballBox(first);
  assert.ok(start, 'the ball is drawn when the digit goes');
  const later = await h.waitUntil(() => h.readCanvas(run.page), (i) => {
    const b = g.ballBox(i);
    return b && b.left < start.left - 5 && b.top > start.top + 5;
  });
  const moved = g.ballBox(later);
  assert.ok(
    moved && moved.left < start.left - 5 && moved.top > start.top + 5,
    `the ball heads down and left (${JSON.stringify(start)} -> ${JSON.stringify(moved)})`);
  assert.ok((await h.probe(run.page)).frames > 2);
  quiet(run);
});

// With the page's clock held: plays until a first hit (the pointer keeps the paddles on the ball,
// as a player who never misses), then leaves the ball to pass. Gives the best count drawn after.
async function oneHitGame(page) {
  await g.countdownToBall(page);
  let now = await g.shown(page);
  const bestBefore = now.best;
  for (let i = 0; i < 400 && now.best === bestBefore; ++i) {
    await page.clock.runFor(15);
    now = await g.shown(page);
    if (now.ball) await g.move(page, Math.max(0, now.ball.left - 17), Math.max(0, now.ball.top - 17));
  }
  assert.ok(now.best > bestBefore, `a hit raises the best count shown (${bestBefore} -> ${now.best})`);
  await g.move(page, 190, 3);
  for (let i = 0; i < 400 && !g.titleShown(await h.readCanvas(page)); ++i) await page.clock.runFor(50);
  assert.ok(g.titleShown(await h.readCanvas(page)), 'the ball passes and the title screen comes back');
  return (await g.shown(page)).best;
}

// Counts the page's requests to keep its storage for good, which the browser never answers.
const PERSIST_LISTENER = () => {
  globalThis.zimbrotTestPersists = 0;
  if (navigator.storage)
    navigator.storage.persist = () => {
      ++globalThis.zimbrotTestPersists;
      return new Promise(() => {});
    };
};
const persists = (page) => page.evaluate(() => globalThis.zimbrotTestPersists);

test('a game over keeps the best count for the next visit', async (t) => {
  const run = await title(t, { clock: true, initScripts: [PERSIST_LISTENER] });
  const firstVisit = (await g.shown(run.page)).best;
  assert.equal(firstVisit, 0, 'a first visit starts from a best count of zero');
  assert.equal(await persists(run.page), 0, 'a first load asks nothing of the browser');
  await run.page.clock.pauseAt(4000);
  const best = await oneHitGame(run.page);
  assert.equal(
    await persists(run.page), 1,
    'the first best count kept asks once to keep the storage, and the ' +
      'game goes on without its answer');
  const picture = JSON.stringify((await h.readCanvas(run.page)).region(g.BEST));
  await run.page.clock.resume();
  await run.page.reload();
  await h.waitForProbe(run.page);
  const image = await h.waitUntil(() => h.readCanvas(run.page), (i) => g.titleShown(i));
  assert.equal((await g.shown(run.page)).best, best, 'after a reload the best count is the one stored');
  assert.ok(JSON.stringify(image.region(g.BEST)) === picture, 'and it looks the same');
  quiet(run);
});

test('at a device scale of 2 the field is the 1x field enlarged and the heading real 2x text', async (t) => {
  const one = await title(t);
  // A window small enough that 2 is the largest whole scale that fits it.
  const two = await title(t, { scale: 2, context: { viewport: { width: 300, height: 300 } } });
  const size = await two.page.evaluate(() => {
    const c = document.getElementById('zimbrot');
    const r = c.getBoundingClientRect();
    return [c.width, c.height, r.width, r.height, r.left % 0.5, r.top % 0.5, globalThis.zimbrot.probe.page.scale];
  });
  assert.deepEqual(
    size, [402, 496, 201, 248, 0, 0, 2], 'backing store 402x496 at 201x248 CSS pixels, on whole device pixels');
  h.keep(two.image, 'title-2x.png');
  assert.equal(
    g.differing(two.image, one.image, g.TITLE_TEXT_ROWS, 2), 0,
    'outside the texts the 2x title is the 1x one enlarged block for block');
  const white = (image, box) => image.count(box, (p) => p === 0xffffff);
  const white1 = white(one.image, g.HEADING);
  const white2 = white(two.image, g.HEADING.map((v) => 2 * v));
  assert.ok(
    white2 > 3 * white1 && white2 < 5 * white1, `the 2x heading has about four times the white (${white1}, ${white2})`);
  let enlargedDiffers = 0;
  for (let y = 2 * g.HEADING[1]; y < 2 * g.HEADING[3]; ++y)
    for (let x = 2 * g.HEADING[0]; x < 2 * g.HEADING[2]; ++x)
      enlargedDiffers += two.image.at(x, y) !== one.image.at(x >> 1, y >> 1) ? 1 : 0;
  assert.ok(enlargedDiffers > 200, 'the 2x heading is drawn at 2x, not the 1x heading enlarged');

  await g.click(one.page, 80, 80);
  await g.click(two.page, 80, 80);
  const count1 = await h.waitUntil(() => h.readCanvas(one.page), g.countdownShown);
  await h.waitUntil(() => h.readGame(two.page), g.countdownShown);
  const count2 = await h.readCanvas(two.page);
  assert.equal(g.differing(count2, count1, g.COUNTDOWN_TEXTS, 2), 0, 'the countdown too, outside its texts');
  quiet(one);
  quiet(two);
});

test('with the clock held the ball makes exactly one step per 15 ms from its timer\'s start', async (t) => {
  const run = await title(t, { clock: true });
  await run.page.clock.pauseAt(4000);
  const { start, ticks } = await g.countdownToBall(run.page);
  // Before the ball reaches the left paddle's column (80 steps on), unhit: one tick a step.
  const stepsAt = async (after) => {
    await run.page.clock.runFor(start + after - (await g.now(run.page)));
    const p = await h.probe(run.page);
    assert.equal(p.ticks - ticks, Math.floor(after / 15), `steps ${after} ms after the ball's timer started`);
  };
  for (const after of [14, 15, 29, 30, 31, 451]) await stepsAt(after);
  // What is drawn follows, a pixel left and down a step: read at frames (every 16 ms of the
  // clock) on which no step falls, so that the picture holds every step counted.
  const drawnAt = async () => {
    let frame = Math.ceil(((await g.now(run.page)) + 1) / 16) * 16;
    while ((frame - start) % 15 === 0) frame += 16;
    await run.page.clock.runFor(frame - (await g.now(run.page)));
    return { steps: (await h.probe(run.page)).ticks - ticks, ball: g.ballBox(await h.readCanvas(run.page)) };
  };
  const a = await drawnAt();
  await run.page.clock.runFor(200);
  const b = await drawnAt();
  assert.ok(a.ball && b.ball, 'the ball is drawn');
  const n = b.steps - a.steps;
  assert.deepEqual([b.ball.left - a.ball.left, b.ball.top - a.ball.top], [-n, n], `the ball drawn ${n} steps on`);
  for (const after of [1004, 1185]) await stepsAt(after);
  quiet(run);
});

// The desktop's stored run (tests/game/replays/whole_game): a click, the countdown, then a player
// who never misses for 30 s. The ball's steps are the same whatever follows it, as long as every
// hit is made; at 30 015 ms after the ball's timer started the desktop has 26 hits and the ball
// at 119,167 heading up and right.
function wholeGameRally() {
  const golden = fs.readFileSync(path.join(h.ROOT, 'tests', 'game', 'replays', 'whole_game.golden'), 'utf8');
  const lines = golden.trim().split('\n').map((line) => Object.fromEntries(line.split(' ').map((w) => w.split('='))));
  const start = lines.find((l) => l.step && l.step.startsWith('on/') && l.countdown === '0');
  const rally = lines[lines.indexOf(start) + 2];
  return {
    after: Number(rally.t) - Number(start.t),
    hits: Number(rally.hits),
    ball: rally.ball.split(',').map(Number),
  };
}

test('a rally\'s hits land on the steps of the desktop\'s stored run', async (t) => {
  const rally = wholeGameRally();
  const run = await title(t, { clock: true });
  await run.page.clock.pauseAt(4000);
  await g.countdownToBall(run.page);
  await g.keepUp(run.page, rally.after);
  // The state then is drawn at the next frame; the ball, heading up and right away from every
  // paddle, makes no hit meanwhile, and the steps it makes are counted in ticks.
  const ticksThen = (await h.probe(run.page)).ticks;
  await g.runToNextFrame(run.page);
  const drawn = await g.shown(run.page);
  const k = (await h.probe(run.page)).ticks - ticksThen;
  assert.equal(drawn.hits, rally.hits, `${rally.hits} hits ${rally.after} ms after the ball's timer started`);
  assert.deepEqual(
    [drawn.ball.left, drawn.ball.top], [rally.ball[0] + k, rally.ball[1] - k],
    `the ball where the desktop had it, ${k} steps on`);
  quiet(run);
});

// From 80 hits the ball steps every 8 ms, twice a frame: its ticks then wait for the coming frame
// instead of waking the page each. None is lost or held past its frame: each frame
// (every 16 ms of the held clock) counts exactly two steps more, and draws them.
test('at two steps a frame the ball\'s ticks come with the frames, each drawing every step due', async (t) => {
  const run = await title(t, { clock: true });
  await run.page.clock.pauseAt(4000);
  await g.countdownToBall(run.page);
  const fast = await g.keepUp(run.page, 600000, (hits) => hits >= 80);
  assert.ok(fast.hits >= 80, `80 hits (${fast.hits})`);
  await g.runToNextFrame(run.page);
  const state = async () => ({...(await h.probe(run.page)), ...(await g.shown(run.page)) });
  let last = await state();
  for (let i = 0; i < 30; ++i) {
    await run.page.clock.runFor(16);
    const now = await state();
    assert.equal(now.frames - last.frames, 1, `one frame in 16 ms (frame ${i})`);
    assert.equal(now.ticks - last.ticks, 2, `two steps in 16 ms (frame ${i})`);
    assert.equal(now.timerWakes, last.timerWakes, `no wake between frames (frame ${i})`);
    // A frame without a hit has the ball two steps on along a diagonal.
    if (now.hits === last.hits) {
      const moved = [now.ball.left - last.ball.left, now.ball.top - last.ball.top];
      assert.deepEqual(moved.map(Math.abs), [2, 2], `the ball drawn two steps on (frame ${i})`);
    }
    await g.move(run.page, Math.max(0, now.ball.left - 17), Math.max(0, now.ball.top - 17));
    last = now;
  }
  assert.ok(last.hits < 100, `still at 8 ms a step (${last.hits} hits)`);
  quiet(run);
});

test('a hidden page stops the game\'s clock and resumes without catching up', async (t) => {
  const run = await title(t, { clock: true });
  await run.page.clock.pauseAt(4000);
  const { ticks } = await g.countdownToBall(run.page);
  await run.page.clock.runFor(150);
  const before = (await h.probe(run.page)).ticks;
  assert.equal(before - ticks, 10);
  const setHidden = (hidden) => run.page.evaluate((hide) => {
    for (const [name, value] of [['hidden', hide], ['visibilityState', hide ? 'hidden' : 'visible']])
      Object.defineProperty(document, name, { configurable: true, get: () => value });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  await setHidden(true);
  await run.page.clock.runFor(3000);
  const hiddenTicks = (await h.probe(run.page)).ticks - before;
  await setHidden(false);
  await run.page.clock.runFor(150);
  const after = (await h.probe(run.page)).ticks - before;
  assert.ok(hiddenTicks <= 2, `no steps while hidden (${hiddenTicks})`);
  // 150 ms shown again: ten steps, give or take the step under way when it hid.
  assert.ok(after >= 9 && after <= 12, `ten steps after it shows again, not 200 (${after})`);
  quiet(run);
});

// Storage that the browser refuses: a private window that forbids it, or a full quota. Each
// refusal is its own error, with its own text in the box.
const REFUSALS = [
  { name: 'forbidden', error: 'SecurityError', text: /ﾌｧｲﾙへのｱｸｾｽが拒否されました/},
  { name: 'full', error: 'QuotaExceededError', text: /ﾃﾞｨｽｸがいっぱいです/},
];
// Kept before: FF FF FF FF, a best count of -1, so that the first game over, at 0 hits, stores a 0.
const refuseStorage = (error) => `(() => {
    localStorage.setItem('zimbrot:Best.dat', '/////w==');
    const refuse = () => {
        throw new DOMException('refused', '${error}');
    };
    Storage.prototype.setItem = refuse;
})();`;

for (const refusal of REFUSALS) {
  test(`storage refused (${refusal.name}) gives the error box, and the game goes on`, async (t) => {
    const run = await title(t, { initScripts: [{ content: refuseStorage(refusal.error) }] });
    assert.equal((await g.shown(run.page)).best, -1, 'FF FF FF FF kept shows a best count of -1');
    await g.click(run.page, 80, 80);
    await h.waitUntil(() => h.readCanvas(run.page), g.countdownShown);
    await g.move(run.page, 190, 3);
    // The ball passes the paddles: the game over's store fails.
    const box = run.page.locator('dialog#zimbrot-box');
    await box.waitFor({ state: 'visible', timeout: h.TIMEOUT });
    assert.equal((await g.shown(run.page)).best, 0, 'the box comes at the first game over, whose store is a 0');
    const text = await box.innerText();
    assert.match(text, /Zimbrot/);
    assert.match(text, refusal.text);
    assert.ok(await box.locator('button').evaluate((b) => document.activeElement === b), 'OK has the focus');
    const ticks = (await h.probe(run.page)).ticks;
    await run.page.waitForFunction((n) => globalThis.zimbrot.probe.page.ticks > n + 5, ticks, { timeout: h.TIMEOUT });
    await run.page.keyboard.press('Enter');
    await box.waitFor({ state: 'hidden', timeout: h.TIMEOUT });
    const image = await h.waitUntil(() => h.readCanvas(run.page), (i) => g.titleShown(i));
    assert.ok(g.titleShown(image), 'the title screen comes back');
    assert.equal((await h.probe(run.page)).exitCode, null, 'the game goes on');
    // Not all is well here: the page says why the tick stopped, as the desktop says it on stderr.
    quiet(run, (p) => /^console warning: Zimbrot: a timer tick stopped on EInOutError/.test(p));
  });
}

// The rows of tests/e2e/PointerTest.cpp's failed store, on the page: the pointer over the box and
// beside it, the clicks made meanwhile, and after the box the canvas's pointer as the game's
// count says. What the browser draws is the cursor of the element under the pointer.
test('the pointer shows over the error box of a failed store, and afterwards as the count says', async (t) => {
  const run = await title(t, { initScripts: [{ content: refuseStorage('SecurityError') }] });
  let pointer = await g.at(run.page, 190, 3);
  const cursor = () => run.page.evaluate(({ x, y }) => {
    const under = document.elementFromPoint(x, y);
    return under ? getComputedStyle(under).cursor : 'none';
  }, pointer);
  const shownBecomes = async (shown) => (await h.waitUntil(cursor, (c) => (c !== 'none') === shown)) !== 'none';
  await g.click(run.page, 80, 80);
  await h.waitUntil(() => h.readCanvas(run.page), g.countdownShown);
  // The paddles out of the ball's way: the game over's store fails.
  await g.move(run.page, 190, 3);
  assert.equal(await shownBecomes(false), false, 'the pointer is hidden over the field');
  const box = run.page.locator('dialog#zimbrot-box');
  await box.waitFor({ state: 'visible', timeout: h.TIMEOUT });
  const area = await box.boundingBox();
  const beside = [];
  for (const [x, y] of [[100, 4], [100, 244], [4, 124], [196, 124]]) {
    const p = await g.at(run.page, x, y);
    if (p.x < area.x || p.x >= area.x + area.width || p.y < area.y || p.y >= area.y + area.height) beside.push(p);
  }
  assert.ok(beside.length > 0, 'the box leaves part of the canvas uncovered');
  const promptShown = async () => (await h.readCanvas(run.page)).count(g.TITLE_TEXTS[2], h.lit) > 50;
  const rows = [
    [
      'onto the error box',
      async () => {
        pointer = { x: area.x + area.width / 2, y: area.y + area.height / 4 };
        await run.page.mouse.move(pointer.x, pointer.y);
      },
      true
    ],
    [
      'clicks on the title screen beside the box',
      async () => {
        pointer = beside[0];
        for (let i = 0; i < 3; ++i) await run.page.mouse.click(pointer.x, pointer.y);
      },
      true
    ],
    [
      'the box answered, the pointer still',
      async () => {
        await run.page.keyboard.press('Enter');
        await box.waitFor({ state: 'hidden', timeout: h.TIMEOUT });
      },
      false
    ],
    [
      'the clicks started nothing',
      async () => {
        await h.waitUntil(promptShown, (v) => v);
        await h.waitUntil(promptShown, (v) => !v);
        await h.waitUntil(promptShown, (v) => v);
        assert.ok(g.titleShown(await h.readCanvas(run.page)), 'the title screen stays up');
      },
      false
    ],
    [
      'the next move over the title screen',
      async () => {
        pointer = { x: pointer.x + 1, y: pointer.y };
        await run.page.mouse.move(pointer.x, pointer.y);
      },
      true
    ],
  ];
  for (const [what, act, shown] of rows) {
    await act();
    assert.equal(await shownBecomes(shown), shown, `${what}: the pointer is ${shown ? 'shown' : 'hidden'}`);
  }
  quiet(run, (p) => /^console warning: Zimbrot: a timer tick stopped on EInOutError/.test(p));
});

// A static host that does not know the WebAssembly type serves the program as plain bytes, which
// the browser will not compile while they stream in: the page compiles them once they are all in.
test('the page plays from a host that serves the program under another type', async (t) => {
  const run = await title(t, {
    beforeLoad: (page) => page.route(
      '**/zimbrot.wasm',
      async (route) => {
        const response = await route.fetch();
        await route.fulfill(
          { response, headers: {...response.headers(), 'content-type': 'application/octet-stream' } });
      }),
  });
  await g.click(run.page, 80, 80);
  await h.waitUntil(() => h.readCanvas(run.page), g.countdownShown);
  quiet(run);
});

const keptBest = (page) => page.evaluate(() => localStorage.getItem('zimbrot:Best.dat'));
const keptKeys = (page) => page.evaluate(() => Object.keys(localStorage).sort());

// Another tab of the same page kept a higher count while this one played: its lower counts never
// replace that, while its own strip goes on showing its own best, as two desktop copies in one folder.
test('two copies of the page in one browser keep the higher best count', async (t) => {
  const first = await title(t, { clock: true });
  // The other copy, in the same browser, has kept 20 since the first one loaded.
  await first.page.evaluate(() => localStorage.setItem('zimbrot:Best.dat', btoa('\x14\0\0\0')));
  const other = await first.context.newPage();
  await other.goto(h.URL);
  await h.waitForProbe(other);
  assert.ok(g.titleShown(await h.waitUntil(() => h.readCanvas(other), (i) => g.titleShown(i))));
  assert.equal((await g.shown(other)).best, 20, 'the other copy shows the 20 it kept');

  await first.page.clock.pauseAt((await first.page.evaluate(() => Date.now())) + 1000);
  // Each game is lost after a few hits, the first with the paddles waiting where the ball first
  // comes down to the bottom one: the first copy's own best rises above the 0 it read.
  let best = 0;
  for (const game of [1, 2]) {
    await g.countdownToBall(first.page);
    let hits = 0;
    if (game === 1) {
      await g.move(first.page, 1, 165);
      await first.page.clock.runFor(1500);
      hits = (await g.shown(first.page)).hits;
    } else {
      // The ball kept stepping behind the title screen: the paddles follow it to a hit.
      hits = (await g.keepUp(first.page, 20000, (n) => n > 0)).hits;
    }
    await g.move(first.page, 190, 3);
    for (let i = 0; i < 100 && !g.titleShown(await h.readCanvas(first.page)); ++i) await first.page.clock.runFor(250);
    const now = (await g.shown(first.page)).best;
    assert.ok(
      hits > 0 && now >= hits && now >= best,
      `game ${game} makes a hit, and the first copy shows its ` +
        `own best (${now})`);
    best = now;
  }
  assert.equal(await keptBest(other), btoa('\x14\0\0\0'), 'two lost games leave the 20 kept');
  assert.equal((await g.shown(other)).best, 20, 'the other copy still shows its own best');
  assert.deepEqual(await keptKeys(other), ['zimbrot:Best.dat'], 'the page keeps no file but Best.dat');

  await first.page.clock.resume();
  await first.page.reload();
  await h.waitForProbe(first.page);
  await h.waitUntil(() => h.readCanvas(first.page), (i) => g.titleShown(i));
  assert.equal((await g.shown(first.page)).best, 20, 'a reload of the first copy finds the 20');
  quiet(first);
});

test('an installed page asks at once to keep its storage', async (t) => {
  const standalone = () => {
    const matchMedia = window.matchMedia.bind(window);
    window.matchMedia = (query) =>
      query === '(display-mode: standalone)' ? {...matchMedia(query), matches: true } : matchMedia(query);
  };
  const run = await title(t, { initScripts: [PERSIST_LISTENER, standalone] });
  assert.equal(await persists(run.page), 1);
  quiet(run);
});

// The kept count is the game's signed one: FF FF FF FF is -1, lower than the 0 of a game without a
// hit, which replaces it.
test('a kept FF FF FF FF is a best count of -1, which a game over at 0 replaces', async (t) => {
  const run = await title(t, {
    initScripts: [() => localStorage.setItem('zimbrot:Best.dat', '/////w==')],
  });
  assert.equal((await g.shown(run.page)).best, -1);
  await g.click(run.page, 80, 80);
  await h.waitUntil(() => h.readCanvas(run.page), g.countdownShown);
  await g.move(run.page, 190, 3);
  await run.page.waitForFunction(
    () => localStorage.getItem('zimbrot:Best.dat') !== '/////w==', null, { timeout: h.TIMEOUT });
  assert.equal(await keptBest(run.page), btoa('\0\0\0\0'), 'the game over kept a best count of 0');
  quiet(run);
});

// The desktop sends a click only where the button went down: a press on the page outside the
// canvas, carried over the title screen and let go there, starts nothing.
test('a press outside the canvas released over the title screen starts no countdown', async (t) => {
  const run = await title(t, { clock: true });
  await run.page.clock.pauseAt((await run.page.evaluate(() => Date.now())) + 1000);
  const box = await g.canvasBox(run.page);
  await run.page.mouse.move(box.x - 20, box.y + 40);
  await run.page.mouse.down();
  const p = await g.at(run.page, 100, 120);
  await run.page.mouse.move(p.x, p.y, { steps: 8 });
  await run.page.mouse.up();
  await run.page.clock.runFor(1500);
  // The prompt blinks: a picture in its dark half is looked at again half a blink later.
  let image = await h.readCanvas(run.page);
  for (let i = 0; i < 4 && !g.titleShown(image) && !g.countdownShown(image); ++i) {
    await run.page.clock.runFor(250);
    image = await h.readCanvas(run.page);
  }
  assert.ok(g.titleShown(image) && !g.countdownShown(image), 'the title screen stays up');
  // A press and release on the title screen itself is a click.
  await g.click(run.page, 100, 120);
  await run.page.clock.runFor(100);
  assert.ok(g.countdownShown(await h.readCanvas(run.page)), 'a click on the title screen starts the countdown');
  quiet(run);
});

test('a program that fails to load says that the game could not start', async (t) => {
  const run = await h.openPage(browser, {
    beforeLoad: (page) => page.route('**/zimbrot.wasm', (route) => route.fulfill({ status: 404, body: 'gone' })),
  });
  t.after(() => run.context.close());
  const line = run.page.locator('#zimbrot-ended');
  await line.waitFor({ state: 'visible', timeout: h.TIMEOUT });
  const text = await line.innerText();
  assert.match(text, /could not start/);
  assert.doesNotMatch(text, /has ended/);
  assert.equal((await h.probe(run.page)).exitCode, 1);
});
