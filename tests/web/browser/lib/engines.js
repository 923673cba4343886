'use strict';
// The page in the two engines beside Chromium, behind one set of verbs so that the same rows run
// in each: Firefox ESR driven by Puppeteer over WebDriver BiDi, and WebKitGTK's MiniBrowser driven
// by WebKitWebDriver (plain WebDriver over HTTP) on an Xvfb of the test's own. A tab opens the
// page at a viewport and device ratio, evaluates functions in it, moves and presses the pointer,
// touches where the engine can, reads the screen in device pixels and opens a second tab.

const childProcess = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const h = require('./harness');

// Where the page keeps what the tests read, by part: one table, so that a renamed probe is mended
// here alone. Each is a path from globalThis.
const PROBES = {
    page: 'zimbrotProbe',
    audio: 'zimbrotAudioProbe',
    // The sound output itself (its context), for a test that suspends it.
    audioOutput: 'Module.zimbrotAudio',
};

// The fields `keys` of the probe `part`, copied out of the page (getters read there), or null
// before the page has made it. (The page's policy forbids compiling strings: no helper is passed.)
async function probe(tab, part, keys) {
    return tab.evaluate(([path, wanted]) => {
        const p = path.split('.').reduce((o, key) => (o == null ? undefined : o[key]), globalThis);
        return p ? Object.fromEntries(wanted.map((key) => [key, p[key]])) : null;
    }, [PROBES[part], keys]);
}

// The draw list last shown, as the page's probe describes it.
async function drawList(tab) {
    return tab.evaluate((path) => path.split('.').reduce((o, key) => o[key], globalThis).drawList(), PROBES.page);
}

