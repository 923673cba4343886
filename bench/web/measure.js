'use strict';
// The page's figures in headless Chromium, served on 127.0.0.1 (a measuring program, not a test):
//  - the start (bench/web/startup.js): load to first frame and the longest main-thread task to it,
//    as it is and under a 4x CPU slowdown;
//  - the main thread's time per frame while the ball runs at 4 ms a step, at scales 1 and 4 (fixed
//    by `?scale=N`, at a device pixel ratio of N, so that the canvas is 201 x 248 CSS pixels), in
//    real time as a player plays: the pointer keeps the paddles on the ball until the 200th hit,
//    then N seconds are traced, and the renderer's main thread's top-level tasks are summed per
//    frame (median and 99th percentile): the page's script alone (its calls into JavaScript and
//    the wasm they run), all the thread's CPU time for the page (style, paint, the commit, input
//    dispatch, timers included), and its busy wall time; with each kind of task's share (frames
//    with their input, ticks, sound blocks). Playwright's own reads of the probe are left out;
//  - the web timer's tick error, when the probe keeps the ticks' times (`tickTimes`): the ball's
//    ticks at 15 ms on the page's real clock, each against t0 + n * 15 (median, p99, last after 10 s).
// Run it through bench/web/run (which builds and serves the page).
//     bench/web/run [--seconds N] [SCALE...]
//     bench/web/run --startup    (the start only)

const h = require('../../tests/web/browser/lib/harness');
const g = require('../../tests/web/browser/lib/game');
const { percentile, mainThreadBetween } = require('./common');
const { startUp } = require('./startup');

const args = process.argv.slice(2);
let seconds = 8;
const scales = [];
for (let i = 0; i < args.length; ++i) {
  if (args[i] === '--seconds')
    seconds = Number(args[++i]);
  else
    scales.push(Number(args[i]));
}
if (scales.length === 0) scales.push(1, 4);

const ms = (v) => `${v.toFixed(3)} ms`;

