'use strict';
// The page's figures in headless Chromium, served on 127.0.0.1 (a measuring program, not a test):
//  - load to first frame: from the navigation's start to the frame in which the probe first
//    counts a drawn frame (read each animation frame, so to within one frame);
//  - the main thread's time per frame while the ball runs at 4 ms a step, at scales 1 and 4: the
//    page is played on Playwright's held clock, the pointer keeping the paddles on the ball, until
//    the ball steps every 4 ms (200 hits); then N seconds of frames are run 16 ms of the clock at a
//    time under a trace, and the renderer's main thread's top-level tasks are summed per frame:
//    median and 99th percentile, beside the same frames on the idle title screen (the harness's
//    own share);
//  - the web timer's tick error, when the probe keeps the ticks' times (`tickTimes`): the ball's
//    ticks at 15 ms on the page's real clock, each against t0 + n * 15 (median, p99, last after 10 s).
// Run it through bench/web/run (which builds and serves the page).
//     bench/web/run [--seconds N] [SCALE...]

const h = require('../../tests/web/browser/lib/harness');
const g = require('../../tests/web/browser/lib/game');

const args = process.argv.slice(2);
let seconds = 8;
const scales = [];
for (let i = 0; i < args.length; ++i) {
    if (args[i] === '--seconds')
        seconds = Number(args[++i]);
    else
        scales.push(Number(args[i]));
}
if (scales.length === 0)
    scales.push(1, 4);

const percentile = (values, p) => {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted.length ? sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))] : NaN;
};
const ms = (v) => `${v.toFixed(3)} ms`;

// Records the page's clock when the probe first counts a frame, checked every animation frame.
const FIRST_FRAME = () => {
    const watch = () => {
        const p = globalThis.zimbrotProbe;
        if (p && p.frames > 0)
            globalThis.zimbrotFirstFrame = performance.now();
        else
            requestAnimationFrame(watch);
    };
    requestAnimationFrame(watch);
};

async function firstFrame(browser) {
    const times = [];
    for (let i = 0; i < 5; ++i) {
        const run = await h.openPage(browser, { initScripts: [FIRST_FRAME] });
        await run.page.waitForFunction(() => globalThis.zimbrotFirstFrame !== undefined, null, { timeout: h.TIMEOUT });
        times.push(await run.page.evaluate(() => globalThis.zimbrotFirstFrame));
        await run.context.close();
    }
    console.log(`load to first frame: median ${ms(percentile(times, 50))}, max ${ms(Math.max(...times))} (5 loads)`);
}

// Follows the ball with the pointer on the held clock until it steps every 4 ms: the pointer is
// moved every 16 steps or so (the paddles reach 15 pixels before the ball and 50 after it, so they
// keep up), the time between moves following the ball's speed.
async function rallyToFull(page) {
    await page.clock.pauseAt(4000);
    await g.countdownToBall(page);
    let interval = 15;
    for (let i = 0; i < 20000; ++i) {
        const before = (await h.probe(page)).ticks;
        await page.clock.runFor(16 * interval);
        const { ball, hits } = await g.shown(page);
        if (ball)
            await g.move(page, Math.max(0, ball.left - 17), Math.max(0, ball.top - 17));
        const steps = (await h.probe(page)).ticks - before;
        interval = Math.max(4, Math.round((16 * interval) / Math.max(1, steps)));
        if (process.env.ZIMBROT_BENCH_TRACE && i % 50 === 0)
            console.log(`rally: ${hits} hits, a step every ${interval} ms`);
        if (hits !== null && hits >= 200)
            return true;
        if (hits === 0 && i > 20)
            throw new Error('the ball was lost on the way to full speed');
    }
    return false;
}

