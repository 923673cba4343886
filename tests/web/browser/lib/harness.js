'use strict';
// What the browser tests and the page's measurements share: Chromium as the system has it, a page
// whose console and exceptions are watched, the canvas read back, the page's probe and PNG files.

const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const { chromium } = require('playwright-core');

const URL = process.env.ZIMBROT_PAGE_URL || 'http://127.0.0.1:8000/';
const ROOT = process.env.ZIMBROT_ROOT || path.resolve(__dirname, '../../../..');
const WIDTH = 201;
const HEIGHT = 248;
// Long enough for a loaded machine; a wait that passes returns at once.
const TIMEOUT = 30000;

const BROWSER = {
  executablePath: process.env.ZIMBROT_CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: [
    '--no-sandbox',
    '--disable-gpu',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--no-first-run',
    // Sound starts on the first press, as a player's would; headless Chromium has no device.
    '--autoplay-policy=user-gesture-required',
  ],
};

// `args`: Chromium's switches beyond the usual ones.
async function launch(args = []) {
  return chromium.launch({...BROWSER, args: [...BROWSER.args, ...args] });
}

// A browser with a profile of its own in `dir`, as a player's: what an off-the-record context
// refuses (installing the page) it allows. Gives its one context.
async function launchProfile(dir, options = {}) {
  return chromium.launchPersistentContext(dir, {...BROWSER, viewport: { width: 480, height: 400 }, ...options });
}

// Every console error or warning, uncaught exception, failed request and HTTP error of `page`,
// as they come.
function watch(page) {
  const problems = [];
  page.on('console', (message) => {
    if (message.type() === 'error' || message.type() === 'warning')
      problems.push(`console ${message.type()}: ${message.text()}`);
  });
  page.on('pageerror', (error) => problems.push(`uncaught: ${error.message}`));
  page.on('requestfailed', (request) => problems.push(`request failed: ${request.url()}`));
  page.on('response', (response) => {
    if (response.status() >= 400) problems.push(`HTTP ${response.status()}: ${response.url()}`);
  });
  return problems;
}

// A fresh context (its own storage) and page. `problems` collects every console error or
// warning and every uncaught exception; a test that expects none checks it is empty.
async function openPage(browser, options = {}) {
  const context = await browser.newContext({
    viewport: { width: 480, height: 400 },
    deviceScaleFactor: options.scale || 1,
    hasTouch: !!options.touch,
    ...(options.context || {}),
  });
  for (const script of options.initScripts || []) await context.addInitScript(script);
  const page = await context.newPage();
  const problems = watch(page);
  if (options.clock) await page.clock.install({ time: 0 });
  if (options.beforeLoad) await options.beforeLoad(page);
  if (options.load !== false) await page.goto(URL);
  return { context, page, problems };
}

// Waits for the probe to count `frames` drawn frames. (The page's policy forbids evaluating
// strings: conditions are functions.)
async function waitForProbe(page, frames = 1, timeout = TIMEOUT) {
  await page.waitForFunction(
    (n) => !!globalThis.zimbrot?.probe?.page && globalThis.zimbrot.probe.page.frames >= n, frames, {
      timeout,
      polling: 'raf',
    });
}

async function probe(page) {
  return page.evaluate(() => {
    const p = globalThis.zimbrot?.probe?.page;
    if (!p) return null;
    const out = {};
    for (const key of Object.keys(p))
      if (typeof p[key] !== 'function') out[key] = p[key];
    for (const key of ['frames', 'ticks', 'scale', 'exitCode']) out[key] = p[key];
    return out;
  });
}

async function drawList(page) {
  return page.evaluate(() => globalThis.zimbrot.probe.page.drawList());
}

// The canvas's backing store, as width, height and RGBA bytes; with `game`, one pixel of each
// block of the scale: the picture in game pixels.
async function readCanvas(page, game = false) {
  const got = await page.evaluate((oneBlock) => {
    // Read through a copy kept for reading, so that the page's own canvas is never read back
    // (Chromium warns on the console about a canvas read back often).
    const canvas = document.getElementById('zimbrot');
    const copy = (globalThis.zimbrotTestCopy = globalThis.zimbrotTestCopy || document.createElement('canvas'));
    copy.width = canvas.width;
    copy.height = canvas.height;
    const context = copy.getContext('2d', { willReadFrequently: true });
    context.drawImage(canvas, 0, 0);
    let width = canvas.width, height = canvas.height;
    const scale = Math.round(canvas.width / 201);
    let data;
    if (oneBlock && scale > 1) {
      // Only the rows it takes a pixel from: a whole store at a large scale is megabytes, and an
      // engine without a GPU is slow to give them.
      data = new Uint8ClampedArray(201 * 248 * 4);
      for (let y = 0; y < 248; ++y) {
        const row = context.getImageData(0, y * scale, width, 1).data;
        for (let x = 0; x < 201; ++x) data.set(row.subarray(x * scale * 4, x * scale * 4 + 4), (y * 201 + x) * 4);
      }
      width = 201;
      height = 248;
    } else {
      data = context.getImageData(0, 0, width, height).data;
    }
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    return { width, height, data: btoa(text) };
  }, game);
  return new Image(got.width, got.height, Buffer.from(got.data, 'base64'));
}

const readGame = (page) => readCanvas(page, true);

