// Keeps the page's files for play without a network: one cache per build,
// named by the build's id, filled whole from the files listed here with
// their SHA-256 (a server caught half-way through an update fails the check,
// and the build already kept stays in use). A page asks for its files with
// its build's id and is answered from that build's cache only, so no page
// runs files of two builds. A newer build takes over as soon as it is kept,
// and older caches go: pages already running have all their files; one
// still loading an older build's gets none and loads again (index.html).
// The scores (IndexedDB) are not the worker's business and stay.
//
// settings.json (the score board's address) is the host's to edit, so it is
// no part of a build: it is asked of the server first, and the last copy
// that came is kept apart for play without a network.
'use strict';
const BUILD = '@BUILD@';
const FILES = @FILES@;
const PREFIX = 'kolo-';
const CACHE = PREFIX + BUILD;
const HOME = new URL('./', self.location).href;
const SETTINGS = 'settings.json';
const SETTINGS_CACHE = 'kolo-settings';

function hex(buffer) {
  return Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0')).join('');
}

async function kept(cache, name) {
  const response = await cache.match(HOME + name);
  return response && hex(await crypto.subtle.digest('SHA-256', await response.arrayBuffer())) === FILES[name];
}

async function keep(cache, name) {
  // The page puts the largest files here itself as it loads them, so they
  // do not come over the network twice.
  if (await kept(cache, name)) {
    return;
  }
  // The page has just loaded the same address: first a revalidation, not a
  // second download; a copy that fails the check is fetched anew once.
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
    // A site without settings has no board; that is no failure.
    await settings().catch(() => {});
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith(PREFIX) && name !== CACHE && name !== SETTINGS_CACHE) {
        await caches.delete(name);
      }
    }
    await self.clients.claim();
  })());
});

async function answer(name, build) {
  const kept = await caches.match(HOME + name, {cacheName: PREFIX + build});
  if (kept) {
    return kept;
  }
  // A page of an older build whose files are gone gets none rather than
  // another build's.
  if (build !== BUILD) {
    return Response.error();
  }
  return fetch(HOME + name + '?v=' + BUILD);
}

// The server's settings when it answers (kept for later), else the last kept.
async function settings() {
  const cache = await caches.open(SETTINGS_CACHE);
  try {
    const response = await fetch(HOME + SETTINGS, {cache: 'no-cache'});
    if (response.ok) {
      await cache.put(HOME + SETTINGS, response.clone());
    } else if (response.status === 404) {
      await cache.delete(HOME + SETTINGS);
    }
    return response;
  } catch (e) {
    const kept = await cache.match(HOME + SETTINGS);
    if (kept) {
      return kept;
    }
    throw e;
  }
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || !request.url.startsWith(HOME)) {
    return;
  }
  const url = new URL(request.url);
  let name = url.pathname.slice(new URL(HOME).pathname.length);
  if (request.mode === 'navigate' && name === '') {
    name = 'index.html';
  }
  if (name === SETTINGS) {
    event.respondWith(settings().catch(() => Response.error()));
    return;
  }
  if (!Object.prototype.hasOwnProperty.call(FILES, name)) {
    return;
  }
  const asked = url.searchParams.get('v');
  event.respondWith(answer(name, asked && request.mode !== 'navigate' ? asked : BUILD));
});