// Suspends the page's sound output, as a call or a locked phone does; gives its state then.
async function suspendSound(tab) {
    return tab.evaluate(async (path) => {
        const output = path.split('.').reduce((o, key) => (o == null ? undefined : o[key]), globalThis);
        await output.context.suspend();
        return output.context.state;
    }, PROBES.audioOutput);
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Polls `read` until `done` holds, as harness.waitUntil does, a little apart: each reading here is
// a round trip through a driver.
async function waitFor(read, done, timeout = h.TIMEOUT) {
    const end = Date.now() + timeout;
    let value = await read();
    while (!done(value) && Date.now() < end) {
        await pause(50);
        value = await read();
    }
    return value;
}

// A sound device for an engine that has none on a machine without one: a PulseAudio server of the
// engine's own with one null sink. Gives the environment its clients need, and stop().
async function startPulse() {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zimbrot-pulse-'));
    fs.writeFileSync(path.join(dir, 'server.pa'), 'load-module module-null-sink sink_name=zimbrot rate=48000\n' +
        `load-module module-native-protocol-unix socket=${dir}/native auth-anonymous=1\nset-default-sink zimbrot\n`);
    fs.writeFileSync(path.join(dir, 'client.conf'), 'autospawn = no\n');
    fs.mkdirSync(path.join(dir, 'home'));
    const log = fs.openSync(path.join(dir, 'server.log'), 'w');
    const server = childProcess.spawn('pulseaudio', ['-n', '-F', `${dir}/server.pa`, '--daemonize=no',
        '--exit-idle-time=-1', '--use-pid-file=no', '--realtime=no', '--high-priority=no', '--log-target=stderr'], {
        cwd: dir,
        env: { ...process.env, HOME: `${dir}/home`, PULSE_RUNTIME_PATH: `${dir}/run`, PULSE_STATE_PATH: `${dir}/state`,
            PULSE_CLIENTCONFIG: `${dir}/client.conf` },
        stdio: ['ignore', log, log],
    });
    fs.closeSync(log);
    const up = await waitFor(() => fs.existsSync(`${dir}/native`) || server.exitCode !== null, (done) => done);
    if (!up || server.exitCode !== null)
        throw new Error(`pulseaudio did not start: ${fs.readFileSync(path.join(dir, 'server.log'), 'utf8')}`);
    return {
        env: { PULSE_SERVER: `unix:${dir}/native`, PULSE_CLIENTCONFIG: `${dir}/client.conf` },
        async stop() {
            if (server.exitCode === null) {
                server.kill();
                await new Promise((resolve) => server.once('exit', resolve));
            }
            fs.rmSync(dir, { recursive: true, force: true });
        },
    };
}

// ---- Firefox ESR, through Puppeteer over WebDriver BiDi.

class FirefoxTab {
    constructor(context, page, screen) {
        this.context = context;
        this.page = page;
        this.screen = screen;
    }
    async goto(url) {
        await this.page.goto(url, { waitUntil: 'load', timeout: h.TIMEOUT });
    }
    async reload() {
        await this.page.reload({ waitUntil: 'load', timeout: h.TIMEOUT });
    }
    // The tab in front: a tab behind is hidden, and a hidden page's game stands still.
    async front() {
        await this.page.bringToFront();
    }
    evaluate(fn, arg) {
        return this.page.evaluate(fn, arg);
    }
    // `kind`: 'move', 'down' or 'up', at (x, y) in CSS pixels of the viewport.
    async pointer(kind, x, y) {
        await this.page.mouse.move(x, y);
        if (kind === 'down')
            await this.page.mouse.down();
        else if (kind === 'up')
            await this.page.mouse.up();
    }
    // One finger: `kind` 'down' puts it at (x, y), 'move' moves it there, 'up' lifts it.
    async touch(kind, x, y) {
        if (kind === 'down')
            await this.page.touchscreen.touchStart(x, y);
        else if (kind === 'move')
            await this.page.touchscreen.touchMove(x, y);
        else
            await this.page.touchscreen.touchEnd();
    }
    // The viewport as the screen shows it, in device pixels.
    async screenshot() {
        return h.readPng(Buffer.from(await this.page.screenshot({ type: 'png' })));
    }
    // Another tab of the same browser and profile.
    async newTab(screen = this.screen) {
        const page = await this.context.newPage();
        await viewport(page, screen);
        return new FirefoxTab(this.context, page, screen);
    }
    async close() {
        await this.page.close().catch(() => {});
    }
}

async function viewport(page, screen) {
    await page.setViewport({ width: screen.width, height: screen.height, deviceScaleFactor: screen.ratio,
        hasTouch: !!screen.touch, isMobile: !!screen.touch });
}

class Firefox {
    constructor() {
        this.id = 'firefox';
        this.name = 'Firefox ESR';
        this.ratio = 1;
    }
    async launch() {
        const puppeteer = require('puppeteer-core');
        this.pulse = await startPulse();
        this.browser = await puppeteer.launch({
            env: { ...process.env, ...this.pulse.env },
            browser: 'firefox',
            protocol: 'webDriverBiDi',
            executablePath: process.env.ZIMBROT_FIREFOX || '/usr/bin/firefox-esr',
            headless: true,
            timeout: 2 * h.TIMEOUT,
            protocolTimeout: 4 * h.TIMEOUT,
            // Sound as a player's browser has it: started by a press, never by the page alone.
            extraPrefsFirefox: { 'media.autoplay.default': 1, 'media.autoplay.blocking_policy': 0 },
        });
        this.version = await this.browser.version();
    }
    // Any viewport at any ratio, touch included.
    emulates() {
        return null;
    }
    // A tab of a fresh profile (its own storage) at `screen`, the page at `url` loaded.
    async open(screen, url) {
        const context = await this.browser.createBrowserContext();
        const page = await context.newPage();
        await viewport(page, screen);
        const tab = new FirefoxTab(context, page, screen);
        tab.closeAll = () => context.close().catch(() => {});
        await tab.goto(url);
        return tab;
    }
    async close() {
        if (this.browser)
            await this.browser.close().catch(() => {});
        if (this.pulse)
            await this.pulse.stop();
    }
}

// ---- WebKitGTK's MiniBrowser, through WebKitWebDriver.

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
    const xvfb = childProcess.spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp'],
        { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
    let errors = '';
    xvfb.stderr.on('data', (d) => (errors += d));
    const display = await new Promise((resolve, reject) => {
        let out = '';
        xvfb.stdio[3].on('data', (d) => {
            out += d;
            if (out.includes('\n'))
                resolve(`:${out.trim()}`);
        });
        xvfb.once('exit', (code) => reject(new Error(`Xvfb ended (${code}) before it gave a display: ${errors}`)));
        xvfb.once('error', reject);
    });
    return { xvfb, display };
}

function miniBrowser() {
    const candidates = ['/usr/lib/x86_64-linux-gnu', '/usr/lib/aarch64-linux-gnu', '/usr/lib']
        .map((dir) => `${dir}/webkit2gtk-4.1/MiniBrowser`);
    return process.env.ZIMBROT_MINIBROWSER || candidates.find((file) => fs.existsSync(file)) || candidates[0];
}

class WebKitTab {
    constructor(engine, handle, screen) {
        this.engine = engine;
        this.handle = handle;
        this.screen = screen;
    }
    async use() {
        if (this.engine.current !== this.handle) {
            await this.engine.call('POST', '/window', { handle: this.handle });
            this.engine.current = this.handle;
        }
    }
    async goto(url) {
        await this.use();
        await this.engine.call('POST', '/url', { url });
    }
    async reload() {
        await this.use();
        await this.engine.call('POST', '/refresh', {});
    }
    async front() {
        await this.use();
    }
    // As Puppeteer's evaluate: `fn` runs in the page with `arg`; a promise it returns is awaited.
    async evaluate(fn, arg) {
        await this.use();
        const script = 'const done = arguments[1];' +
            `Promise.resolve().then(() => (${fn.toString()})(arguments[0])).then(` +
            '(value) => done({ value }), (error) => done({ error: String(error && error.stack || error) }));';
        const got = await this.engine.call('POST', '/execute/async', { script, args: [arg === undefined ? null : arg] });
        if (got && got.error)
            throw new Error(`in the page: ${got.error}`);
        return got ? got.value : undefined;
    }
    async pointer(kind, x, y) {
        await this.use();
        const actions = [{ type: 'pointerMove', x: Math.round(x), y: Math.round(y), origin: 'viewport', duration: 0 }];
        if (kind === 'down')
            actions.push({ type: 'pointerDown', button: 0 });
        else if (kind === 'up')
            actions.push({ type: 'pointerUp', button: 0 });
        await this.engine.call('POST', '/actions',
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
        if (handles.length < 2 || !handles.includes(this.handle))
            return;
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
        this.driver = childProcess.spawn(process.env.ZIMBROT_WEBKIT_DRIVER || 'WebKitWebDriver',
            [`--port=${port}`, '--host=127.0.0.1'], {
                env: { ...process.env, ...this.pulse.env, DISPLAY: display, GDK_SCALE: String(WEBKIT_RATIO), GDK_BACKEND: 'x11',
                    NO_AT_BRIDGE: '1', WAYLAND_DISPLAY: '' },
                stdio: ['ignore', 'ignore', 'pipe'],
            });
        this.driverErrors = '';
        this.driver.stderr.on('data', (d) => (this.driverErrors = (this.driverErrors + d).slice(-4000)));
        this.base = `http://127.0.0.1:${port}`;
        const ready = await waitFor(() => fetch(`${this.base}/status`).then((r) => r.ok, () => false), (ok) => ok);
        if (!ready)
            throw new Error(`WebKitWebDriver did not answer on port ${port}: ${this.driverErrors}`);
        const session = await this.request('POST', '/session', { capabilities: { alwaysMatch: {
            'webkitgtk:browserOptions': { binary: miniBrowser(), args: ['--automation'] },
        } } });
        this.session = session.sessionId;
        this.version = `${session.capabilities.browserName} ${session.capabilities.browserVersion}`;
        this.current = await this.call('GET', '/window');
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
            throw new Error(`WebDriver ${method} ${path}: ${got.value ? `${got.value.error}: ${got.value.message}` : response.status}`);
        return got.value;
    }
    call(method, path, body) {
        return this.request(method, `/session/${this.session}${path}`, body);
    }
    // Only the ratio the display has; any viewport that fits the display.
    emulates(screen) {
        if (screen.ratio !== WEBKIT_RATIO)
            return `the ratio is the display's (${WEBKIT_RATIO}), not emulated`;
        if (screen.touch)
            return this.noTouch;
        return null;
    }
    // Sizes the current window so that its viewport is the screen's: the window's own bars are
    // measured once.
    async fitWindow(screen) {
        const inner = async () => {
            const got = await this.request('POST', `/session/${this.session}/execute/sync`,
                { script: 'return [window.innerWidth, window.innerHeight];', args: [] });
            return got;
        };
        if (!this.chrome) {
            await this.call('POST', '/window/rect', { width: screen.width, height: screen.height });
            const [w, hgt] = await inner();
            this.chrome = [screen.width - w, screen.height - hgt];
        }
        await this.call('POST', '/window/rect', { x: 0, y: 0, width: screen.width + this.chrome[0],
            height: screen.height + this.chrome[1] });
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
        await this.call('POST', '/url', { url: 'about:blank' });
        await this.fitWindow(screen);
        const tab = new WebKitTab(this, this.first, screen);
        tab.closeAll = async () => {};
        await tab.goto(url);
        return tab;
    }
    async close() {
        if (this.session)
            await this.request('DELETE', `/session/${this.session}`).catch(() => {});
        for (const p of [this.driver, this.xvfb])
            if (p && p.exitCode === null) {
                p.kill();
                await new Promise((resolve) => p.once('exit', resolve));
            }
        if (this.pulse)
            await this.pulse.stop();
    }
}

// ZIMBROT_ENGINES=firefox or webkit (or both, by commas) runs the rows in those alone.
const ENGINES = [new Firefox(), new WebKit()].filter((engine) => !process.env.ZIMBROT_ENGINES ||
    process.env.ZIMBROT_ENGINES.split(',').includes(engine.id));

module.exports = { ENGINES, PROBES, probe, drawList, suspendSound, waitFor };