class Image {
  constructor(width, height, rgba) {
    this.width = width;
    this.height = height;
    this.rgba = rgba;
  }
  // 0xRRGGBB
  at(x, y) {
    const i = (y * this.width + x) * 4;
    return (this.rgba[i] << 16) | (this.rgba[i + 1] << 8) | this.rgba[i + 2];
  }
  count(box, test) {
    let n = 0;
    for (let y = box[1]; y < Math.min(box[3], this.height); ++y)
      for (let x = box[0]; x < Math.min(box[2], this.width); ++x) n += test(this.at(x, y)) ? 1 : 0;
    return n;
  }
  region(box) {
    const out = [];
    for (let y = box[1]; y < box[3]; ++y)
      for (let x = box[0]; x < box[2]; ++x) out.push(this.at(x, y));
    return out;
  }
  writePng(file) {
    fs.writeFileSync(file, encodePng(this));
  }
}

const channels = (p) => [(p >> 16) & 255, (p >> 8) & 255, p & 255];
const lit = (p) => Math.max(...channels(p)) > 0x40;
const light = (p) => Math.min(...channels(p)) > 0xc0;
const inside = (x, y, boxes) => boxes.some((b) => x >= b[0] && x < b[2] && y >= b[1] && y < b[3]);

// An 8-bit RGB or RGBA PNG, not interlaced: what doc/ holds. `file`: its name, or its bytes.
function readPng(file) {
  const data = Buffer.isBuffer(file) ? file : fs.readFileSync(file);
  let pos = 8;
  let width = 0, height = 0, depth = 0, colour = 0, interlace = 0;
  const idat = [];
  while (pos < data.length) {
    const length = data.readUInt32BE(pos);
    const kind = data.toString('latin1', pos + 4, pos + 8);
    const body = data.subarray(pos + 8, pos + 8 + length);
    pos += 12 + length;
    if (kind === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      depth = body[8];
      colour = body[9];
      interlace = body[12];
    } else if (kind === 'IDAT') {
      idat.push(body);
    }
  }
  if (depth !== 8 || (colour !== 2 && colour !== 6) || interlace)
    throw new Error(`${file} is not an 8-bit RGB picture`);
  const step = colour === 2 ? 3 : 4;
  const stride = width * step;
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const rgba = Buffer.alloc(width * height * 4);
  let previous = Buffer.alloc(stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; ++i) {
      const a = i >= step ? line[i - step] : 0;
      const b = previous[i];
      const c = i >= step ? previous[i - step] : 0;
      let add = 0;
      if (filter === 1)
        add = a;
      else if (filter === 2)
        add = b;
      else if (filter === 3)
        add = (a + b) >> 1;
      else if (filter === 4) {
        const pa = Math.abs(b - c), pb = Math.abs(a - c), pc = Math.abs(a + b - 2 * c);
        add = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[i] = (line[i] + add) & 255;
    }
    for (let x = 0; x < width; ++x) {
      rgba[(y * width + x) * 4] = line[x * step];
      rgba[(y * width + x) * 4 + 1] = line[x * step + 1];
      rgba[(y * width + x) * 4 + 2] = line[x * step + 2];
      rgba[(y * width + x) * 4 + 3] = 255;
    }
    previous = line;
  }
  return new Image(width, height, rgba);
}

// Kept for a failing test's evidence (ZIMBROT_SCREENSHOTS=dir).
function encodePng(image) {
  const crcTable = [];
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    crcTable.push(c >>> 0);
  }
  const crc = (buffer) => {
    let c = 0xffffffff;
    for (const byte of buffer) c = crcTable[(c ^ byte) & 255] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (kind, body) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(body.length, 0);
    head.write(kind, 4, 'latin1');
    const tail = Buffer.alloc(4);
    tail.writeUInt32BE(crc(Buffer.concat([head.subarray(4), body])), 0);
    return Buffer.concat([head, body, tail]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(image.width, 0);
  header.writeUInt32BE(image.height, 4);
  header[8] = 8;
  header[9] = 2;
  const rows = [];
  for (let y = 0; y < image.height; ++y) {
    const row = Buffer.alloc(1 + image.width * 3);
    for (let x = 0; x < image.width; ++x) {
      const p = image.at(x, y);
      row[1 + x * 3] = p >> 16;
      row[2 + x * 3] = (p >> 8) & 255;
      row[3 + x * 3] = p & 255;
    }
    rows.push(row);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(Buffer.concat(rows))),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

function keep(image, name) {
  const dir = process.env.ZIMBROT_SCREENSHOTS;
  if (dir) {
    fs.mkdirSync(dir, { recursive: true });
    image.writePng(path.join(dir, name));
  }
}

// Polls `read` until `done` holds of what it gives; returns the last reading either way, so
// that a failing assertion can show it.
async function waitUntil(read, done, timeout = TIMEOUT) {
  const end = Date.now() + timeout;
  let value = await read();
  while (!done(value) && Date.now() < end) {
    await new Promise((resolve) => setImmediate(resolve));
    value = await read();
  }
  return value;
}

module.exports = {
  URL,
  ROOT,
  WIDTH,
  HEIGHT,
  TIMEOUT,
  launch,
  launchProfile,
  openPage,
  watch,
  waitForProbe,
  probe,
  drawList,
  readCanvas,
  readGame,
  readPng,
  keep,
  waitUntil,
  Image,
  lit,
  light,
  inside,
};
