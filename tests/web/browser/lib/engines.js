'use strict';
// The page in the two engines beside Chromium, behind one set of verbs so that the same rows run
// in each: Firefox ESR driven by Puppeteer over WebDriver BiDi, and WebKitGTK's MiniBrowser driven
// by WebKitWebDriver (plain WebDriver over HTTP) on an Xvfb of the test's own. A tab opens the
// page at a viewport and device ratio, evaluates functions in it, moves and presses the pointer,
// touches where the engine can, reads the screen in device pixels and opens a second tab.

const { waitFor } = require('./drivers');
const { Firefox } = require('./firefox');
const { WebKit } = require('./webkit');

// Where the page keeps what the tests read, by part: one table, so that a renamed probe is mended
// here alone. Each is a path from globalThis.
const PROBES = {
  page: 'zimbrot.probe.page',
  audio: 'zimbrot.probe.audio',
  // The sound output itself (its context), for a test that suspends it.
  audioOutput: 'zimbrot.audio',
};

// The fields `keys` of the probe `part`, copied out of the page (getters read there), or null
// before the page has made it. (The page's policy forbids compiling strings: no helper is passed.)
async function probe(tab, part, keys) {
  return tab.evaluate(([path, wanted]) => {
    const p = path.split('.').reduce((o, key) => (o == null ? undefined : o[key]), globalThis);
    return p ? Object.fromEntries(wanted.map((key) => [key, p[key]])) : null;
  }, [PROBES[part], keys]);
}

// The draw list last shown, as the page's probe describes it.
async function drawList(tab) {
  return tab.evaluate((path) => path.split('.').reduce((o, key) => o[key], globalThis).drawList(), PROBES.page);
}

// Suspends the page's sound output, as a call or a locked phone does; gives its state then.
async function suspendSound(tab) {
  return tab.evaluate(async (path) => {
    const output = path.split('.').reduce((o, key) => (o == null ? undefined : o[key]), globalThis);
    await output.context.suspend();
    return output.context.state;
  }, PROBES.audioOutput);
}

// ZIMBROT_ENGINES=firefox or webkit (or both, by commas) runs the rows in those alone.
const ENGINES = [new Firefox(), new WebKit()].filter(
  (engine) => !process.env.ZIMBROT_ENGINES || process.env.ZIMBROT_ENGINES.split(',').includes(engine.id));

module.exports = {
  ENGINES,
  PROBES,
  probe,
  drawList,
  suspendSound,
  waitFor
};
