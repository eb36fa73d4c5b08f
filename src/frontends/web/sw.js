// The page's service worker: after one visit the page, its issue and the
// text edition open without a network. It keeps to its own: it answers
// only for the page's own files (PAGE_FILES, relative to its scope), never
// for other paths under its scope, and keeps no copy of a request with a
// query string. Network first, past the browser's HTTP cache, so a newer
// issue or build on the server always wins; the cache answers only when the
// network does not. The cache's name carries the scope and the hashes of
// the files it was built with (VERSION, stamped by the build and by
// `magtool publish`): a new build or publication replaces it, and another
// page of the same server keeps its own.
'use strict';

const VERSION = '@VERSION@';
const PAGE_FILES = [@PAGE_FILES@];

const SCOPE = self.registration.scope;
// Scopes are URLs, which hold no space: no other scope's names begin so.
const CACHE_PREFIX = 'diskmag ' + SCOPE + ' ';
const CACHE = CACHE_PREFIX + VERSION;
const OWN = new Set(PAGE_FILES.map((f) => new URL(f, SCOPE).href));

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE)
    .then((cache) => Promise.all([...OWN].map((url) => cache.add(new Request(url, { cache: 'reload' })).catch(() => null))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith(CACHE_PREFIX) && n !== CACHE).map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  const hasQuery = url.search !== '';
  url.search = '';
  url.hash = '';
  const key = url.href;
  if (!OWN.has(key)) return;  // not the page's: the browser fetches it as if there were no worker
  event.respondWith(fetch(request, { cache: 'no-cache' }).then((response) => {
    // Only whole answers to the file itself are kept.
    if (!hasQuery && response.status === 200 && response.type === 'basic') {
      const copy = response.clone();
      caches.open(CACHE).then((cache) => cache.put(key, copy));
    }
    return response;
  }, () => caches.open(CACHE).then((cache) => cache.match(key))
    .then((cached) => cached || Response.error())));
});
