'use strict';
// The page's sound through what a phone or a browser does to it: an output never allowed to run,
// suspended, closed or stalled, the player's mute, and the output's own sleep after a silence.
// Read from the sound's probe (zimbrot.probe.audio): the blocks filled, those with sound and the
// stretches of sound in frames. Headless Chromium runs its contexts on a fake output.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./lib/harness');
const g = require('./lib/game');

let browser;
test.before(async () => {
  browser = await h.launch();
});
test.after(async () => {
  await browser.close();
});

async function title(t, options = {}) {
  const run = await h.openPage(browser, options);
  t.after(() => run.context.close());
  await h.waitForProbe(run.page);
  await h.waitUntil(() => h.readCanvas(run.page), (image) => g.titleShown(image));
  return run;
}

const audioOf = (page) => page.evaluate(() => ({...globalThis.zimbrot.probe.audio }));
const length = ([start, end]) => end - start;
const boxOpen = (page) => page.evaluate(() => document.getElementById('zimbrot-box').open);

// Waits until the sound's probe satisfies `done`, and gives it.
async function waitForAudio(page, done, what) {
  const audio = await h.waitUntil(() => audioOf(page), done);
  assert.ok(done(audio), `${what} (the sound's probe: ${JSON.stringify(audio)})`);
  return audio;
}

// The count's length at `rate`, as the resampler makes it: its data length at 22050 Hz.
function countFrames(rate) {
  const wav = fs.readFileSync(path.join(h.ROOT, 'sound', 'clips', 'count.wav'));
  return Math.ceil((wav.readUInt32LE(40) * rate) / 22050);
}

// With the page's clock held, so that the game plays nothing meanwhile: a press beside the canvas,
// which starts no game, brings the output back, and nothing played while it was stopped sounds in
// the blocks it fills then.
async function pressBack(page) {
  const before = await audioOf(page);
  await page.mouse.click(3, 3);
  const back = await waitForAudio(
    page, (a) => a.state === 'running' && a.blocks >= before.blocks + 8, 'a press brings the output back');
  assert.equal(back.soundingBlocks, before.soundingBlocks, 'nothing played while it was stopped sounds late');
  return back;
}

// Runs the held clock until the game's next play, which is heard.
async function soundsAgain(page) {
  const before = await audioOf(page);
  for (let i = 0; i < 40 && (await audioOf(page)).soundingBlocks === before.soundingBlocks; ++i) {
    await page.clock.runFor(250);
    await h.waitUntil(() => audioOf(page), (a) => a.blocks >= before.blocks + 2 * i + 2, 2000);
  }
  await waitForAudio(page, (a) => a.soundingBlocks > before.soundingBlocks, 'the next play is heard');
}

// A browser that never lets the output run (the autoplay policy, a phone's call), until the test
// allows it: the context is held suspended and every resume refused.
const REFUSED_OUTPUT = () => {
  globalThis.zimbrotTestRefuse = true;
  const Base = globalThis.AudioContext;
  globalThis.AudioContext = class extends Base {
    constructor(options) {
      super(options);
      if (globalThis.zimbrotTestRefuse) super.suspend();
    }
    resume() {
      return globalThis.zimbrotTestRefuse ? Promise.reject(new DOMException('refused', 'NotAllowedError')) :
                                            super.resume();
    }
  };
};

test(
  'an output that never runs leaves the game whole through hundreds of plays, and a press brings the sound back',
  async (t) => {
    const run = await title(t, { clock: true, initScripts: [REFUSED_OUTPUT] });
    await run.page.clock.pauseAt(4000);
    const game = async () => {
      await g.countdownToBall(run.page);
      await g.move(run.page, 190, 3);
      for (let i = 0; i < 400 && !g.titleShown(await h.readCanvas(run.page)); ++i) await run.page.clock.runFor(50);
      assert.ok(g.titleShown(await h.readCanvas(run.page)), 'the countdown, the ball, the game over and the title');
    };
    await game();
    assert.equal((await audioOf(run.page)).state, 'suspended', 'the output does not run');
    // After a game the ball goes on behind the title, sounding at each edge and paddle: more
    // plays than the mixer has copies, each of which would stay sounding if it waited.
    for (let i = 0; i < 60 && (await audioOf(run.page)).dropped < 300; ++i) await run.page.clock.runFor(10000);
    const silent = await audioOf(run.page);
    assert.ok(silent.dropped >= 300, `every play was done with at once (${silent.dropped} plays)`);
    assert.equal(silent.soundingBlocks, 0, 'nothing sounded');
    assert.equal(await boxOpen(run.page), false, 'no error box');
    await game();
    assert.equal(await boxOpen(run.page), false, 'no error box in the next game either');

    await run.page.evaluate(() => (globalThis.zimbrotTestRefuse = false));
    await pressBack(run.page);
    await soundsAgain(run.page);
    assert.deepEqual(run.problems, []);
  });

