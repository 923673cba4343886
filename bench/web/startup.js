'use strict';
// The page's start in headless Chromium, served on 127.0.0.1 (a measuring program, not a test), as
// it is and under a 4x CPU slowdown (CDP Emulation.setCPUThrottlingRate, as Lighthouse's mobile
// run slows it):
//  - load to first frame: from the navigation's start to the page's mark of the game's first
//    frame (`zimbrot-first-frame`), median and max of 5 loads;
//  - the longest task of the renderer's main thread from the navigation's start to that frame,
//    in 3 traced loads: the longest of each, and what the tasks over 25 ms (100 ms slowed) spent
//    their time in: a task that long holds any press the player makes meanwhile.
// bench/web/run measures it with the rest; alone: bench/web/run --startup. ZIMBROT_TRACES=dir keeps
// the traces there (open them in DevTools' Performance panel).

const fs = require('node:fs');
const path = require('node:path');
const h = require('../../tests/web/browser/lib/harness');
const { percentile, FIRST_FRAME } = require('./common');

const LOADS = 5;
const TRACED = 3;
const CATEGORIES = [
  'toplevel', 'devtools.timeline', 'disabled-by-default-devtools.timeline', 'blink.user_timing', 'v8', 'v8.wasm',
  'blink', 'loading'
];

const ms = (v) => `${v.toFixed(1)} ms`;

// The first frame on the page's clock: its mark, or, for a page without one, the probe's first
// counted frame as the init script saw it.
async function firstFrameTime(page) {
  const handle = await page.waitForFunction(
    () => {
      const mark = performance.getEntriesByName('zimbrot-first-frame')[0];
      return mark ? mark.startTime : globalThis.zimbrotFirstFrame;
    },
    null,
    { timeout: 4 * h.TIMEOUT, polling: 50 },
  );
  return handle.jsonValue();
}

async function load(browser, rate, traced) {
  const run = await h.openPage(browser, { initScripts: [FIRST_FRAME], load: false });
  try {
    const cdp = await run.context.newCDPSession(run.page);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate });
    if (traced) await browser.startTracing(run.page, { categories: CATEGORIES });
    await run.page.goto(h.URL, { waitUntil: 'commit' });
    const first = await firstFrameTime(run.page);
    // One frame more, so that the first frame's own task is over.
    await run.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
    const trace = traced ? await browser.stopTracing() : null;
    if (trace && process.env.ZIMBROT_TRACES) {
      fs.mkdirSync(process.env.ZIMBROT_TRACES, { recursive: true });
      fs.writeFileSync(path.join(process.env.ZIMBROT_TRACES, `start-${rate}x-${traced}.json`), trace);
    }
    const tasks = trace ? startTasks(trace, first) : null;
    await cdp.detach();
    return { first, tasks };
  } finally {
    await run.context.close();
  }
}

// The renderer's main thread's top-level tasks from the page's own start (the end of the task
// that commits its navigation: the browser's, which also tears the blank page down) to the first
// frame (`first` on the page's clock), longest first, each with its CPU time and the events it
// spent most in. Tasks that carry a DevTools message (Playwright's own script, put into every
// new document) are the harness's and are left out.
function startTasks(trace, first) {
  const events = JSON.parse(trace.toString()).traceEvents || [];
  const navigation = events.find(
    (e) => e.name === 'navigationStart' && e.args && e.args.data && e.args.data.isLoadingMainFrame &&
      (e.args.data.documentLoaderURL || '').startsWith('http'));
  if (!navigation) return [];
  const main = events.filter((e) => e.pid === navigation.pid && e.tid === navigation.tid && e.ph === 'X')
                 .sort((a, b) => a.ts - b.ts || b.dur - a.dur);
  // The commit of the page itself, which starts reading its body (not the blank page's before it).
  const body = main.find((e) => e.name === 'NavigationBodyLoader::StartLoadingBody' && e.ts >= navigation.ts);
  const commit = body &&
    main.filter((e) => e.name === 'DocumentLoader::CommitNavigation' && e.ts <= body.ts && e.ts + e.dur >= body.ts)
      .pop();
  const from = commit ? commit.ts + commit.dur : navigation.ts;
  const to = navigation.ts + first * 1000;
  // The outermost task events only (Chromium nests one kind in the other).
  const tops = [];
  for (const e of main) {
    if (e.name !== 'RunTask' && e.name !== 'ThreadControllerImpl::RunTask') continue;
    const last = tops[tops.length - 1];
    if (!last || e.ts >= last.ts + last.dur) tops.push(e);
  }
  const label = (e) => {
    const d = (e.args && (e.args.data || e.args)) || {};
    const what = d.functionName || d.url || d.type || d.fileName || '';
    return what ? `${e.name} ${String(what).replace(/^.*\//, '')}` : e.name;
  };
  return tops.filter((task) => task.ts + task.dur > from && task.ts <= to)
    .map((task) => {
      const inside = main.filter((e) => e !== task && e.ts >= task.ts && e.ts + e.dur <= task.ts + task.dur);
      const harness = inside.some(
        (e) => e.name === 'Receive mojo message' && JSON.stringify(e.args || {}).includes('DevToolsSession'));
      const parts = inside.filter((e) => !/RunTask$/.test(e.name))
                      .sort((a, b) => (b.tdur ?? b.dur) - (a.tdur ?? a.dur))
                      .slice(0, 4)
                      .map((e) => `${label(e)} ${ms((e.tdur ?? e.dur) / 1000)}`);
      return {
        at: (task.ts - navigation.ts) / 1000,
        length: task.dur / 1000,
        cpu: (task.tdur ?? task.dur) / 1000,
        parts,
        harness
      };
    })
    .filter((task) => !task.harness)
    .sort((a, b) => b.length - a.length);
}

async function startUp(browser, rate) {
  const times = [];
  for (let i = 0; i < LOADS; ++i) times.push((await load(browser, rate, false)).first);
  const slowed = rate === 1 ? 'unthrottled' : `at a ${rate}x CPU slowdown`;
  console.log(`load to first frame ${slowed}: median ${ms(percentile(times, 50))}, max ${ms(Math.max(...times))} (${
    LOADS} loads)`);
  const longest = [];
  const long = [];
  for (let i = 0; i < TRACED; ++i) {
    const { tasks } = await load(browser, rate, i + 1);
    const top = tasks[0] || { length: NaN, cpu: NaN };
    const busiest = Math.max(...tasks.map((t) => t.cpu));
    longest.push(`${ms(top.length)} (its CPU time ${ms(top.cpu)}; the most CPU in one task ${ms(busiest)})`);
    for (const task of tasks.filter((t) => t.length > 25 * rate))
      long.push(
        `  load ${i + 1}, at ${ms(task.at)}: ${ms(task.length)}, CPU ${ms(task.cpu)}: ${task.parts.join(', ')}`);
  }
  console.log(
    `longest main-thread task from the page's start to its first frame ${slowed}, ${TRACED} traced loads: ` +
    `${longest.join(', ')}; tasks over ${25 * rate} ms: ${long.length || 'none'}`);
  for (const text of long) console.log(text);
}

module.exports = { startUp };

if (require.main === module) {
  (async () => {
    const browser = await h.launch();
    try {
      await startUp(browser, 1);
      await startUp(browser, 4);
    } finally {
      await browser.close();
    }
  })()
    .catch((e) => {
      console.error(e);
      process.exit(1);
    });
}
