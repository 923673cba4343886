'use strict';
// The page's start from a faulty host or network (a measuring program, not a test), each case
// served by a server of its own (tests/web/browser/lib/faults.js) from the built page:
//  - load to first frame (the navigation's start to the frame in which the probe first counts a
//    drawn frame) as served, with a face that never answers and with a face that is missing (404),
//    median and max of 5 loads; none within 20 s is said so;
//  - the requests for the program when it is served as application/octet-stream;
//  - what the player sees 1.5 s into a load on a slow network (400 kbit/s, 400 ms a request): the
//    page's visible text and the canvas's lit pixels, with a screenshot kept in ZIMBROT_SCREENSHOTS
//    (or the system's temporary folder); and that load's first frame.
// Run it through bench/web/run --start (which builds the page); ZIMBROT_PAGE_DIR=dir measures
// another built page.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const h = require('../../tests/web/browser/lib/harness');
const { serve, throttle } = require('../../tests/web/browser/lib/faults');
const { percentile, FIRST_FRAME } = require('./common');

const WAIT = 20000;
const FACE = 'fonts/zimbrot-gothic-w5.woff2';

const ms = (v) => `${v.toFixed(0)} ms`;

// Opens the page from a server with `faults`; gives the first frame's time (null if none came
// within WAIT) and the server's count of requests for the program.
async function load(browser, faults, during) {
  const server = await serve(faults);
  const run = await h.openPage(browser, { initScripts: [FIRST_FRAME], load: false });
  try {
    const cdp = faults.slow ? await throttle(run.page, 400, 400) : null;
    await run.page.goto(server.url, { waitUntil: 'commit' });
    if (during) await during(run.page);
    const first =
      await run.page.waitForFunction(() => globalThis.zimbrotFirstFrame, null, { timeout: WAIT, polling: 100 })
        .then((handle) => handle.jsonValue(), () => null);
    if (cdp) await cdp.detach();
    return { first, programs: server.requests('zimbrot.wasm') };
  } finally {
    await run.context.close();
    await server.close();
  }
}

async function firstFrames(browser, name, faults) {
  const times = [];
  for (let i = 0; i < 5; ++i) times.push((await load(browser, faults)).first);
  const came = times.filter((t) => t !== null);
  const missed = times.length - came.length;
  console.log(
    `${name}: load to first frame ` +
    (came.length ? `median ${ms(percentile(came, 50))}, max ${ms(Math.max(...came))}` : 'never') +
    ` (${times.length} loads${missed ? `, ${missed} with no frame in ${WAIT / 1000} s` : ''})`);
}

// What the page shows 1.5 s on its own clock into the load.
async function seenAt(page, at, file) {
  await page.waitForFunction((t) => performance.now() >= t, at, { timeout: WAIT, polling: 10 });
  await page.screenshot({ path: file });
  return page.evaluate(() => {
    const visible = [...document.querySelectorAll('body *')]
                      .filter(
                        (e) => !e.closest('canvas') && e.checkVisibility && e.checkVisibility() &&
                          e.children.length === 0 && e.textContent.trim())
                      .map((e) => e.textContent.trim());
    const canvas = document.getElementById('zimbrot');
    const copy = document.createElement('canvas');
    copy.width = canvas.width;
    copy.height = canvas.height;
    const context = copy.getContext('2d');
    context.drawImage(canvas, 0, 0);
    const data = context.getImageData(0, 0, copy.width, copy.height).data;
    let lit = 0;
    for (let i = 0; i < data.length; i += 4) lit += Math.max(data[i], data[i + 1], data[i + 2]) > 0x40 ? 1 : 0;
    return { clock: performance.now(), visible, lit };
  });
}

(async () => {
  const browser = await h.launch();
  try {
    await firstFrames(browser, 'as served', {});
    await firstFrames(browser, `${FACE} never answered`, { held: [FACE] });
    await firstFrames(browser, `${FACE} missing (404)`, { missing: [FACE] });
    const octet = await load(browser, { types: { 'zimbrot.wasm': 'application/octet-stream' } });
    console.log(
      `zimbrot.wasm as application/octet-stream: ${octet.programs} request(s) for it, ` +
      `first frame ${octet.first === null ? 'none' : ms(octet.first)}`);
    const dir = process.env.ZIMBROT_SCREENSHOTS || os.tmpdir();
    fs.mkdirSync(dir, { recursive: true });
    const file = path.join(dir, 'zimbrot-slow-1.5s.png');
    let seen;
    const slow = await load(browser, { slow: true }, async (page) => (seen = await seenAt(page, 1500, file)));
    console.log(
      `slow network (400 kbit/s, 400 ms) at ${ms(seen.clock)}: text shown ${JSON.stringify(seen.visible)}, ` +
      `${seen.lit} lit canvas pixels (${file}); first frame ${slow.first === null ? 'none' : ms(slow.first)}`);
  } finally {
    await browser.close();
  }
})()
  .catch((e) => {
    console.error(e);
    process.exit(1);
  });