// What a browser or a system does to an output that runs, done by the test while the countdown
// sounds: the plays go unheard until a press, which brings the sound back.
const STOPS = [
  { name: 'suspended by the browser', contexts: 1, stop: () => globalThis.zimbrot.audio.context.suspend() },
  { name: 'closed by the system', contexts: 2, stop: () => globalThis.zimbrot.audio.context.close() },
  {
    // A phone after a call: the context says it runs, and its clock stands still.
    name: 'whose clock stands still after the resume',
    contexts: 2,
    stop: () => {
      const context = globalThis.zimbrot.audio.context;
      Object.defineProperty(context, 'currentTime', { get: () => 1 });
      return context.suspend();
    },
  },
];

for (const stop of STOPS) {
  test(`an output ${stop.name} waits for a press, plays nothing meanwhile and sounds again after it`, async (t) => {
    const run = await title(t, { clock: true });
    await run.page.clock.pauseAt(4000);
    await g.click(run.page, 80, 80);
    await waitForAudio(run.page, (a) => a.state === 'running', 'the click starts the output');
    await run.page.clock.runFor(800);
    await waitForAudio(run.page, (a) => a.soundingBlocks > 0, 'the first count is heard');
    await run.page.evaluate(stop.stop);
    const stopped = await waitForAudio(run.page, (a) => a.state !== 'running', 'the output stops');
    await run.page.clock.runFor(1400);
    const after = await audioOf(run.page);
    assert.equal(after.dropped, stopped.dropped + 2, 'the next two counts are done with');
    assert.equal(after.soundingBlocks, stopped.soundingBlocks, 'and nothing is heard');
    assert.equal(after.state, stopped.state, 'the output waits for a press');
    assert.ok(g.ballBox(await h.readCanvas(run.page)), 'the countdown ends as usual: the ball is on the field');
    assert.equal(await boxOpen(run.page), false);

    await pressBack(run.page);
    await run.page.clock.runFor(600);
    await waitForAudio(
      run.page, (a) => a.contexts === stop.contexts && a.state === 'running' && a.node === 'worklet',
      `${stop.contexts} context(s) made in all, running`);
    await soundsAgain(run.page);
    assert.deepEqual(run.problems, []);
  });
}
test('mute silences the game without pausing it and is remembered across a reload', async (t) => {
  const run = await title(t);
  const button = run.page.getByRole('button', { name: 'Mute' });
  assert.ok(await button.isVisible(), 'shown beside the full-screen control, named for a screen reader');
  for (let i = 0; i < 3 && (await run.page.evaluate(() => document.activeElement.id)) !== 'zimbrot-mute'; ++i)
    await run.page.keyboard.press('Tab');
  assert.equal(await run.page.evaluate(() => document.activeElement.id), 'zimbrot-mute', 'reached by Tab');
  await run.page.keyboard.press('Enter');
  assert.equal(await button.getAttribute('aria-pressed'), 'true');

  const before = await audioOf(run.page);
  await g.click(run.page, 80, 80);
  await h.waitUntil(() => h.readCanvas(run.page), g.countdownShown);
  const ball = await h.waitUntil(() => h.readCanvas(run.page), (i) => !g.countdownShown(i) && g.ballBox(i));
  assert.ok(g.ballBox(ball), 'the countdown runs to the ball: the game goes on');
  const muted = await audioOf(run.page);
  assert.ok(muted.muted && muted.dropped >= before.dropped + 3, `the counts were played unheard (${muted.dropped})`);
  assert.equal(muted.soundingBlocks, 0, 'nothing sounded');
  const kept = await run.page.evaluate(() => Object.keys(localStorage).filter((k) => /mute/.test(k)));
  assert.deepEqual(kept, ['zimbrot-muted'], 'kept under a key of its own, not one of the game\'s files');

  await run.page.reload();
  await h.waitForProbe(run.page);
  await h.waitUntil(() => h.readCanvas(run.page), (image) => g.titleShown(image));
  assert.equal(await button.getAttribute('aria-pressed'), 'true', 'still muted after a reload');
  assert.equal((await audioOf(run.page)).muted, true);
  await button.click();
  assert.equal(await button.getAttribute('aria-pressed'), 'false');
  await g.click(run.page, 80, 80);
  await waitForAudio(run.page, (a) => a.soundingBlocks > 0, 'unmuted, the countdown is heard');
  assert.deepEqual(run.problems, []);
});

