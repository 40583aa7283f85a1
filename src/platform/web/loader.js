// Loads the game into the page (index.html): the program's code counted and
// compiled as it arrives, the title as soon as it can be drawn, then the
// page's own font, the sounds (rendered in a worker), the whole font, the score board's controls
// (send.js, watch.js) and the service worker that keeps the build for play
// without a network and brings the next one (update.js).
//
// The build's files carry their content's hash in their names (kolo.wasm is
// kolo.0123abcdef.wasm), which the loader knows: a page never runs files of
// two builds, and a host may keep them for a year. The names, the build's id
// and the sizes are put in when the build is stamped (tools/web/stamp.py);
// without them (a copy of the page without a worker) the files are asked for
// by their own names.
import {both} from './words.js';
import {watchForUpdates} from './update.js';

const BUILD = '';
const NAMES = null;
// The sizes of the files the title waits for, and of the whole font.
const SIZES = null;
// The sounds in the order play needs them.
const SOUND_ORDER = ['tumblox', 'suberi', 'hit4', 'hit1', 'fire', 'fall', 'powerfull', 'kaki', 'revirth', 'suberie',
  'ne4', 'sakura', 'tt', 'result', 'result_high'];

const loading = {js: 0, wasm: 0, failed: false};
const late = {sounds: 0, soundMs: 0, glyphs: false, started: 0, soundsDone: false, fontDone: false};
let running = false;
let updates = null;

window.KOLO_BUILD = BUILD;

function located(path) {
  return (NAMES && NAMES[path]) || path;
}

// The page's own modules, of this build.
function load(module) {
  return import(new URL(located(module), import.meta.url).href);
}

function showLoaded(stage) {
  if (loading.failed) {
    return;
  }
  const total = SIZES['kolo.js'] + SIZES['kolo.wasm'];
  const done = loading.js + loading.wasm;
  document.getElementById('loaded').style.width = Math.min(100, 100 * done / total) + '%';
  const kb = [Math.round(done / 1024), Math.round(total / 1024)];
  document.getElementById('stage').textContent = stage ||
      both('読み込んでいます… ' + kb[0] + ' / ' + kb[1] + ' KB', 'Loading the game… ' + kb[0] + ' of ' + kb[1] + ' KB');
}

// Says what went wrong, with a button that loads the page again.
function showFailure(text) {
  if (loading.failed) {
    return;
  }
  loading.failed = true;
  const box = document.getElementById('loading');
  box.className = 'failed';
  box.style.display = '';
  document.getElementById('stage').textContent = text;
  console.error('loading: ' + text);
}

// A file the page fetched whole goes into the offline copy of this build
// (sw.js), which then need not fetch it a second time.
function keepForOffline(response, name) {
  if (!BUILD || !window.caches || !('serviceWorker' in navigator)) {
    return null;
  }
  const copy = response.clone();
  return caches.open('kolo-' + BUILD).then((cache) => cache.put(new URL(located(name), location.href).href, copy))
    .catch(() => {});
}

// The program's code is asked for at once, beside kolo.js, which would ask
// for it only once it has come itself: a phone's network takes half a second
// for every request.
let program = null;

function compiled(result, ready) {
  // For the figures (tools/perf/web_first_visit.py): where the time to the title goes.
  performance.mark('kolo.wasm compiled');
  showLoaded(both('起動しています…', 'Starting…'));
  ready(result.instance, result.module);
}

function compile(response, imports) {
  // A host that served it with another type than application/wasm: the
  // bytes are compiled at once instead.
  const spare = response.clone();
  return WebAssembly.instantiateStreaming(response, imports)
    .catch(() => spare.arrayBuffer().then((bytes) => WebAssembly.instantiate(bytes, imports)));
}

