// The page's service worker: it keeps exactly the page's files under a cache named by their
// content, answers from it first, and lets a new build take over only at the page's next start
// (zimbrot-offline.js asks for it), never while a game runs. The build fills in BUILD and FILES
// (make_worker.py).
'use strict';

const BUILD = 'unbuilt';
const FILES = [];

// Caches belong to the whole origin: ours carry the scope, so that copies of the page in two
// folders of one site leave each other's alone.
const PREFIX = `zimbrot ${self.registration.scope} `;
const CACHE = PREFIX + BUILD;

self.addEventListener('install', (event) => {
  // Past the HTTP cache: an older file kept there must not go in under this build's name.
  event.waitUntil(
    caches.open(CACHE).then((cache) => cache.addAll(FILES.map((file) => new Request(file, { cache: 'reload' })))));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys().then(
    (names) => Promise.all(
      names.filter((name) => name.startsWith(PREFIX) && name !== CACHE).map((name) => caches.delete(name)))));
});

// The page asks at its start, before any press. Another copy of the page still running the old
// build keeps it: this one then waits until no copy runs it.
self.addEventListener('message', (event) => {
  if (event.data !== 'zimbrot-take-over') return;
  event.waitUntil(self.clients.matchAll({ type: 'window', includeUncontrolled: true }).then((windows) => {
    const others =
      windows.filter((client) => client.id !== event.source.id && client.url.startsWith(self.registration.scope));
    if (others.length === 0) return self.skipWaiting();
    return undefined;
  }));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || !request.url.startsWith(self.registration.scope)) return;
  // The page under any address of its folder (`./`, `?scale=3`) is index.html.
  const path = new URL(request.url).pathname;
  const scopePath = new URL(self.registration.scope).pathname;
  const page = request.mode === 'navigate' && (path === scopePath || path === `${scopePath}index.html`);
  // Matched without opening the cache, which would make it again once a newer build has deleted it.
  event.respondWith(
    caches.match(page ? 'index.html' : request, { cacheName: CACHE }).then((kept) => kept || fetch(request)));
});