test('after two seconds of silence the output sleeps, and the next clip wakes it and is heard whole', async (t) => {
  const run = await title(t);
  // A press beside the canvas makes the output and starts no game: the first title is silent.
  await run.page.mouse.click(3, 3);
  const asleep = await waitForAudio(run.page, (a) => a.asleep && a.state === 'suspended', 'the output sleeps');
  assert.equal(asleep.soundingBlocks, 0);
  assert.equal((await audioOf(run.page)).blocks, asleep.blocks, 'asleep, it fills no block');

  await g.click(run.page, 80, 80);
  const woken = await waitForAudio(run.page, (a) => a.sounds.length >= 2, 'the counts are heard');
  assert.equal(woken.contexts, 1, 'the same context, woken');
  assert.equal(length(woken.sounds[0]), countFrames(48000), 'the count that woke it is heard whole');
  assert.equal(length(woken.sounds[1]), countFrames(48000), 'as the next one, played awake');
  assert.deepEqual(run.problems, []);
});

// Where the browser will not make a 48 kHz output, the output runs at its own rate and the clips
// are made again at it, whole.
const RATE_REFUSED = () => {
  const Base = globalThis.AudioContext;
  globalThis.AudioContext = class extends Base {
    constructor(options) {
      if (options && options.sampleRate) throw new DOMException('refused', 'NotSupportedError');
      super({...options, sampleRate: 44100 });
    }
  };
};

for (const rate of
       [{ name: 'at 48 kHz', rate: 48000, scripts: [] },
        { name: 'refused 48 kHz', rate: 44100, scripts: [RATE_REFUSED] }]) {
  test(`a browser ${rate.name} hears the count whole at ${rate.rate} Hz`, async (t) => {
    const run = await title(t, { initScripts: rate.scripts });
    await g.click(run.page, 80, 80);
    const heard = await waitForAudio(run.page, (a) => a.sounds.length >= 2, 'two counts are heard');
    assert.equal(heard.rate, rate.rate);
    assert.deepEqual(heard.sounds.slice(0, 2).map(length), [countFrames(rate.rate), countFrames(rate.rate)]);
    assert.deepEqual(run.problems, []);
  });
}

// The game over's store refused: the error box comes up while the ball goes on behind it.
const REFUSED_STORE = `(() => {
  localStorage.setItem('zimbrot:Best.dat', '/////w==');
  Storage.prototype.setItem = () => {
    throw new DOMException('refused', 'SecurityError');
  };
})();`;

test('the page\'s box takes the activation from the game: the ball\'s clips behind it are not heard', async (t) => {
  const run = await title(t, { initScripts: [{ content: REFUSED_STORE }] });
  await g.click(run.page, 80, 80);
  await h.waitUntil(() => h.readCanvas(run.page), g.countdownShown);
  await g.move(run.page, 190, 3);
  const box = run.page.locator('dialog#zimbrot-box');
  await box.waitFor({ state: 'visible', timeout: h.TIMEOUT });
  // The game over's own "Lose" may end in the box's first block.
  await new Promise((resolve) => setTimeout(resolve, 500));
  const up = await audioOf(run.page);
  const ticks = (await h.probe(run.page)).ticks;
  // Five seconds of the ball behind the box: it reaches an edge or a paddle many times.
  await run.page.waitForFunction((n) => globalThis.zimbrot.probe.page.ticks > n + 333, ticks, { timeout: h.TIMEOUT });
  assert.equal((await audioOf(run.page)).soundingBlocks, up.soundingBlocks, 'nothing heard while the box is up');
  await run.page.keyboard.press('Enter');
  await box.waitFor({ state: 'hidden', timeout: h.TIMEOUT });
  await waitForAudio(run.page, (a) => a.soundingBlocks > up.soundingBlocks, 'the ball\'s clips are heard again');
  assert.deepEqual(run.problems.filter((p) => !/a timer tick stopped on EInOutError/.test(p)), []);
});
