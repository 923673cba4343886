'use strict';
// The page's fit on the browser tests' screens: the scale k it takes and the canvas's share of
// the screen's width. Run through tests/web/browser/run bench/web/fit.js (ZIMBROT_WEB_PAGE=dir
// measures another build of the page).

const h = require('../../tests/web/browser/lib/harness');
const { SCREENS, openOn, fitOf } = require('../../tests/web/browser/lib/screens');

(async () => {
  const browser = await h.launch();
  try {
    for (const screen of SCREENS) {
      const run = await openOn(browser, screen);
      const fit = await fitOf(run.game);
      console.log(
        `${screen.name} (${screen.width} x ${screen.height} at ${screen.ratio}): k ${fit.scale}, ` +
        `store ${fit.store.join(' x ')}, ${(fit.device[2] / fit.ratio).toFixed(1)} CSS pixels wide, ` +
        `${(100 * fit.widthShare).toFixed(1)} % of the width`);
      await run.context.close();
    }
  } finally {
    await browser.close();
  }
})();
