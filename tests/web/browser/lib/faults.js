'use strict';
// The page served as a faulty host or network serves it: a server of the caller's own on
// 127.0.0.1 that serves the built page's folder, with given files held unanswered until released,
// answered 404 or sent under another type, and counting the requests for each file.

const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');

// The page's folder: the one tests/web/browser/run serves.
const PAGE = process.env.ZIMBROT_PAGE_DIR ||
  path.join(process.env.ZIMBROT_ROOT || path.resolve(__dirname, '../../../..'), 'build', 'web', 'page');

// As Python's http.server types them.
const TYPES = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.wasm': 'application/wasm',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
  '.woff2': 'font/woff2',
  '.png': 'image/png',
};

// faults: { held: [file], missing: [file], types: { file: type } }, files by their names in the
// page's folder ('fonts/zimbrot-gothic-w5.woff2').
async function serve(faults = {}) {
  const held = new Map((faults.held || []).map((file) => [file, []]));
  const missing = new Set(faults.missing || []);
  const types = faults.types || {};
  const requests = new Map();
  const answer = (file, response) => {
    const full = path.join(PAGE, file);
    if (missing.has(file) || !full.startsWith(PAGE + path.sep) || !fs.existsSync(full) || !fs.statSync(full).isFile()) {
      response.writeHead(404, { 'Content-Type': 'text/plain' });
      response.end('not found');
      return;
    }
    const body = fs.readFileSync(full);
    response.writeHead(200, {
      'Content-Type': types[file] || TYPES[path.extname(file)] || 'application/octet-stream',
      'Content-Length': body.length,
    });
    response.end(body);
  };
  const server = http.createServer((request, response) => {
    let file = decodeURIComponent(new URL(request.url, 'http://host').pathname).replace(/^\/+/, '');
    if (file === '') file = 'index.html';
    // The page's own requests: the service worker's keeping of the files comes on its own.
    if (!/\/zimbrot-worker\.js$/.test(request.headers.referer || '')) requests.set(file, (requests.get(file) || 0) + 1);
    const waiting = held.get(file);
    if (waiting)
      waiting.push(response);
    else
      answer(file, response);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    // How often the page asked for each file.
    requests: (file) => requests.get(file) || 0,
    // Answers the requests held for `file`, and those that come later, at once.
    release(file) {
      const waiting = held.get(file) || [];
      held.delete(file);
      for (const response of waiting) answer(file, response);
    },
    close() {
      server.closeAllConnections();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}

// A slow network, as DevTools emulates it: `kbits` each way and `latency` ms for each request.
async function throttle(page, kbits, latency) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Network.enable');
  await cdp.send('Network.emulateNetworkConditions', {
    offline: false,
    latency,
    downloadThroughput: (kbits * 1000) / 8,
    uploadThroughput: (kbits * 1000) / 8,
  });
  return cdp;
}

module.exports = {
  PAGE,
  TYPES,
  serve,
  throttle
};
