'use strict';
// The page's start from a host or network with a fault, each served by a server of the test's
// own (lib/faults.js), which holds the program back until the test has pressed on the loading
// sign: the game starts, each text in its own face or, where that face failed, the browser's
// sans-serif; one request for the program; a sign of loading until the first frame, with nothing
// moving when the game replaces it; and no countdown from a press made before the title was seen.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./lib/harness');
const g = require('./lib/game');
const { PAGE, serve, throttle } = require('./lib/faults');

const GOTHIC = 'fonts/zimbrot-gothic.woff2';
const W5 = 'fonts/zimbrot-gothic-w5.woff2';
const PROGRAM = 'zimbrot.wasm';

// held: never answered until the test lets it come late (`late`, after the first frame); missing:
// a 404; types: served under another type; slow: 400 kbit/s and 400 ms a request. fallen: the
// faces whose texts take the browser's sans-serif; warned: the console's one warning for each.
const FAULTS = [
  {
    name: 'a face that stalls, then comes late',
    held: [W5],
    late: { file: W5, family: 'Zimbrot Gothic W5' },
    fallen: [W5],
    warned: [/"Zimbrot Gothic W5"/],
  },
  { name: 'a face that is missing', missing: [GOTHIC], fallen: [GOTHIC], warned: [/"Zimbrot Gothic"/] },
  { name: 'the program served as application/octet-stream', types: { [PROGRAM]: 'application/octet-stream' } },
  { name: 'a slow network', slow: true },
];

let browser;
test.before(async () => {
  browser = await h.launch();
});
test.after(async () => {
  await browser.close();
});

// Kept from the page's first moment: the font of each text the game's canvas draws, every layout
// shift, and the loading sign's amounts shown before the first frame.
const WATCH = () => {
  const seen = { fonts: {}, shifts: [], amounts: [] };
  globalThis.zimbrotTestStart = seen;
  const fillText = CanvasRenderingContext2D.prototype.fillText;
  CanvasRenderingContext2D.prototype.fillText = function(text, ...rest) {
    if (this.canvas.id === 'zimbrot') {
      const fonts = (seen.fonts[text] = seen.fonts[text] || []);
      if (!fonts.includes(this.font)) fonts.push(this.font);
    }
    return fillText.call(this, text, ...rest);
  };
  new PerformanceObserver(
    (list) => seen.shifts.push(...list.getEntries().map(
      (e) => `${e.value} (${e.sources.map((s) => s.node && (s.node.id || s.node.nodeName)).join(', ')})`)))
    .observe({ type: 'layout-shift', buffered: true });
  document.addEventListener('DOMContentLoaded', () => {
    const amount = document.getElementById('zimbrot-loading-amount');
    new MutationObserver(() => {
      if (globalThis.zimbrot?.probe?.page && globalThis.zimbrot.probe.page.frames === 0)
        seen.amounts.push(amount.textContent);
    }).observe(amount, { childList: true, characterData: true, subtree: true });
  });
};

// The loading sign and the canvas's box, as a player and a screen reader find them.
const startState = (page) => page.evaluate(() => {
  const sign = document.getElementById('zimbrot-loading');
  const canvas = document.getElementById('zimbrot');
  const box = canvas.getBoundingClientRect();
  return {
    frames: globalThis.zimbrot.probe.page.frames,
    sign: sign.checkVisibility() ? sign.innerText.replace(/\s+/g, ' ').trim() : null,
    role: sign.getAttribute('role'),
    busy: canvas.getAttribute('aria-busy'),
    box: [box.left, box.top, box.width, box.height],
    // What the page's measurements (bench/web) time the start by.
    marks: performance.getEntriesByName('zimbrot-first-frame').length,
  };
});

// Waits for `count` of the page's animation frames.
const animationFrames = (page, count) => page.evaluate(
  (n) => new Promise((resolve) => {
    const next = () => (--n > 0 ? requestAnimationFrame(next) : resolve());
    requestAnimationFrame(next);
  }),
  count);

// Each text drawn so far in the family its face names, or in the browser's sans-serif where that
// face fell; bold where the game's face or the text is.
function assertFaces(seen, list, fallen) {
  const faces = JSON.parse(fs.readFileSync(path.join(PAGE, 'fonts', 'faces.json'), 'utf8'));
  for (const c of list.filter((c) => c.kind === 'text')) {
    const face = faces[c.font.name];
    assert.ok(face, `faces.json has the game's face ${c.font.name}`);
    const family = fallen.includes(`fonts/${face.file}`) ? 'sans-serif' : `"${face.family}", sans-serif`;
    const bold = c.font.bold || face.bold;
    const fonts = seen.fonts[c.text] || [];
    assert.ok(fonts.length > 0, `"${c.text}" is drawn`);
    for (const font of fonts) {
      assert.equal(font.replace(/^.*?px /, ''), family, `"${c.text}" (${c.font.name}) drawn in ${family}: ${font}`);
      assert.equal(/^bold /.test(font), bold, `"${c.text}" (${c.font.name}) ${bold ? '' : 'not '}bold: ${font}`);
    }
  }
  const families = Object.values(seen.fonts).flat();
  for (const file of fallen) {
    const family = Object.values(faces).find((f) => `fonts/${f.file}` === file).family;
    assert.ok(!families.some((font) => font.includes(`"${family}"`)), `no text ever drawn in the fallen ${family}`);
  }
}

