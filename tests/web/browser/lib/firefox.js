'use strict';
// Firefox ESR, through Puppeteer over WebDriver BiDi: the engine adapter's verbs (lib/engines.js).

const h = require('./harness');
const { startPulse } = require('./drivers');
const { windowOf } = require('./screens');

class FirefoxTab {
  constructor(context, page, screen) {
    this.context = context;
    this.page = page;
    this.screen = screen;
    // The game's frame, once the tab has gone into it, and the frame's place in the viewport.
    this.frame = null;
    this.origin = [0, 0];
  }
  // From here on `evaluate` runs in the game's page, the first frame of the host's page; the
  // pointer and the screen stay the viewport's.
  async intoFrame() {
    const handle = await this.page.waitForSelector('iframe', { timeout: h.TIMEOUT });
    this.origin = await handle.evaluate((frame) => {
      const r = frame.getBoundingClientRect();
      return [r.left + frame.clientLeft, r.top + frame.clientTop];
    });
    this.frame = await handle.contentFrame();
  }
  // A load makes the game's frame anew.
  async goto(url) {
    await this.page.goto(url, { waitUntil: 'load', timeout: h.TIMEOUT });
    if (this.frame) await this.intoFrame();
  }
  async reload() {
    await this.page.reload({ waitUntil: 'load', timeout: h.TIMEOUT });
    if (this.frame) await this.intoFrame();
  }
  // The tab in front: a tab behind is hidden, and a hidden page's game stands still.
  async front() {
    await this.page.bringToFront();
  }
  evaluate(fn, arg) {
    return (this.frame || this.page).evaluate(fn, arg);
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
  await page.setViewport(
    {...windowOf(screen), deviceScaleFactor: screen.ratio, hasTouch: !!screen.touch, isMobile: !!screen.touch });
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
      env: {...process.env, ...this.pulse.env },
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
    if (this.browser) await this.browser.close().catch(() => {});
    if (this.pulse) await this.pulse.stop();
  }
}

module.exports = { Firefox };
