'use strict';
// The README's picture of the page: the title screen with its prompt shown, in headless Chromium
// at a device scale of 2 in a 300 x 300 view. scripts/screenshots runs it through
// tests/web/browser/run, which builds and serves the page:
//     tests/web/browser/run scripts/screenshot-page.js OUT.png

const h = require('../tests/web/browser/lib/harness');
const g = require('../tests/web/browser/lib/game');

const SCALE = 2;

async function main(out) {
    const browser = await h.launch();
    try {
        const { page, problems } = await h.openPage(browser, { scale: SCALE, context: { viewport: { width: 300, height: 300 } } });
        await h.waitForProbe(page);
        await h.waitUntil(() => h.readGame(page), (image) => g.titleShown(image));
        // The prompt blinks every half second, and a picture can take longer than that on a busy
        // machine: the picture itself must show it.
        const box = await g.canvasBox(page);
        const prompt = g.TITLE_TEXTS[2].map((v, i) => SCALE * (v + (i % 2 ? box.y : box.x)));
        for (let attempt = 0; attempt < 20; ++attempt) {
            await page.screenshot({ path: out });
            if (h.readPng(out).count(prompt, h.light) > 50 * SCALE * SCALE) {
                if (problems.length)
                    throw new Error(`the page reported: ${problems.join('; ')}`);
                return;
            }
        }
        throw new Error('no picture showed the title screen with its prompt');
    } finally {
        await browser.close();
    }
}

if (process.argv.length !== 3) {
    console.error('usage: tests/web/browser/run scripts/screenshot-page.js OUT.png');
    process.exit(2);
}
main(process.argv[2]).then(
    () => console.log(`screenshots: ${process.argv[2]}`),
    (error) => {
        console.error(`screenshots: ${error.message}`);
        process.exit(1);
    });
