'use strict';
// WebKitGTK's MiniBrowser, through WebKitWebDriver (plain WebDriver over HTTP, with Node's fetch) on an
// Xvfb of its own: the engine adapter's verbs (lib/engines.js).

const childProcess = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const h = require('./harness');
const { waitFor, startPulse } = require('./drivers');
const { windowOf } = require('./screens');

// A free port on the loopback for the driver, which takes its port from its command line.
function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject).listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Starts Xvfb on a display it chooses itself; gives the process and the display's name.
async function startXvfb(width, height) {
  const xvfb = childProcess.spawn(
    'Xvfb', ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
  let errors = '';
  xvfb.stderr.on('data', (d) => (errors += d));
  const display = await new Promise((resolve, reject) => {
    let out = '';
    xvfb.stdio[3].on('data', (d) => {
      out += d;
      if (out.includes('\n')) resolve(`:${out.trim()}`);
    });
    xvfb.once('exit', (code) => reject(new Error(`Xvfb ended (${code}) before it gave a display: ${errors}`)));
    xvfb.once('error', reject);
  });
  return { xvfb, display };
}

function miniBrowser() {
  const candidates = ['/usr/lib/x86_64-linux-gnu', '/usr/lib/aarch64-linux-gnu', '/usr/lib'].map(
    (dir) => `${dir}/webkit2gtk-4.1/MiniBrowser`);
  return process.env.ZIMBROT_MINIBROWSER || candidates.find((file) => fs.existsSync(file)) || candidates[0];
}

class WebKitTab {
  constructor(engine, handle, screen) {
    this.engine = engine;
    this.handle = handle;
    this.screen = screen;
    // The game's frame (a WebDriver element of the host's page), once the tab has gone into it,
    // and the frame's place in the viewport.
    this.frame = null;
    this.origin = [0, 0];
  }
  // Makes this tab's window the session's current one, and in it the game's frame (`inGame`, once
  // the tab has one) or the top document: a script runs in the game's, the pointer and the
  // screenshot are the viewport's.
  async use(inGame = false) {
    if (this.engine.current !== this.handle) {
      await this.engine.call('POST', '/window', { handle: this.handle });
      this.engine.current = this.handle;
      this.engine.inFrame = false;
    }
    const frame = inGame ? this.frame : null;
    if (!!frame !== this.engine.inFrame) {
      await this.engine.call('POST', '/frame', { id: frame });
      this.engine.inFrame = !!frame;
    }
  }
  // From here on `evaluate` runs in the game's page, the first frame of the host's page.
  async intoFrame() {
    this.frame = null;
    await this.use();
    const [frame, left, top] = await this.engine.call('POST', '/execute/sync', {
      script: 'const f = document.querySelector("iframe"); const r = f.getBoundingClientRect();' +
        'return [f, r.left + f.clientLeft, r.top + f.clientTop];',
      args: [],
    });
    this.frame = frame;
    this.origin = [left, top];
  }
  // A load leaves the session in the top document, and a frame's element with the old one.
  async goto(url) {
    await this.use();
    await this.engine.call('POST', '/url', { url });
    if (this.frame) await this.intoFrame();
  }
  async reload() {
    await this.use();
    await this.engine.call('POST', '/refresh', {});
    if (this.frame) await this.intoFrame();
  }
  async front() {
    await this.use();
  }
  // As Puppeteer's evaluate: `fn` runs in the page with `arg`; a promise it returns is awaited.
  async evaluate(fn, arg) {
    await this.use(true);
    const script = 'const done = arguments[1];' +
      `Promise.resolve().then(() => (${fn.toString()})(arguments[0])).then(` +
      '(value) => done({ value }), (error) => done({ error: String(error && error.stack || error) }));';
    const got = await this.engine.call('POST', '/execute/async', { script, args: [arg === undefined ? null : arg] });
    if (got && got.error) throw new Error(`in the page: ${got.error}`);
    return got ? got.value : undefined;
  }
  async pointer(kind, x, y) {
    await this.use();
    const actions = [{ type: 'pointerMove', x: Math.round(x), y: Math.round(y), origin: 'viewport', duration: 0 }];
    if (kind === 'down')
      actions.push({ type: 'pointerDown', button: 0 });
    else if (kind === 'up')
      actions.push({ type: 'pointerUp', button: 0 });
    await this.engine.call(
      'POST', '/actions',
      { actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions }] });
  }
  async screenshot() {
    await this.use();
    return h.readPng(Buffer.from(await this.engine.call('GET', '/screenshot'), 'base64'));
  }
  async newTab(screen = this.screen) {
    const { handle } = await this.engine.call('POST', '/window/new', { type: 'window' });
    const tab = new WebKitTab(this.engine, handle, screen);
    await tab.use();
    await this.engine.fitWindow(screen);
    return tab;
  }
  async close() {
    const handles = await this.engine.call('GET', '/window/handles');
    if (handles.length < 2 || !handles.includes(this.handle)) return;
    await this.use();
    await this.engine.call('DELETE', '/window');
    this.engine.current = null;
  }
}

