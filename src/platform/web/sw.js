// Keeps the page's files for play without a network: one cache per build,
// named by the build's id, filled whole from the files listed here with
// their SHA-256 (a server caught half-way through an update fails the check,
// and the build already kept stays in use). The files' names carry their
// content's hash (tools/web/stamp.py), so a page gets the very files it
// names, from whichever cache keeps them or from the server, and no page runs
// files of two builds. A newer build, once kept, waits as a worker until no
// page of the older one is open, but its page is the one every visit gets
// from then on (a game under way keeps its own: update.js offers the new
// version between games); the caches of builds older than the one it follows
// go when it takes over; a page still loading a build whose files are gone
// gets none and loads again (loader.js). The scores (IndexedDB) are not the
// worker's business and stay.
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
// The page of this build loads this loader.
const LOADER = '@LOADER@';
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
  // The page has just loaded the same address: first from the browser's
  // cache, not a second download; a copy that fails the check is fetched
  // anew once.
  for (const mode of ['default', 'reload']) {
    const response = await fetch(new Request(HOME + name, {cache: mode}));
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
  if (!(await response.clone().text()).includes(LOADER)) {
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

// The newest build kept whole (a build's page goes into its cache last, once
// all its files are there): a newer one than this worker's while it waits.
async function newestPage() {
  const builds = (await caches.keys()).filter((name) => /^kolo-[0-9a-f]{16}$/.test(name));
  for (const name of builds.reverse()) {
    const kept = await caches.match(HOME + PAGE, {cacheName: name});
    if (kept) {
      return kept;
    }
  }
  return null;
}

// The page of the newest build kept, at once: a new build waiting to take
// over the worker starts with the next visit all the same (its files are
// answered by their names from its cache). The server's page, when it is of
// this build, is kept for the next visit (a host's edit).
async function answerPage(event) {
  const kept = await newestPage();
  const fresh = page('no-cache').then((response) => caches.open(CACHE)
    .then((cache) => cache.put(HOME + PAGE, response.clone())).then(() => response));
  if (kept) {
    event.waitUntil(fresh.catch(() => {}));
    return kept;
  }
  return fresh.catch(() => fetch(event.request));
}

// This build's copy first (the few files whose names stay), then any kept.
async function answer(request) {
  const url = request.url.split('?')[0];
  return (await caches.match(url, {cacheName: CACHE})) || (await caches.match(url)) || fetch(request);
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
  // Another build's files too: their names say which content they are.
  if (!/[.][0-9a-f]{10}[.][a-z]+$/.test(name) && !Object.prototype.hasOwnProperty.call(FILES, name)) {
    return;
  }
  event.respondWith(answer(request));
});
