'use strict';
// The page installed and played offline, as a host puts it in a folder of its site: served under
// a sub-path by a server of the test's own, which the test really stops (DevTools' offline mode
// leaves a service worker's own fetches alone, so it proves nothing here). Chromium finds nothing
// against installing it; with the server gone a reload plays, its faces and its sound worklet
// from the worker's cache; a new build waits for the page's next start, never taking over a
// running game; where no worker is allowed the page plays as before.

const test = require('node:test');
const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const h = require('./lib/harness');
const g = require('./lib/game');
const { PAGE, TYPES } = require('./lib/faults');

const UNDER = '/games/zimbrot/';

// A copy of the built page in a folder of the test's own, which it may change. The test removes
// it once its browser is closed (a test's hooks run in the order they were made): a browser
// still writing its profile would leave a folder behind.
function copyPage() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zimbrot-offline-'));
  fs.cpSync(PAGE, path.join(dir, 'page'), { recursive: true });
  fs.mkdirSync(path.join(dir, 'profile'));
  return {
    page: path.join(dir, 'page'),
    profile: path.join(dir, 'profile'),
    remove: () => fs.rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 }),
  };
}

// Serves `dir` under UNDER on 127.0.0.1; stopped, it answers nothing at all, and started again it
// takes the same port, so that the page keeps its origin (and its worker).
function host(t, dir) {
  let server = null;
  let port = 0;
  const answer = (request, response) => {
    const pathname = decodeURIComponent(new URL(request.url, 'http://host').pathname);
    const file = pathname.startsWith(UNDER) ? pathname.slice(UNDER.length) || 'index.html' : null;
    const full = file && path.join(dir, file);
    if (!full || !full.startsWith(dir + path.sep) || !fs.existsSync(full) || !fs.statSync(full).isFile()) {
      response.writeHead(404, { 'Content-Type': 'text/plain' });
      response.end('not found');
      return;
    }
    const body = fs.readFileSync(full);
    response.writeHead(200, {
      'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
      'Content-Length': body.length,
      'Cache-Control': 'no-cache',
    });
    response.end(body);
  };
  const served = {
    url: null,
    async start() {
      server = http.createServer(answer);
      await new Promise((resolve, reject) => server.once('error', reject).listen(port, '127.0.0.1', resolve));
      port = server.address().port;
      served.url = `http://127.0.0.1:${port}${UNDER}`;
    },
    async stop() {
      if (!server) return;
      const closing = new Promise((resolve) => server.close(resolve));
      server.closeAllConnections();
      await closing;
      server = null;
    },
  };
  t.after(() => served.stop());
  return served;
}

// A player's browser with a profile of its own, its one page watched as the harness watches one.
async function profileBrowser(t, profile) {
  const context = await h.launchProfile(profile);
  t.after(() => context.close());
  const page = context.pages()[0] || (await context.newPage());
  return { context, page, problems: h.watch(page) };
}

// Until the worker has kept the page's files and runs: the names of the caches then.
async function workerReady(page) {
  await page.waitForFunction(
    () => navigator.serviceWorker.getRegistration().then((r) => !!r && !!r.active && r.active.state === 'activated'),
    null, { timeout: h.TIMEOUT, polling: 100 });
  return page.evaluate(() => caches.keys());
}

async function titleUp(page) {
  await h.waitForProbe(page);
  return h.waitUntil(() => h.readCanvas(page), (i) => g.titleShown(i));
}

// What the page's worker keeps, as the build listed it.
function workerFiles(dir) {
  const worker = fs.readFileSync(path.join(dir, 'zimbrot-worker.js'), 'utf8');
  return {
    files: JSON.parse(worker.match(/^const FILES = (\[.*\]);$/m)[1]),
    build: worker.match(/^const BUILD = '([0-9a-f]+)';$/m)[1],
  };
}

// A copy of the page served from a server of the test's own, opened in a player's browser with a
// profile of its own, up to its title screen (the picture returned as `title`).
async function openServed(t) {
  const dirs = copyPage();
  const server = host(t, dirs.page);
  await server.start();
  const run = await profileBrowser(t, dirs.profile);
  t.after(dirs.remove);
  await run.page.goto(server.url);
  return { dirs, server, run, title: await titleUp(run.page) };
}

test('the page installs as an app: Chromium finds nothing against it', async (t) => {
  const { server, run, title } = await openServed(t);
  assert.ok(g.titleShown(title));
  await workerReady(run.page);

  const cdp = await run.context.newCDPSession(run.page);
  const manifest = await cdp.send('Page.getAppManifest');
  assert.equal(manifest.url, `${server.url}zimbrot.webmanifest`);
  assert.deepEqual(manifest.errors, [], 'the manifest parses with no error');
  const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
  assert.deepEqual(installabilityErrors, [], 'Chromium would install the page');
  assert.deepEqual(run.problems, [], 'the page, its manifest and icons load with no fault');
});