// Counted as it comes and compiled as it comes.
async function fetchProgram(imports, ready) {
  try {
    const response = await program;
    if (!response.ok) {
      throw new Error('the server answered ' + response.status + ' ' + response.statusText);
    }
    // From the offline copy (a later visit) the response goes to the
    // compiler as it is: the browser then keeps the compiled code with it
    // and takes it from there the next time, instead of compiling again.
    if (navigator.serviceWorker && navigator.serviceWorker.controller) {
      showLoaded(both('起動しています…', 'Starting…'));
      compiled(await compile(response, imports), ready);
      return;
    }
    const kept = keepForOffline(response, 'kolo.wasm');
    const reader = response.body.getReader();
    const counted = new ReadableStream({
      async pull(controller) {
        const part = await reader.read();
        if (part.done) {
          performance.mark('kolo.wasm received');
          controller.close();
          return;
        }
        loading.wasm += part.value.length;
        showLoaded();
        controller.enqueue(part.value);
      },
    });
    compiled(await compile(new Response(counted, {headers: {'Content-Type': 'application/wasm'}}), imports), ready);
    await kept;
  } catch (e) {
    showFailure(both('ゲームを読み込めませんでした (' + e.message + ')。接続を確かめて、もう一度お試しください。',
        'The game could not be loaded (' + e.message + '). Check the connection and try again.'));
  }
}

// After the title: the sounds, rendered in a worker in the order play needs
// them, then the whole font. Neither is waited for.
function loadTheRest() {
  late.started = performance.now();
  let fontAsked = false;
  const askFont = () => {
    if (!fontAsked) {
      fontAsked = true;
      fetchFont(1);
    }
  };
  if (!window.Worker) {
    console.log('sound: this browser has no workers to render the sounds in');
    askFont();
    lateDone('soundsDone');
    return;
  }
  const worker = new Worker(located('kolo_synth.js'));
  worker.onmessage = (e) => {
    if (e.data.name) {
      late.sounds += 1;
      late.soundMs += e.data.ms;
      if (Module.koloSoundArrived) {
        Module.koloSoundArrived(e.data.name, e.data.samples);
      }
      askFont();
    } else if (e.data.done) {
      console.log('sound: ' + late.sounds + ' sounds rendered in ' + Math.round(late.soundMs) + ' ms');
      worker.terminate();
      lateDone('soundsDone');
    } else if (e.data.error) {
      console.log('sound: ' + e.data.error);
      askFont();
      lateDone('soundsDone');
    }
  };
  worker.onerror = (e) => {
    console.log('sound: the sound worker could not run: ' + e.message);
    askFont();
    lateDone('soundsDone');
  };
  worker.postMessage({names: SOUND_ORDER, wasm: located('kolo_synth.wasm'), build: BUILD});
}

// The page's own Japanese words in a font of their own (page-font.woff2,
// their characters alone), for systems without a Japanese font: asked for
// once the title shows, the words shown meanwhile in the system's fonts.
function loadPageFont() {
  if (!document.fonts || !window.FontFace) {
    return;
  }
  const face = new FontFace('kolo page', 'url(' + located('page-font.woff2') + ') format("woff2")', {display: 'swap'});
  document.fonts.add(face);
  face.load().catch((e) => console.log('the page\'s font could not be loaded: ' + e.message));
}

async function fetchFont(attempt) {
  try {
    const response = await fetch(located('glyphs.bin'));
    if (!response.ok) {
      throw new Error(response.status + ' ' + response.statusText);
    }
    keepForOffline(response, 'glyphs.bin');
    const bytes = await response.arrayBuffer();
    const space = bytes.byteLength === SIZES['glyphs.bin'] ? _kolo_web_archive_space(bytes.byteLength) : 0;
    if (!space) {
      throw new Error(bytes.byteLength + ' bytes of ' + SIZES['glyphs.bin']);
    }
    HEAPU8.set(new Uint8Array(bytes), space);
    late.glyphs = _kolo_web_archive_arrived(space, bytes.byteLength) !== 0;
    lateDone('fontDone');
  } catch (e) {
    // Rare characters stay blank meanwhile; the next try comes a little later.
    console.log('font: glyphs.bin could not be loaded (' + e.message + ')' + (attempt < 4 ? ', trying again' : ''));
    if (attempt < 4) {
      setTimeout(() => fetchFont(attempt + 1), 5000 * attempt);
    } else {
      lateDone('fontDone');
    }
  }
}

