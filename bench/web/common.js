'use strict';
// What the page's measuring programs share.

// The value below which p percent of `values` lie (NaN for none).
function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))] : NaN;
}

// An init script: records the page's clock when the probe first counts a frame, checked every
// animation frame, as globalThis.zimbrotFirstFrame.
const FIRST_FRAME = () => {
  const watch = () => {
    const p = globalThis.zimbrot?.probe?.page;
    if (p && p.frames > 0)
      globalThis.zimbrotFirstFrame = performance.now();
    else
      requestAnimationFrame(watch);
  };
  requestAnimationFrame(watch);
};

// The renderer's main-thread events of a trace between the time stamps `from` and `to`
// (console.timeStamp), complete events only, in order (a task before what it holds); null when a
// stamp is missing.
function mainThreadBetween(trace, from, to) {
  const events = JSON.parse(trace.toString()).traceEvents || [];
  const names = new Map();
  for (const e of events)
    if (e.ph === 'M' && e.name === 'thread_name') names.set(`${e.pid}:${e.tid}`, e.args.name);
  const main = events.filter((e) => names.get(`${e.pid}:${e.tid}`) === 'CrRendererMain');
  const mark = (label) => main.find((e) => e.name === 'TimeStamp' && JSON.stringify(e.args || {}).includes(label));
  const begin = mark(from), end = mark(to);
  if (!begin || !end) return null;
  const window = main.filter((e) => e.pid === begin.pid && e.ph === 'X' && e.ts >= begin.ts && e.ts + e.dur <= end.ts);
  window.sort((a, b) => a.ts - b.ts || b.dur - a.dur);
  return { begin, end, events: window };
}

module.exports = {
  percentile,
  FIRST_FRAME,
  mainThreadBetween,
};
