'use strict';
// The screens the page is tried on, and opening it on one: straight in the window, or in an
// iframe of a host page on another origin (a server of its own, on another port).

const assert = require('node:assert/strict');
const http = require('node:http');
const h = require('./harness');

// `k` is the scale the page must take there: the largest whole number of device pixels per game
// pixel that fits the box.
const SCREENS = [
  { name: 'a phone', width: 390, height: 844, ratio: 3, touch: true, k: 5 },
  { name: 'a tablet', width: 820, height: 1180, ratio: 2, k: 8 },
  { name: 'a laptop at 1.5', width: 1280, height: 720, ratio: 1.5, k: 4 },
  { name: 'a phone at 2.625', width: 412, height: 915, ratio: 2.625, touch: true, k: 5 },
  { name: 'a 4K monitor', width: 3840, height: 2160, ratio: 1, k: 8 },
  { name: 'a portal\'s 800 x 600 frame', width: 800, height: 600, ratio: 1, frame: true, k: 2 },
  { name: 'a 320 x 400 sidebar frame', width: 320, height: 400, ratio: 1, frame: true, k: 1 },
];

// The host's page on another origin, with the game's page in a frame of the screen's size.
function hostPage(screen, pageUrl, allow) {
  return '<!DOCTYPE html><html><head><style>body{margin:0;background:#fff}iframe{border:0;display:block}</style></head>' +
    `<body><iframe src="${pageUrl}" width="${screen.width}" height="${screen.height}"` +
    (allow ? ' allow="fullscreen"' : '') + '></iframe></body></html>';
}

// The host's server: a real one on the loopback, since Chromium refuses a page that came from no
// address (a routed response) a frame from the loopback. Unreferenced: it ends with the tests.
let hostServer = null;
async function hostAddress(body) {
  if (!hostServer) {
    hostServer = http.createServer((request, response) => {
      response.writeHead(200, { 'Content-Type': 'text/html' });
      response.end(hostServer.body);
    });
    await new Promise((resolve) => hostServer.listen(0, '127.0.0.1', resolve));
    hostServer.unref();
  }
  hostServer.body = body;
  return `http://127.0.0.1:${hostServer.address().port}/host.html`;
}

// The address of a host's page holding the game's page (at `pageUrl`) in a frame of `screen`'s size.
async function hostFor(screen, pageUrl, allowFullScreen = true) {
  return hostAddress(hostPage(screen, pageUrl, allowFullScreen));
}

// The viewport a screen is opened in: its own, or for a frame the host's, with room around it.
function windowOf(screen) {
  return screen.frame ? { width: screen.width + 100, height: screen.height + 100 } :
                        { width: screen.width, height: screen.height };
}

// Opens the page on `screen`; `run.game` is where the page's own document is (the frame, or the
// page itself). `query` is added to the page's address.
async function openOn(browser, screen, query = '', allowFullScreen = true) {
  const pageUrl = h.URL + query;
  const options = {
    scale: screen.ratio,
    touch: !!screen.touch,
    context: { viewport: windowOf(screen), isMobile: !screen.frame && !!screen.touch },
    load: false,
  };
  const run = await h.openPage(browser, options);
  if (screen.frame) {
    await run.page.goto(await hostFor(screen, pageUrl, allowFullScreen));
    const handle = await run.page.waitForSelector('iframe');
    run.game = await handle.contentFrame();
  } else {
    await run.page.goto(pageUrl);
    run.game = run.page;
  }
  await h.waitForProbe(run.game);
  return run;
}

// What the page shows of its fit: the scale, the canvas's store and place in device pixels, the
// box it had (the layout viewport in device pixels), the scroll and the controls' place.
async function fitOf(game) {
  return game.evaluate(() => {
    const canvas = document.getElementById('zimbrot');
    const r = canvas.getBoundingClientRect();
    const ratio = window.devicePixelRatio;
    const root = document.documentElement;
    const controls = document.getElementById('zimbrot-controls');
    // A page from before the controls has none: measured all the same.
    const c = controls ? controls.getBoundingClientRect() : null;
    return {
      scale: globalThis.zimbrot.probe.page.scale,
      ratio,
      store: [canvas.width, canvas.height],
      device: [r.left * ratio, r.top * ratio, r.width * ratio, r.height * ratio],
      box: [Math.floor(root.clientWidth * ratio + 1e-3), Math.floor(root.clientHeight * ratio + 1e-3)],
      widthShare: r.width / root.clientWidth,
      scrolled:
        [window.scrollX, window.scrollY, root.scrollWidth - root.clientWidth, root.scrollHeight - root.clientHeight],
      controls: !controls || controls.hidden ? null : [c.left, c.top, c.right, c.bottom],
      canvas: [r.left, r.top, r.right, r.bottom],
      viewport: [root.clientWidth, root.clientHeight],
      fullScreen:
        !!document.getElementById('zimbrot-fullscreen') && !document.getElementById('zimbrot-fullscreen').hidden,
    };
  });
}

// The fit's rule, asserted of what the page says of it (fitOf's `store` and `device`) in a box
// of w x hgt device pixels: the largest whole scale that fits, a backing store of one device
// pixel per pixel, centred.
function assertFits(fit, k, w, hgt) {
  assert.ok(201 * k <= w && 248 * k <= hgt, `201k x 248k fits ${w} x ${hgt}`);
  assert.ok(201 * (k + 1) > w || 248 * (k + 1) > hgt, `no larger whole scale fits ${w} x ${hgt}`);
  assert.deepEqual(fit.store, [201 * k, 248 * k], 'the backing store');
  assert.ok(
    Math.abs(fit.device[2] - 201 * k) < 0.1 && Math.abs(fit.device[3] - 248 * k) < 0.1,
    `one device pixel per pixel of the store (${fit.device})`);
  assert.ok(
    Math.abs(fit.device[0] - (w - 201 * k) / 2) <= 1 && Math.abs(fit.device[1] - (hgt - 248 * k) / 2) <= 1,
    `centred (${fit.device})`);
}

module.exports = {
  SCREENS,
  hostFor,
  windowOf,
  openOn,
  fitOf,
  assertFits,
};
