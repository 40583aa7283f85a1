// A new build of the page, found by the service worker (sw.js), which asks
// the server for one as soon as the page is up and whenever the player comes
// back to the tab. The new build is fetched and checked in the background
// and waits; it never replaces the code of a game under way. At the next
// start of the page it takes over before anything is loaded (the page loads
// once more, from the new build's copy); meanwhile the page offers it
// ("新しい版があります / A new version is ready") whenever no game is played,
// and takes it over when the player asks: a reload nobody asked for could
// take away what the results screen and the send panel are showing.
import {both} from './words.js';
import {layout} from './layout.js';

// What to do about a new build: 'take over' (nothing runs yet), 'offer' (a
// new build waits and no game is played), or 'wait'.
export function updateStep({waiting, started, playing}) {
  if (!waiting) {
    return 'wait';
  }
  if (!started) {
    return 'take over';
  }
  return playing ? 'wait' : 'offer';
}

export function watchForUpdates(Module) {
  if (!('serviceWorker' in navigator)) {
    return null;
  }
  const workers = navigator.serviceWorker;
  const state = {registration: null, started: false, playing: false, takingOver: false, offer: null};

  function takeOver() {
    const waiting = state.registration && state.registration.waiting;
    if (!waiting || state.takingOver) {
      return;
    }
    state.takingOver = true;
    workers.addEventListener('controllerchange', () => location.reload());
    waiting.postMessage('take over');
  }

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
      button.addEventListener('click', takeOver);
      document.body.appendChild(button);
      state.offer = button;
      // Beside the picture, or in a strip of the window it leaves (layout.js).
      layout.add('update', {node: button, minWidth: 120, maxWidth: 260, wanted: () => (state.offered ? 'room' : 'none')});
    }
    state.offered = on;
    layout.update();
  }

  function decide() {
    const registration = state.registration;
    const step = updateStep({waiting: !!(registration && registration.waiting && workers.controller),
      started: state.started, playing: state.playing});
    if (step === 'take over') {
      takeOver();
    }
    offer(step === 'offer');
    return step;
  }

  function follow(registration) {
    state.registration = registration;
    registration.addEventListener('updatefound', () => {
      const coming = registration.installing;
      if (coming) {
        coming.addEventListener('statechange', decide);
      }
    });
    decide();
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
        if (registration !== state.registration) {
          follow(registration);
        }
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
    // Before the game loads: true when a new build takes over instead (the
    // page loads again). A page already kept offline asks for a new build at
    // once; a first visit registers the worker once the title shows, so that
    // its copy does not take bandwidth from the title.
    async atStart() {
      if (!workers.controller) {
        return false;
      }
      // What is kept here, without waiting for the network; the server is
      // asked for a newer build meanwhile.
      const registration = await workers.getRegistration();
      if (registration) {
        follow(registration);
      }
      register();
      return decide() === 'take over';
    },
    titleShown() {
      state.started = true;
      register();
    },
  };
}