test('with the server stopped a reload plays: the faces and the sound from the kept files', async (t) => {
  const { dirs, server, run } = await openServed(t);
  const { files, build } = workerFiles(dirs.page);
  assert.deepEqual(await workerReady(run.page), [`zimbrot ${server.url} ${build}`], 'one cache, named by the build');
  // The worker's cache may reach the page a moment after the worker reports itself activated.
  const kept = await h.waitUntil(
    () => run.page.evaluate(
      (name) => caches.open(name).then((c) => c.keys()).then((requests) => requests.map((r) => r.url)),
      `zimbrot ${server.url} ${build}`),
    (urls) => urls.length > 0);
  assert.deepEqual(kept.sort(), files.map((f) => server.url + f).sort(), 'it keeps exactly the page\'s files');

  await server.stop();
  await assert.rejects(fetch(server.url), 'the server is gone');
  run.problems.length = 0;
  await run.page.reload();
  assert.ok(g.titleShown(await titleUp(run.page)), 'the reload plays, from the worker');
  assert.ok(await run.page.evaluate(() => !!navigator.serviceWorker.controller));
  const faces = JSON.parse(fs.readFileSync(path.join(dirs.page, 'fonts', 'faces.json'), 'utf8'));
  const families = [...new Set(Object.values(faces).map((f) => f.family))];
  const loaded = await run.page.evaluate(
    () => [...document.fonts].filter((f) => f.status === 'loaded').map((f) => f.family.replace(/"/g, '')));
  for (const family of families) assert.ok(loaded.includes(family), `${family} is loaded (${loaded})`);

  // The first press makes the sound output, whose worklet module comes from the cache too.
  await g.click(run.page, 80, 80);
  await h.waitUntil(() => h.readCanvas(run.page), g.countdownShown);
  await run.page.waitForFunction(
    () => globalThis.zimbrot.probe.audio.node === 'worklet' && globalThis.zimbrot.probe.audio.soundingBlocks > 0, null,
    { timeout: h.TIMEOUT, polling: 100 });
  assert.deepEqual(run.problems, [], 'nothing failed to load and no face fell back');
});

test('a new build waits for the page\'s next start, never taking over a running game', async (t) => {
  const { dirs, server, run } = await openServed(t);
  const [first] = await workerReady(run.page);
  // A new visit, which the worker serves (Chromium may still take one just after the worker's
  // first activation from the network); a game starts.
  let controlled = false;
  for (let visit = 0; visit < 5 && !controlled; ++visit) {
    await run.page.goto(server.url);
    await titleUp(run.page);
    controlled = await run.page.evaluate(() => !!navigator.serviceWorker.controller);
  }
  assert.ok(controlled, 'the worker serves the page');
  await g.click(run.page, 80, 80);
  await h.waitUntil(() => h.readCanvas(run.page), g.countdownShown);
  await run.page.evaluate(() => {
    globalThis.zimbrotTestSameStart = true;
  });

  // The second build: other content, so another worker with another cache.
  const index = path.join(dirs.page, 'index.html');
  fs.writeFileSync(index, fs.readFileSync(index, 'utf8').replace('<title>', '<!-- the second build --><title>'));
  childProcess.execFileSync('python3', [
    path.join(h.ROOT, 'platform/web/page/make_worker.py'), dirs.page,
    path.join(h.ROOT, 'platform/web/page/zimbrot-worker.js')
  ]);
  const second = `zimbrot ${server.url} ${workerFiles(dirs.page).build}`;
  assert.notEqual(second, first);
  await run.page.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => r.update()));
  await run.page.waitForFunction(
    () => navigator.serviceWorker.getRegistration().then((r) => !!r.waiting && r.waiting.state === 'installed'), null,
    { timeout: h.TIMEOUT, polling: 100 });

  // The game goes on under the old build, which keeps its cache.
  const frames = (await h.probe(run.page)).frames;
  await h.waitForProbe(run.page, frames + 60);
  const during = await run.page.evaluate(
    () => navigator.serviceWorker.getRegistration().then(
      (r) => caches.keys().then((names) => ({
                                  names,
                                  waiting: !!r.waiting,
                                  controller: r.active === navigator.serviceWorker.controller,
                                  same: globalThis.zimbrotTestSameStart === true,
                                }))));
  assert.deepEqual(
    during, { names: [first, second], waiting: true, controller: true, same: true },
    'the new build waits: the old one still serves the running game, which was not reloaded');

  // The next start: the new build takes over, the page loads again from it, the old cache goes.
  await run.page.reload();
  assert.ok(
    await h.waitUntil(
      () => run.page.evaluate(() => document.head.innerHTML.includes('the second build')).catch(() => false),
      (yes) => yes),
    'the page loads again, from the new build');
  assert.ok(g.titleShown(await titleUp(run.page)), 'the new build plays');
  await workerReady(run.page);
  // The old cache's deletion may reach the page a moment after the new worker reports itself
  // activated, as its cache may.
  const left = await h.waitUntil(() => run.page.evaluate(() => caches.keys()), (names) => names.length === 1);
  assert.deepEqual(left, [second], 'only the new build\'s cache is left');
  assert.deepEqual(run.problems, []);
});

test('where browsers allow no worker (plain http off this machine) the page plays as before', async (t) => {
  const dirs = copyPage();
  const server = host(t, dirs.page);
  await server.start();
  const browser = await h.launch(['--host-resolver-rules=MAP zimbrot.test 127.0.0.1']);
  t.after(() => browser.close());
  t.after(dirs.remove);
  const elsewhere = server.url.replace('127.0.0.1', 'zimbrot.test');
  const run = await h.openPage(browser, { load: false });
  await run.page.goto(elsewhere);
  assert.ok(g.titleShown(await titleUp(run.page)));
  assert.deepEqual(
    await run.page.evaluate(() => ({ secure: window.isSecureContext, worker: !!navigator.serviceWorker })),
    { secure: false, worker: false });
  await g.click(run.page, 80, 80);
  await h.waitUntil(() => h.readCanvas(run.page), g.countdownShown);
  // An insecure page has no AudioWorklet either: the sound takes its older node, which Chromium
  // warns of.
  const deprecated = /^console warning: The ScriptProcessorNode is deprecated/;
  assert.deepEqual(run.problems.filter((p) => !deprecated.test(p)), [], 'no other warning, no fault');
});