// Keeps the paddles on the ball in real time, as a player would, until `done` says so. The
// paddles reach 15 pixels before the ball and 50 after it, so a pointer that lags the ball by a
// few steps still hits it.
async function follow(page, box, done, best = 0) {
  for (;;) {
    const { ball, hits } = await g.shown(page);
    if (ball)
      await page.mouse.move(box.x + Math.max(0, ball.left - 17) + 0.5, box.y + Math.max(0, ball.top - 17) + 0.5);
    if (hits !== null && hits < best) throw new Error(`the ball was lost after ${best} hits`);
    best = Math.max(best, hits || 0);
    if (await done(best)) return best;
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}

// The renderer's main thread in a trace, between the marks `from` and `to`: the busy time of its
// top-level tasks in each frame (from one frame's start to the next one's). Tasks that carry a
// DevTools message (Playwright reading the probe) are the harness's, not the page's, and are
// left out; the pointer's moves are the page's, as a player's are.
const SCRIPT = new Set(['FunctionCall', 'RunMicrotasks', 'EventDispatch', 'TimerFire', 'FireAnimationFrame']);

function busyPerFrame(trace, from, to) {
  const between = mainThreadBetween(trace, from, to);
  if (!between) return { frames: [], cpu: [], scripts: [], kinds: {} };
  const { begin, end, events: inWindow } = between;
  const starts = inWindow.filter((e) => e.name === 'ProxyMain::BeginMainFrame').map((e) => e.ts);
  const tops = inWindow.filter((e) => e.name === 'ThreadControllerImpl::RunTask');
  const kinds = { frame: 0, timer: 0, audio: 0, other: 0, harness: 0 };
  const busy = new Array(Math.max(0, starts.length - 1)).fill(0);
  const cpu = new Array(busy.length).fill(0);
  const scripts = new Array(busy.length).fill(0);
  let k = 0, next = 0;
  for (const task of tops) {
    // The events a task holds follow it in the sorted list, up to its end.
    const held = new Set();
    let script = 0, scriptEnd = -1;
    while (next < inWindow.length && inWindow[next].ts < task.ts) ++next;
    for (let i = next; i < inWindow.length && inWindow[i].ts <= task.ts + task.dur; ++i) {
      const e = inWindow[i];
      held.add(e.name);
      // The page's script: the outermost calls into JavaScript (and the wasm they run).
      if (SCRIPT.has(e.name) && e.ts >= scriptEnd) {
        script += (e.tdur ?? e.dur) / 1000;
        scriptEnd = e.ts + e.dur;
      }
    }
    const kind = held.has('Receive mojo message') ? 'harness' :
      held.has('ProxyMain::BeginMainFrame')       ? 'frame' :
      held.has('TimerFire')                       ? 'timer' :
      held.has('MessagePort::Accept')             ? 'audio' :
                                                    'other';
    kinds[kind] += (task.tdur ?? task.dur) / 1000;
    if (kind === 'harness') continue;
    while (k < starts.length - 1 && starts[k + 1] <= task.ts) ++k;
    if (task.ts >= starts[0] && k < busy.length) {
      busy[k] += task.dur / 1000;
      cpu[k] += (task.tdur ?? task.dur) / 1000;
      scripts[k] += script;
    }
  }
  const seconds = (end.ts - begin.ts) / 1e6;
  for (const kind of Object.keys(kinds)) kinds[kind] /= seconds * 60;  // per 60th of a second
  return { frames: busy, cpu, scripts, kinds };
}

// The main thread per frame while the ball steps every 4 ms, in real time: the pointer keeps the
// paddles on the ball from the first click to the 200th hit (about two and a half minutes), then
// N seconds of frames are traced while it goes on doing so.
async function framesAt4ms(browser, scale) {
  const run = await h.openPage(browser, { scale, load: false });
  await run.page.goto(`${h.URL}?scale=${scale}`);
  await h.waitForProbe(run.page);
  const box = await g.canvasBox(run.page);
  await g.click(run.page, 100, 120);
  const started = Date.now();
  // Tracing starts a little before full speed: its start holds the page for a moment, and the
  // ticks missed meanwhile come at once, which the paddles follow more easily at 5 ms a step.
  await follow(run.page, box, async (hits) => hits >= 190);
  await browser.startTracing(run.page, { categories: ['toplevel', 'devtools.timeline', 'blink', 'benchmark'] });
  await follow(run.page, box, async (hits) => hits >= 200, 190);
  const reached = (Date.now() - started) / 1000;
  const before = await h.probe(run.page);
  await run.page.evaluate(() => console.timeStamp('zimbrot-from'));
  const until = Date.now() + seconds * 1000;
  await follow(run.page, box, async () => Date.now() >= until, 200);
  await run.page.evaluate(() => console.timeStamp('zimbrot-to'));
  const after = await h.probe(run.page);
  const { frames, cpu, scripts, kinds } = busyPerFrame(await browser.stopTracing(), 'zimbrot-from', 'zimbrot-to');
  const figure = (values) => `median ${ms(percentile(values, 50))}, p99 ${ms(percentile(values, 99))}`;
  const share = Object.entries(kinds).map(([kind, v]) => `${kind} ${ms(v)}`).join(', ');
  console.log(
    `scale ${scale} (the page's k ${after.scale}): the ball at 4 ms a step in real time (200 hits after ${
      reached.toFixed(0)} s), ` +
    `${frames.length} frames, ${after.frames - before.frames} drawn, ${after.ticks - before.ticks} ticks and ` +
    `${after.timerWakes - before.timerWakes} wakes by the timer alone in ${seconds} s; ` +
    `the main thread per frame:\n` +
    `  the page's script (JavaScript and wasm): ${figure(scripts)}\n` +
    `  all its work (CPU time, the browser's own for the page included): ${figure(cpu)}\n` +
    `  busy (wall time, waits for the compositor included): ${figure(frames)}\n` +
    `  CPU time per 60th of a second by task: ${share}`);
  if (run.problems.length) console.log(`scale ${scale}: the page reported: ${run.problems.join('; ')}`);
  await run.context.close();
}

async function tickError(browser) {
  const run = await h.openPage(browser);
  await h.waitForProbe(run.page);
  if (!(await run.page.evaluate(() => Array.isArray(globalThis.zimbrot.probe.page.tickTimes)))) {
    console.log('tick error: the probe keeps no tickTimes');
    await run.context.close();
    return;
  }
  await g.click(run.page, 100, 120);
  await h.waitUntil(() => h.readGame(run.page), g.countdownShown);
  // The pointer away from the ball's path: it runs unhit at 15 ms a step to the first loss, so
  // the ticks from the countdown's end to the game over are the ball's; then it runs behind the
  // title screen, still at 15 ms. Ten seconds of the ball's ticks, the title's blinks left out.
  await new Promise((resolve) => setTimeout(resolve, 12500));
  const times = await run.page.evaluate(
    () => globalThis.zimbrot.probe.page.tickTimes.map((t) => (typeof t === 'number' ? t : t.fired)));
  // The ball's ticks are the runs of gaps near 15 ms; the first 15 ms gap starts the series.
  const gaps = times.slice(1).map((t, i) => t - times[i]);
  const first = gaps.findIndex((d) => d > 10 && d < 20);
  const series = [];
  for (let i = first; i >= 0 && i < times.length && times[i] - times[first] <= 10000; ++i) {
    const n = Math.round((times[i] - times[first]) / 15);
    if (Math.abs(times[i] - (times[first] + n * 15)) < 7.5)
      series.push({ n, error: times[i] - (times[first] + n * 15) });
  }
  const errors = series.map((s) => s.error);
  const abs = errors.map(Math.abs);
  console.log(
    `tick error (15 ms ticks on the real clock, against t0 + n * 15): median ${ms(percentile(abs, 50))}, ` +
    `p99 ${ms(percentile(abs, 99))}, drift after ${series.length ? (series[series.length - 1].n * 15) / 1000 : 0} s ` +
    `${ms(errors.length ? errors[errors.length - 1] : NaN)} (${series.length} ticks)`);
  await run.context.close();
}

(async () => {
  const browser = await h.launch();
  try {
    await startUp(browser, 1);
    await startUp(browser, 4);
    for (const scale of scales)
      await framesAt4ms(browser, scale).catch((error) => console.log(`scale ${scale}: ${error.message}`));
    await tickError(browser);
  } finally {
    await browser.close();
  }
})()
  .catch((e) => {
    console.error(e);
    process.exit(1);
  });
