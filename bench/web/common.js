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

module.exports = {
  percentile,
  FIRST_FRAME
};