function lateDone(what) {
  late[what] = true;
}

// A page of an older build whose files are gone (a newer build took over
// while it loaded) loads again, once, and is the newer build.
function loadAgain() {
  const key = 'kolo loaded again: ' + BUILD;
  try {
    if (navigator.serviceWorker && navigator.serviceWorker.controller && !sessionStorage.getItem(key)) {
      sessionStorage.setItem(key, '1');
      location.reload();
      return true;
    }
  } catch (e) {
    // No session storage: no second try either.
  }
  return false;
}


const Module = window.Module = {
  locateFile: located,
  instantiateWasm(imports, ready) {
    fetchProgram(imports, ready);
    return {};
  },
  // The game's log is in the console; a stop is also said on the page.
  onAbort(what) {
    if (!running && loadAgain()) {
      return;
    }
    if (!running) {
      showFailure(both('ゲームを始められませんでした: ' + what + '。もう一度お試しください。詳しくはブラウザーのコンソールにあります。',
          'The game could not start: ' + what + '. Try again; the browser console has the details.'));
      return;
    }
    const notice = document.getElementById('notice');
    notice.textContent = both('tumblox が止まりました: ' + what + ' (詳しくはブラウザーのコンソールにあります)',
        'tumblox stopped: ' + what + ' (the browser console has the details)');
    notice.style.display = 'block';
  },
  // The first picture of the title is on the canvas (window.cpp).
  koloTitleShown() {
    document.getElementById('loading').style.display = 'none';
    Module.koloLate = late;
    loadPageFont();
    loadTheRest();
    if (updates) {
      updates.titleShown();
    }
    // Sending a game to a score board: not before the title.
    load('send.js').then((send) => send.start(Module), (e) => {
      console.log('send: the panel could not be loaded: ' + e.message);
    });
    for (const then of Module.koloWhenRunning.splice(0)) {
      then();
    }
  },
  // What waits for the game's first picture (watch.js).
  koloWhenRunning: [],
  // Whether a game (or the tutorial) is being played (page_hooks.cpp), for
  // each of the page's controls.
  koloOnPlaying: [],
  koloPlaying(playing) {
    for (const then of Module.koloOnPlaying) {
      then(playing);
    }
  },
  onRuntimeInitialized() {
    running = true;
  },
};

function start() {
  document.getElementById('retry').onclick = () => location.reload();
  showLoaded();
  if (BUILD) {
    updates = watchForUpdates(Module, BUILD);
    updates.atStart();
  }
  if (typeof WebAssembly !== 'object' || !WebAssembly.instantiateStreaming || !window.ReadableStream) {
    showFailure(both('このブラウザーでは tumblox を動かせません: WebAssembly がありません。最新の Chrome、Firefox、Safari、Edge なら動きます。',
        'This browser cannot run tumblox: it lacks WebAssembly. A current Chrome, Firefox, Safari or Edge can.'));
    return;
  }
  program = fetch(located('kolo.wasm'));
  program.catch(() => {});
  const script = document.createElement('script');
  script.src = located('kolo.js');
  script.onload = () => {
    loading.js = SIZES['kolo.js'];
    showLoaded();
  };
  script.onerror = () => {
    if (!loadAgain()) {
      showFailure(both('ゲームを読み込めませんでした (kolo.js が届きません)。接続を確かめて、もう一度お試しください。',
          'The game could not be loaded (kolo.js did not come). Check the connection and try again.'));
    }
  };
  document.body.appendChild(script);
  // Watching a board's game (#replay=ID) may be asked from the start.
  load('watch.js').then((watch) => watch.start(Module), (e) => {
    console.log('watching: the controls could not be loaded: ' + e.message);
  });
  // Scores live in the browser's storage; ask it not to clear them when short of room.
  if (navigator.storage && navigator.storage.persist) {
    navigator.storage.persist().then((kept) => {
      console.log(kept ? 'storage: the browser keeps this site\'s data'
        : 'storage: the browser may clear this site\'s data when short of room');
    });
  }
}

start();
