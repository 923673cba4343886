'use strict';
// The page left on its first title screen, in headless Chromium (a measuring program, not a
// test): the renderer's main thread's top-level tasks a second by kind (timers, frames, sound
// blocks) and the frames drawn a second, traced for N seconds
//  - before any press (no sound output yet);
//  - for 1.5 s just after a press beside the canvas, which makes the sound output and starts no
//    game: the output runs, as it ran for good before it learnt to sleep;
//  - once the output sleeps after its silence.
// Then the page's sound onset: our blocks in flight plus the context's baseLatency and
// outputLatency, and how long the context takes to resume when a play wakes it.
// Run it through bench/web/run --idle (which builds and serves the page).
//     bench/web/run --idle [--seconds N]

const h = require('../../tests/web/browser/lib/harness');
const g = require('../../tests/web/browser/lib/game');
const { mainThreadBetween } = require('./common');

const args = process.argv.slice(2);
const seconds = args[0] === '--seconds' ? Number(args[1]) : 10;

// Times each resume of a context, from the call to the promise's end.
const RESUME_TIMES = () => {
  globalThis.zimbrotResumeMs = [];
  const resume = AudioContext.prototype.resume;
  AudioContext.prototype.resume = function() {
    const start = performance.now();
    return resume.call(this).then((value) => {
      globalThis.zimbrotResumeMs.push(performance.now() - start);
      return value;
    });
  };
};

// The renderer's main thread's top-level tasks between two marks, counted by kind, a second.
function tasksPerSecond(trace, from, to) {
  const { begin, end, events: inWindow } = mainThreadBetween(trace, from, to);
  const kinds = { frame: 0, timer: 0, audio: 0, other: 0 };
  let cpu = 0;
  for (const task of inWindow.filter((e) => e.name === 'ThreadControllerImpl::RunTask')) {
    const held = new Set(inWindow.filter((e) => e.ts >= task.ts && e.ts <= task.ts + task.dur).map((e) => e.name));
    if (held.has('Receive mojo message')) continue;  // the harness's own
    const kind = held.has('ProxyMain::BeginMainFrame') ? 'frame' :
      held.has('TimerFire')                            ? 'timer' :
      held.has('MessagePort::Accept')                  ? 'audio' :
                                                         'other';
    ++kinds[kind];
    cpu += (task.tdur ?? task.dur) / 1000;
  }
  const span = (end.ts - begin.ts) / 1e6;
  for (const kind of Object.keys(kinds)) kinds[kind] = +(kinds[kind] / span).toFixed(2);
  return {...kinds, cpuMsPerSecond: +(cpu / span).toFixed(3) };
}

async function traced(browser, page, label, span = seconds) {
  await browser.startTracing(page, { categories: ['toplevel', 'devtools.timeline', 'blink'] });
  const before = await h.probe(page);
  await page.evaluate(() => console.timeStamp('zimbrot-from'));
  await new Promise((resolve) => setTimeout(resolve, span * 1000));
  await page.evaluate(() => console.timeStamp('zimbrot-to'));
  const after = await h.probe(page);
  const tasks = tasksPerSecond(await browser.stopTracing(), 'zimbrot-from', 'zimbrot-to');
  const audio = await page.evaluate(() => ({...globalThis.zimbrot.probe.audio }));
  console.log(
    `${label}: tasks a second ${JSON.stringify(tasks)}, frames drawn a second ` +
    `${((after.frames - before.frames) / span).toFixed(2)}, sound ${audio.state}${audio.asleep ? ' (asleep)' : ''}`);
}

(async () => {
  const browser = await h.launch();
  const run = await h.openPage(browser, { initScripts: [RESUME_TIMES] });
  await h.waitForProbe(run.page);
  await h.waitUntil(() => h.readCanvas(run.page), (image) => g.titleShown(image));
  await traced(browser, run.page, 'first title, no press yet');
  await run.page.mouse.click(3, 3);
  // Awake for 2 s after the press: 1.5 s of it traced.
  await traced(browser, run.page, 'first title, the sound awake after a press beside the canvas', 1.5);
  await h.waitUntil(() => run.page.evaluate(() => globalThis.zimbrot.probe.audio.asleep), (asleep) => asleep);
  await traced(browser, run.page, 'first title, the sound asleep');

  // A play wakes it: the countdown's first count.
  await g.click(run.page, 80, 80);
  await h.waitUntil(() => run.page.evaluate(() => globalThis.zimbrot.probe.audio.soundingBlocks), (n) => n > 0);
  const a = await run.page.evaluate(() => ({...globalThis.zimbrot.probe.audio, resumes: globalThis.zimbrotResumeMs }));
  const total = a.blockMs + a.baseLatencyMs + a.outputLatencyMs;
  console.log(
    `onset: our blocks ${a.blockMs.toFixed(1)} ms at most (${a.blockMs / 2} ms each, two in flight), ` +
    `baseLatency ${a.baseLatencyMs.toFixed(1)} ms, outputLatency ${a.outputLatencyMs.toFixed(1)} ms: ` +
    `${total.toFixed(1)} ms at most while the output runs (${a.rate} Hz); asleep, the play waits as well for ` +
    `the context's resume: ${a.resumes.map((v) => v.toFixed(1)).join(', ')} ms`);
  if (run.problems.length) console.log(`the page reported: ${run.problems.join('; ')}`);
  await browser.close();
})()
  .catch((error) => {
    console.error(error);
    process.exit(1);
  });