// The renderer's main thread's busy time between the page's frame marks in a trace: the top-level
// tasks of the page's renderer summed from one mark to the next.
function busyPerFrame(trace) {
    const events = JSON.parse(trace.toString()).traceEvents || [];
    const names = new Map();
    for (const e of events)
        if (e.ph === 'M' && e.name === 'thread_name')
            names.set(`${e.pid}:${e.tid}`, e.args.name);
    const onMain = (e) => names.get(`${e.pid}:${e.tid}`) === 'CrRendererMain';
    const marks = events.filter((e) => e.name === 'TimeStamp' && onMain(e) &&
        JSON.stringify(e.args || {}).includes('zimbrot-frame'));
    if (marks.length < 2)
        return [];
    const pid = marks[0].pid;
    const times = marks.map((e) => e.ts).sort((a, b) => a - b);
    const tasks = events.filter((e) => e.ph === 'X' && e.name === 'RunTask' && e.pid === pid && onMain(e));
    const busy = new Array(times.length - 1).fill(0);
    for (const e of tasks) {
        let i = 0;
        while (i < times.length - 1 && times[i + 1] <= e.ts)
            ++i;
        if (e.ts >= times[0] && i < busy.length)
            busy[i] += e.dur;
    }
    return busy.map((us) => us / 1000);
}

// `count` frames on the held clock, each 16 ms of the page's clock run at once and marked in the
// trace, the pointer following the ball every eight frames: the main thread's busy time per frame.
async function traceFrames(browser, run, count) {
    await browser.startTracing(run.page, { categories: ['toplevel', 'devtools.timeline', 'disabled-by-default-devtools.timeline'] });
    for (let i = 0; i < count; ++i) {
        await run.page.evaluate(() => console.timeStamp('zimbrot-frame'));
        await run.page.clock.runFor(16);
        if (i % 8 === 7) {
            const { ball } = await g.shown(run.page);
            if (ball)
                await g.move(run.page, Math.max(0, ball.left - 17), Math.max(0, ball.top - 17));
        }
    }
    await run.page.evaluate(() => console.timeStamp('zimbrot-frame'));
    return busyPerFrame(await browser.stopTracing());
}

// At 4 ms a step, on the held clock: each frame holds four steps and the frame's drawing. What
// is measured includes Playwright's clock firing the page's timers and the mark itself, so the
// same frames are first measured on the title screen before any game, where the page has
// nothing to do in a frame: that is the harness's own share.
async function framesAt4ms(browser, scale) {
    const count = Math.max(60, Math.round(seconds * 60));
    const idle = await h.openPage(browser, { scale, clock: true });
    await h.waitForProbe(idle.page);
    await idle.page.clock.pauseAt(4000);
    const baseline = await traceFrames(browser, idle, count);
    await idle.context.close();

    const run = await h.openPage(browser, { scale, clock: true });
    await h.waitForProbe(run.page);
    if (!(await rallyToFull(run.page))) {
        console.log(`scale ${scale}: the ball did not reach 4 ms a step`);
        return;
    }
    const before = await h.probe(run.page);
    const frames = await traceFrames(browser, run, count);
    const after = await h.probe(run.page);
    const base = percentile(baseline, 50);
    console.log(`scale ${scale}: main thread per frame at 4 ms a step: median ${ms(percentile(frames, 50))}, ` +
        `p99 ${ms(percentile(frames, 99))} (${frames.length} frames of 16 ms; ${after.frames - before.frames} drawn, ` +
        `${after.ticks - before.ticks} ticks); the same frames on the idle title screen: median ${ms(base)}, ` +
        `so the page's own work: median ${ms(percentile(frames, 50) - base)}`);
    if (run.problems.length)
        console.log(`scale ${scale}: the page reported: ${run.problems.join('; ')}`);
    await run.context.close();
}

async function tickError(browser) {
    const run = await h.openPage(browser);
    await h.waitForProbe(run.page);
    if (!(await run.page.evaluate(() => Array.isArray(globalThis.zimbrotProbe.tickTimes)))) {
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
    const times = await run.page.evaluate(() => globalThis.zimbrotProbe.tickTimes.map((t) => (typeof t === 'number' ? t : t.fired)));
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
    console.log(`tick error (15 ms ticks on the real clock, against t0 + n * 15): median ${ms(percentile(abs, 50))}, ` +
        `p99 ${ms(percentile(abs, 99))}, drift after ${series.length ? (series[series.length - 1].n * 15) / 1000 : 0} s ` +
        `${ms(errors.length ? errors[errors.length - 1] : NaN)} (${series.length} ticks)`);
    await run.context.close();
}

(async () => {
    const browser = await h.launch();
    try {
        await firstFrame(browser);
        for (const scale of scales)
            await framesAt4ms(browser, scale);
        await tickError(browser);
    } finally {
        await browser.close();
    }
})().catch((e) => {
    console.error(e);
    process.exit(1);
});
