// Keeps the page's files for play without a network: one cache per build,
// named by the build's id, filled whole from the files listed here with
// their SHA-256 (a server caught half-way through an update fails the check,
// and the build already kept stays in use). A page asks for its files with
// its build's id and is answered from that build's cache only, so no page
// runs files of two builds. A newer build, once kept, waits: it takes over
// when the page asks (update.js: at its next start, or by the player's
// choice, never under a game), and the caches of builds older than the one
// it follows go; a page still loading a build whose files are gone gets none
// and loads again (loader.js). The scores (IndexedDB) are not the worker's
// business and stay.
//
// The page itself (index.html) is the host's to edit (a title, an analytics
// line): it is no part of the check, but it must load this build's loader.
// It is answered from the cache and asked of the server meanwhile, so that
// an edit of the same build is there at the next visit.
//
// settings.json (the score board's address) is the host's to edit, so it is
// no part of a build: it is asked of the server first, and the last copy
// that came is kept apart for play without a network.
'use strict';
const BUILD = '@BUILD@';
const FILES = {/* @FILES@ */};
const PREFIX = 'kolo-';
const CACHE = PREFIX + BUILD;
const HOME = new URL('./', self.location).href;
const SETTINGS = 'settings.json';
const SETTINGS_CACHE = 'kolo-settings';
const PAGE = 'index.html';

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

// The page, when it loads this build.
async function page(mode) {
  const response = await fetch(new Request(HOME, {cache: mode}));
  if (!response.ok) {
    throw new Error(PAGE + ': ' + response.status);
  }
  if (!(await response.clone().text()).includes('loader.js?v=' + BUILD)) {
    throw new Error(PAGE + ' on the server is not one of build ' + BUILD);
  }
  return response;
}

self.addEventListener('install', (event) => {
  // The first build kept takes over at once: no page runs another.
  if (!self.registration.active) {
    self.skipWaiting();
  }
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    try {
      await Promise.all(Object.keys(FILES).map((name) => keep(cache, name)));
      await cache.put(HOME + PAGE, await page('no-cache'));
    } catch (e) {
      await caches.delete(CACHE);
      throw e;
    }
    // A site without settings has no board; that is no failure.
    await settings().catch(() => {});
  })());
});

// The page asks a waiting build to take over (update.js).
self.addEventListener('message', (event) => {
  if (event.data === 'take over') {
    self.skipWaiting();
  }
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    // The build this one follows stays for the pages still running it (a
    // game in another tab); older ones go. Caches are listed oldest first.
    const builds = (await caches.keys()).filter((name) => name.startsWith(PREFIX) && name !== CACHE &&
                                                  name !== SETTINGS_CACHE);
    for (const name of builds.slice(0, -1)) {
      await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

// The kept page at once; the server's, when it is of this build, for the
// next visit.
async function answerPage(event) {
  const cache = await caches.open(CACHE);
  const kept = await cache.match(HOME + PAGE);
  const fresh = page('no-cache').then((response) => cache.put(HOME + PAGE, response.clone()).then(() => response));
  if (kept) {
    event.waitUntil(fresh.catch(() => {}));
    return kept;
  }
  return fresh.catch(() => fetch(event.request));
}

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
  const name = url.pathname.slice(new URL(HOME).pathname.length);
  if (request.mode === 'navigate' && (name === '' || name === PAGE)) {
    event.respondWith(answerPage(event));
    return;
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
