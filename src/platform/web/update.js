// A new build of the page, found by the service worker (sw.js), which asks
// the server for one as soon as the page is up and whenever the player comes
// back to the tab. The new build is fetched and checked in the background;
// once it is kept whole, every visit starts with it (the worker answers the
// page with the newest build kept), while a page already running keeps its
// own build's files: the code of a game under way is never replaced. Such a
// page offers the new version ("新しい版があります / A new version is
// ready") whenever no game is played, and loads it when the player asks: a
// reload nobody asked for could take away what the results screen and the
// send panel are showing.
import {both} from './words.js';
import {layout} from './layout.js';

// What to do about the builds kept: 'offer' (a newer one than the page's is
// kept and no game is played) or 'wait'.
export function updateStep({newer, started, playing}) {
  return newer && started && !playing ? 'offer' : 'wait';
}

// The id of the newest build kept whole (the worker puts a build's page into
// its cache last), or '' when none is.
async function newestKept() {
  if (!window.caches) {
    return '';
  }
  const page = new URL('index.html', location.href).href;
  const builds = (await caches.keys()).filter((name) => /^kolo-[0-9a-f]{16}$/.test(name));
  for (const name of builds.reverse()) {
    if (await caches.match(page, {cacheName: name})) {
      return name.slice('kolo-'.length);
    }
  }
  return '';
}

export function watchForUpdates(Module, build) {
  if (!('serviceWorker' in navigator)) {
    return null;
  }
  const workers = navigator.serviceWorker;
  const state = {registration: null, started: false, playing: false, newer: false, offer: null};

  function offer(on) {
    if (!state.offer) {
      if (!on) {
        return;
      }
      const button = document.createElement('button');
      button.id = 'update';
      button.type = 'button';
      button.textContent = both('新しい版があります', 'A new version is ready');
      button.style.cssText = 'position:absolute;box-sizing:border-box;z-index:3;' +
          'min-height:44px;padding:4px 14px;font:14px "kolo page",sans-serif;white-space:pre-line;color:#000;' +
          'background:#fff;border:0;border-radius:4px;touch-action:manipulation';
      for (const type of ['pointerdown', 'pointerup', 'pointermove', 'pointercancel', 'keydown', 'keyup']) {
        button.addEventListener(type, (e) => e.stopPropagation());
      }
      // The worker answers the page with the new build.
      button.addEventListener('click', () => location.reload());
      document.body.appendChild(button);
      state.offer = button;
      // Beside the picture, or in a strip of the window it leaves (layout.js).
      layout.add('update', {node: button, minWidth: 120, maxWidth: 260, wanted: () => (state.offered ? 'room' : 'none')});
    }
    state.offered = on;
    layout.update();
  }

  function decide() {
    offer(updateStep(state) === 'offer');
  }

  async function look() {
    const newest = await newestKept().catch(() => '');
    state.newer = !!newest && newest !== build;
    decide();
  }

  function follow(registration) {
    state.registration = registration;
    registration.addEventListener('updatefound', () => {
      const coming = registration.installing;
      if (coming) {
        coming.addEventListener('statechange', () => {
          if (coming.state === 'installed' || coming.state === 'activated') {
            look();
          }
        });
      }
    });
  }

  function check() {
    if (state.registration) {
      state.registration.update().catch(() => {});
    }
  }

  let registered = null;
  function register() {
    if (!registered) {
      registered = workers.register('sw.js').then((registration) => {
        follow(registration);
        check();
      }, (e) => {
        console.log('the page will not work offline: ' + e.message);
      });
    }
    return registered;
  }

  document.addEventListener('visibilitychange', () => {
    if (!document.hidden) {
      check();
    }
  });
  Module.koloOnPlaying.push((playing) => {
    state.playing = playing;
    decide();
  });

  return {
    // A page kept offline asks for a new build at once; a first visit
    // registers the worker once the title shows, so that its copy does not
    // take bandwidth from the title.
    atStart() {
      if (workers.controller) {
        register();
      }
    },
    titleShown() {
      state.started = true;
      register();
      look();
    },
  };
}