// The ratio the MiniBrowser runs at: the display's, GTK's whole-number scale.
const WEBKIT_RATIO = 2;

class WebKit {
  constructor() {
    this.id = 'webkit';
    this.name = 'WebKitGTK';
    this.ratio = WEBKIT_RATIO;
    this.noTouch = 'its driver sends touch actions as a mouse';
  }
  async launch() {
    // Large enough for a tablet's window at the ratio, in device pixels.
    const { xvfb, display } = await startXvfb(2800, 2800);
    this.xvfb = xvfb;
    const port = await freePort();
    this.pulse = await startPulse();
    this.driver = childProcess.spawn(
      process.env.ZIMBROT_WEBKIT_DRIVER || 'WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
        env: {
          ...process.env,
          ...this.pulse.env,
          DISPLAY: display,
          GDK_SCALE: String(WEBKIT_RATIO),
          GDK_BACKEND: 'x11',
          NO_AT_BRIDGE: '1',
          WAYLAND_DISPLAY: ''
        },
        stdio: ['ignore', 'ignore', 'pipe'],
      });
    this.driverErrors = '';
    this.driver.stderr.on('data', (d) => (this.driverErrors = (this.driverErrors + d).slice(-4000)));
    this.base = `http://127.0.0.1:${port}`;
    const ready = await waitFor(() => fetch(`${this.base}/status`).then((r) => r.ok, () => false), (ok) => ok);
    if (!ready) throw new Error(`WebKitWebDriver did not answer on port ${port}: ${this.driverErrors}`);
    const session = await this.request('POST', '/session', {
      capabilities: {
        alwaysMatch: {
          'webkitgtk:browserOptions': { binary: miniBrowser(), args: ['--automation'] },
        }
      }
    });
    this.session = session.sessionId;
    this.version = `${session.capabilities.browserName} ${session.capabilities.browserVersion}`;
    this.current = await this.call('GET', '/window');
    this.inFrame = false;
    this.first = this.current;
    this.chrome = null;
  }
  async request(method, path, body) {
    const response = await fetch(this.base + path, {
      method,
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(4 * h.TIMEOUT),
    });
    const got = await response.json();
    if (!response.ok)
      throw new Error(
        `WebDriver ${method} ${path}: ${got.value ? `${got.value.error}: ${got.value.message}` : response.status}`);
    return got.value;
  }
  call(method, path, body) {
    return this.request(method, `/session/${this.session}${path}`, body);
  }
  // Only the ratio the display has; any viewport that fits the display.
  emulates(screen) {
    if (screen.ratio !== WEBKIT_RATIO) return `the ratio is the display's (${WEBKIT_RATIO}), not emulated`;
    if (screen.touch) return this.noTouch;
    return null;
  }
  // Sizes the current window so that its viewport is the screen's: the window's own bars are
  // measured once.
  async fitWindow(screen) {
    const { width, height } = windowOf(screen);
    const inner = async () => {
      const got = await this.request(
        'POST', `/session/${this.session}/execute/sync`,
        { script: 'return [window.innerWidth, window.innerHeight];', args: [] });
      return got;
    };
    if (!this.chrome) {
      await this.call('POST', '/window/rect', { width, height });
      const [w, hgt] = await inner();
      this.chrome = [width - w, height - hgt];
    }
    await this.call(
      'POST', '/window/rect', { x: 0, y: 0, width: width + this.chrome[0], height: height + this.chrome[1] });
  }
  // The session's first window, emptied of what the last row left, at `screen`. Each row serves
  // the page from an origin of its own, so that its storage and worker are its own too.
  async open(screen, url) {
    const handles = await this.call('GET', '/window/handles');
    for (const handle of handles.filter((x) => x !== this.first)) {
      await this.call('POST', '/window', { handle });
      await this.call('DELETE', '/window');
    }
    await this.call('POST', '/window', { handle: this.first });
    this.current = this.first;
    this.inFrame = false;
    await this.call('POST', '/url', { url: 'about:blank' });
    await this.fitWindow(screen);
    const tab = new WebKitTab(this, this.first, screen);
    tab.closeAll = async () => {};
    await tab.goto(url);
    return tab;
  }
  async close() {
    if (this.session) await this.request('DELETE', `/session/${this.session}`).catch(() => {});
    for (const p of [this.driver, this.xvfb])
      if (p && p.exitCode === null) {
        p.kill();
        await new Promise((resolve) => p.once('exit', resolve));
      }
    if (this.pulse) await this.pulse.stop();
  }
}

module.exports = { WebKit };
