// Keeps stackle's page for play without a network: one cache per build,
// named by the build's id, filled whole from the files listed here with
// their SHA-256 (a server caught half-way through an update fails the check,
// and the build already kept stays in use). The program is inside
// index.html, so a page never runs two builds' code. A newer build takes
// over as soon as it is kept, for the next visit, and older caches go. Only
// caches of this folder's own name are touched (tumblox's worker, a folder
// up, keeps its own).
'use strict';
const BUILD = '@BUILD@';
const FILES = {/* @FILES@ */};
const PREFIX = 'stackle-';
const CACHE = PREFIX + BUILD;
const HOME = new URL('./', self.location).href;

function hex(buffer) {
  return Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0')).join('');
}

async function keep(cache, name) {
  // A revalidation first (the page has just come), then a real download if
  // the copy at hand is not this build's.
  for (const mode of ['no-cache', 'reload']) {
    const response = await fetch(new Request(HOME + name + '?v=' + BUILD, {cache: mode}));
    if (!response.ok) {
      throw new Error(name + ': ' + response.status);
    }
    if (hex(await crypto.subtle.digest('SHA-256', await response.clone().arrayBuffer())) === FILES[name]) {
      await cache.put(HOME + name, response);
      return;
    }
  }
  throw new Error(name + ' on the server is not the one of build ' + BUILD);
}

self.addEventListener('install', (event) => {
  self.skipWaiting();
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    try {
      await Promise.all(Object.keys(FILES).map((name) => keep(cache, name)));
    } catch (e) {
      await caches.delete(CACHE);
      throw e;
    }
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith(PREFIX) && name !== CACHE) {
        await caches.delete(name);
      }
    }
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || !request.url.startsWith(HOME)) {
    return;
  }
  let name = new URL(request.url).pathname.slice(new URL(HOME).pathname.length);
  if (name === '' && request.mode === 'navigate') {
    name = 'index.html';
  }
  if (!Object.prototype.hasOwnProperty.call(FILES, name)) {
    return;
  }
  event.respondWith((async () => {
    const kept = await caches.match(HOME + name, {cacheName: CACHE});
    return kept || fetch(request);
  })());
});