for (const fault of FAULTS) {
  test(`the page starts from ${fault.name}`, async (t) => {
    const server = await serve({ held: [PROGRAM, ...(fault.held || [])], missing: fault.missing, types: fault.types });
    t.after(() => server.close());
    const run = await h.openPage(browser, { load: false, initScripts: [WATCH] });
    t.after(() => run.context.close());
    if (fault.slow) await throttle(run.page, 400, 400);
    await run.page.goto(server.url, { waitUntil: 'commit' });

    // The program held back: the page's script runs, the sign shows where the game will be.
    await run.page.waitForFunction(() => !!globalThis.zimbrot?.probe?.page, null, { timeout: h.TIMEOUT, polling: 50 });
    await h.waitUntil(async () => server.requests(PROGRAM), (n) => n > 0);
    const loading = await startState(run.page);
    assert.equal(loading.frames, 0);
    assert.match(loading.sign || '', /^Loading/, 'the loading sign shows');
    assert.equal(loading.role, 'status', 'and is a status for a screen reader');
    assert.equal(loading.busy, 'true', 'the canvas is busy');
    assert.equal(loading.marks, 0, 'no first frame is marked yet');
    // A click, then a press held on into the game's first frame.
    await g.click(run.page, 100, 120);
    await run.page.mouse.down();
    server.release(PROGRAM);

    await h.waitForProbe(run.page);
    await run.page.mouse.up();
    const title = await h.waitUntil(() => h.readCanvas(run.page), (i) => g.titleShown(i));
    assert.ok(g.titleShown(title), 'the game starts on its title screen');
    await animationFrames(run.page, 30);
    const after = await h.readCanvas(run.page);
    assert.ok(!g.countdownShown(after), 'the presses made before the title start no countdown');
    const started = await startState(run.page);
    assert.equal(started.sign, null, 'the sign is gone');
    assert.equal(started.busy, null, 'the canvas is no longer busy');
    assert.deepEqual(started.box, loading.box, 'the canvas stays where the sign was');
    assert.equal(started.marks, 1, 'the first frame is marked, once');
    const seen = await run.page.evaluate(() => globalThis.zimbrotTestStart);
    assert.deepEqual(seen.shifts, [], 'nothing on the page moved');
    assert.match(seen.amounts.at(-1) || '', /^\s*\d+ of \d+ KB$/, `the download's progress showed (${seen.amounts})`);
    if (fault.slow) assert.ok(new Set(seen.amounts).size >= 3, `and grew as the program came (${seen.amounts})`);

    if (fault.late) {
      // Come late, the face is the browser's, not the running game's: a whole game, and the
      // title drawn again after it, keep the face the start chose.
      server.release(fault.late.file);
      await run.page.waitForFunction(
        (family) => [...document.fonts].some((f) => f.family.replace(/"/g, '') === family && f.status === 'loaded'),
        fault.late.family, { timeout: h.TIMEOUT, polling: 50 });
      await g.click(run.page, 80, 80);
      await h.waitUntil(() => h.readCanvas(run.page), g.countdownShown);
      await g.move(run.page, 190, 3);
      const again = await h.waitUntil(() => h.readCanvas(run.page), (i) => g.titleShown(i) && !g.countdownShown(i));
      assert.ok(g.titleShown(again), 'the ball passes and the title comes back');
    } else {
      await g.click(run.page, 80, 80);
      const countdown = await h.waitUntil(() => h.readCanvas(run.page), g.countdownShown);
      assert.ok(g.countdownShown(countdown), 'a click on the title starts the countdown');
    }
    assertFaces(
      await run.page.evaluate(() => globalThis.zimbrotTestStart), await h.drawList(run.page), fault.fallen || []);
    assert.equal(server.requests(PROGRAM), 1, 'the program is fetched once');
    assert.equal((await h.probe(run.page)).exitCode, null);

    // A missing face is the host's 404 (the browser says so too); each fallen face has its one
    // warning; nothing else.
    const warnings = run.problems.filter((p) => p.startsWith('console warning:'));
    for (const named of fault.warned || [])
      assert.equal(warnings.filter((w) => named.test(w)).length, 1, `one warning names the face: ${warnings}`);
    assert.equal(warnings.length, (fault.warned || []).length, `no other warning: ${warnings}`);
    const missing = (fault.missing || []).map((file) => server.url + file);
    const left = run.problems.filter(
      (p) => !p.startsWith('console warning:') &&
        !missing.some(
          (url) => [`HTTP 404: ${url}`, `request failed: ${url}`].includes(p) ||
            p.startsWith('console error: Failed to load resource')));
    assert.deepEqual(left, [], 'the page writes nothing else to the console and throws nothing');
  });
}
