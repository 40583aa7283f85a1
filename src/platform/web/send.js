// Sends a finished game to a score board, when the player asks. After a game
// a panel outside the game's picture (layout.js: beside it, or folded to a
// button or in a strip of the window where there is no room) offers the game
// with a name field, remembered for the next visit, and on a computer takes
// the keyboard; while a game is played the panel is gone. The board's address comes
// from settings.json beside the page ({"board": "/"}: this site's own; none,
// or an empty one: no panel).
//
// A game the player sent goes into an outbox in IndexedDB (database
// "kolo-send", store "outbox", the bytes with the name and the score) before
// it is sent, and leaves it only with the board's definitive answer: accepted,
// or already on the board (the same game sent before). Without a network, or
// with a board that does not answer, it waits and goes when the network is
// back, by itself later, or at the next visit, for at most 30 days
// (outbox.js); a board that asks to wait (rate limit, busy) is waited for. A
// definite refusal (a damaged file, a score the game does not reach, ...) is
// said with the board's words and never retried, and the entry stays in the
// outbox, marked refused, with its bytes: nothing is lost. The player may drop
// what waits. Tabs send one at a time (Web Locks), so an entry is not sent
// twice at once.
import {koloBoardAnswering} from './board.js';
import {dueAt, expired, judge, waitingEntries} from './outbox.js';
import {beside as both, both as lines} from './words.js';
import {layout} from './layout.js';

let Module = null;
const NAME_KEY = 'kolo board name';
const ANSWER_WAIT_MS = 120000;
const NAME_MAX = 16;

// Japanese first, as the game writes; English beside it.
const WORDS = {
  region: both('スコアボード', 'Score board'),
  heading: lines('スコアボードに送る', 'Send to the score board'),
  game: (score) => both('スコア ' + score, 'Score ' + score),
  name: both('名前', 'Name'),
  send: both('送る', 'Send'),
  close: both('閉じる', 'Close'),
  sending: both('送っています…', 'Sending…'),
  // The board page's own words for an accepted game (board_page.cpp).
  accepted: (a) => lines(a.name + ' さんのスコア ' + a.score + ' は全期間の ' + a.rank + ' 位です。',
                         a.name + '\'s score ' + a.score + ' is number ' + a.rank + ' of all time.'),
  // A refusal: the board's Japanese words when it gives them, else its
  // page's general one; then its English message.
  refused: (a) => lines((a.message_ja || 'ボードが断りました') + '。', (a.message || a.reason) + '.'),
  offline: lines('送信待ち: ネットワークにつながったら送ります。', 'Waiting to send: it goes once the network is back.'),
  later: (s) => lines('送信待ち: ' + s + ' 秒後にもう一度送ります。', 'Waiting to send: trying again in ' + s + ' s.'),
  silent: lines('送信待ち: ボードが応えません。あとでもう一度送ります。',
                'Waiting to send: the board does not answer; trying again later.'),
  kept: lines('ゲームはこの端末に残してあります。', 'The game stays on this device.'),
  waiting: (n) => both('送信待ち ' + n + ' 件', 'Waiting to send: ' + n),
  drop: both('送らずに捨てる', 'Drop, do not send'),
  dropped: (n) => both(n + ' 件を捨てました', 'Dropped ' + n),
  expired: lines('30 日送れなかったため、もう送りません。', 'Not sent for 30 days: no longer tried.'),
  open: both('スコアボード', 'Score board'),
};

let api = null;
let last = null;  // this visit's last finished game: {key, id, score, bytes}
const answers = new Map();  // key -> {text, kind, score}, this visit's, newest last
let waitingCount = 0;
let folded = false;
// The player opened the folded panel (or finished a game at a computer): it
// may take a strip of the window.
let opened = false;
let timer = 0;
let ui = null;

// ---- the outbox ----

const memory = new Map();
let database = null;

function openOutbox() {
  return new Promise((resolve) => {
    let request;
    try {
      request = indexedDB.open('kolo-send', 1);
    } catch (e) {
      resolve(null);
      return;
    }
    request.onupgradeneeded = () => request.result.createObjectStore('outbox');
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => resolve(null);
  }).then((db) => {
    if (!db) {
      console.log('send: no storage here; a game waiting to be sent lasts as long as the page');
    }
    database = db;
  });
}

function outbox(mode, work) {
  if (!database) {
    return Promise.resolve(work(null));
  }
  return new Promise((resolve, reject) => {
    const tx = database.transaction('outbox', mode);
    const result = work(tx.objectStore('outbox'));
    tx.oncomplete = () => resolve(result && result.onsuccess !== undefined ? result.result : result);
    tx.onerror = () => reject(tx.error);
    tx.onabort = () => reject(tx.error);
  });
}

function entries() {
  return outbox('readonly', (store) => (store ? store.getAll() : [...memory.values()]));
}
function putEntry(entry) {
  return outbox('readwrite', (store) => (store ? store.put(entry, entry.key) : memory.set(entry.key, entry)))
    .then(() => undefined);
}
function removeEntry(key) {
  return outbox('readwrite', (store) => (store ? store.delete(key) : memory.delete(key))).then(() => undefined);
}

// ---- sending ----

// One tab at a time, where the browser can tell.
function alone(work) {
  return navigator.locks ? navigator.locks.request('kolo-send', work) : work();
}

let flushing = null;
let again = null;

// Sends what waits and is due; `network`: the network is back, so what
// waited for it is due now.
function flush(network) {
  if (!api) {
    return Promise.resolve();
  }
  if (flushing) {
    again = {network: network || (again && again.network)};
    return flushing;
  }
  flushing = alone(() => sendDue(network)).catch((e) => {
    console.log('send: the outbox could not be read: ' + e);
  }).then(() => {
    flushing = null;
    if (again) {
      const next = again;
      again = null;
      return flush(next.network);
    }
    return refresh();
  });
  return flushing;
}

async function sendDue(network) {
  for (const entry of waitingEntries(await entries())) {
    if (expired(entry, Date.now())) {
      // Kept, with its bytes, but no longer tried.
      entry.state = 'expired';
      await putEntry(entry);
      tell(entry, WORDS.expired + '\n' + WORDS.kept, 'refused');
      continue;
    }
    const due = dueAt(entry, network);
    if (due > Date.now()) {
      plan(due);
      return;
    }
    if (!(await sendOne(entry))) {
      return;
    }
  }
}

function plan(due) {
  clearTimeout(timer);
  timer = setTimeout(() => flush(false), Math.max(1000, due - Date.now()));
}

function wait(entry, why, ms, text) {
  entry.tries = (entry.tries || 0) + 1;
  entry.wait = why;
  entry.due = Date.now() + ms;
  plan(entry.due);
  return putEntry(entry).then(() => {
    tell(entry, text, 'waiting');
    return false;
  });
}

// True when the next entry may go too.
async function sendOne(entry) {
  tell(entry, WORDS.sending, 'sending');
  let response = null;
  let answer = null;
  const stop = new AbortController();
  const late = setTimeout(() => stop.abort(), ANSWER_WAIT_MS);
  try {
    response = await fetch(api + '?name=' + encodeURIComponent(entry.name), {
      method: 'POST', body: entry.bytes, cache: 'no-store', signal: stop.signal,
      headers: {'Content-Type': 'application/octet-stream'}});
    answer = await response.json().catch(() => null);
  } catch (e) {
    // No answer at all: no network, or nothing listening.
  } finally {
    clearTimeout(late);
  }
  const verdict = judge(response ? response.status : 0, answer, response && response.headers.get('Retry-After'),
                        entry.tries);
  const said = answer && answer.reason ? WORDS.refused(answer) + '\n' : '';
  switch (verdict.kind) {
  case 'sent':
    // Accepted, or already on the board (sent before, from here or elsewhere): done.
    await removeEntry(entry.key);
    tell(entry, verdict.duplicate ? WORDS.refused(answer) : WORDS.accepted(answer), 'sent');
    return true;
  case 'later':
    return wait(entry, 'board', verdict.ms, said + WORDS.later(verdict.ms / 1000));
  case 'refused':
    entry.state = 'refused';
    entry.status = response.status;
    entry.reason = answer && answer.reason;
    entry.message = answer && answer.message;
    entry.message_ja = answer && answer.message_ja;
    await putEntry(entry);
    tell(entry, (answer && answer.reason ? WORDS.refused(answer) :
      WORDS.refused({reason: 'the board answered ' + response.status})) + '\n' + WORDS.kept, 'refused');
    return true;
  default:
    if (!response) {
      return wait(entry, 'network', verdict.ms, navigator.onLine === false ? WORDS.offline : WORDS.silent);
    }
    // Not a board's answer (a proxy's error page, a server in trouble).
    return wait(entry, 'board', verdict.ms, said + WORDS.silent);
  }
}

// The player's choice: what waits is not sent.
async function dropWaiting() {
  const waiting = waitingEntries(await entries());
  for (const entry of waiting) {
    await removeEntry(entry.key);
    answers.delete(entry.key);
  }
  tell({key: 'dropped', score: ''}, WORDS.dropped(waiting.length), 'waiting');
  answers.delete('dropped');
  await refresh();
}

// The player's choice: this game, under this name.
function send(name) {
  if (!last) {
    return;
  }
  try {
    localStorage.setItem(NAME_KEY, name);
  } catch (e) {
    // No storage: the name is asked again next time.
  }
  const entry = {key: last.key, id: last.id, score: last.score, bytes: last.bytes, name: name, state: 'waiting',
                 queued: Date.now(), due: 0, tries: 0};
  tell(entry, WORDS.sending, 'sending');
  putEntry(entry).then(() => flush(true), (e) => {
    // The outbox refused it (storage full): sent from memory this once.
    console.log('send: the game could not be kept in the outbox: ' + e);
    memory.set(entry.key, entry);
    database = null;
    return flush(true);
  });
}

// ---- the panel ----

function tell(entry, text, kind) {
  answers.delete(entry.key);
  answers.set(entry.key, {text: text, kind: kind, score: entry.score});
  show();
}

function refresh() {
  return entries().then((all) => {
    waitingCount = all.filter((e) => e.state === 'waiting').length;
    show();
  }, () => {});
}

function element(tag, props, children) {
  const e = document.createElement(tag);
  Object.assign(e, props || {});
  for (const child of children || []) {
    e.appendChild(child);
  }
  return e;
}

function build() {
  const style = element('style', {textContent: `
    #send, #send-open { position: absolute; z-index: 2; box-sizing: border-box; color: #fff;
      font: 13px/1.3 "kolo page", sans-serif; background: rgba(0, 0, 0, 0.8); border: 1px solid #666; border-radius: 6px;
      touch-action: manipulation; -webkit-user-select: text; user-select: text; }
    #send { padding: 6px 8px; overflow: auto; display: none; }
    #send p { margin: 0 0 4px; white-space: pre-line; overflow-wrap: anywhere; }
    #send .heading { font-weight: bold; padding-right: 30px; }
    #send label { display: block; margin-bottom: 4px; }
    #send input { display: block; box-sizing: border-box; width: 100%; margin-top: 2px; padding: 3px 6px;
      font: 16px "kolo page", sans-serif; color: #000; background: #fff; border: 0; border-radius: 3px; }
    #send button, #send-open { font: 14px "kolo page", sans-serif; min-height: 34px; padding: 4px 12px; cursor: pointer; }
    #send form { margin-bottom: 4px; }
    #send .answers p { font-size: 12px; }
    #send button[type=submit] { color: #000; background: #fff; border: 0; border-radius: 3px; width: 100%; }
    #send .drop { color: #fff; background: none; border: 1px solid #888; border-radius: 3px; width: 100%; }
    #send .close { position: absolute; right: 2px; top: 2px; width: 36px; color: #fff; background: none;
      border: 0; font-size: 20px; padding: 0; }
    #send .answer { color: #ddd; }
    #send .answer.sent { color: #9f9; }
    #send .answer.refused { color: #f99; }
    #send .answer.waiting, #send .count { color: #fd6; }
    #send-open { display: none; white-space: pre-line; overflow-wrap: anywhere; }
    #send :focus-visible, #send-open:focus-visible { outline: 2px solid #6cf; outline-offset: 1px; }
  `});
  document.head.appendChild(style);
  const input = element('input', {type: 'text', name: 'name', maxLength: NAME_MAX, required: true,
                                  autocomplete: 'nickname', enterKeyHint: 'send'});
  try {
    input.value = localStorage.getItem(NAME_KEY) || '';
  } catch (e) {
    // No storage: an empty field.
  }
  const form = element('form', {}, [
    element('label', {textContent: WORDS.name}, [input]),
    element('button', {type: 'submit', textContent: WORDS.send})]);
  form.addEventListener('submit', (e) => {
    e.preventDefault();
    const name = input.value.trim();
    if (name) {
      send(name);
    }
  });
  const close = element('button', {type: 'button', className: 'close', textContent: '×'});
  close.setAttribute('aria-label', WORDS.close);
  close.addEventListener('click', fold);
  const drop = element('button', {type: 'button', className: 'drop', textContent: WORDS.drop});
  drop.addEventListener('click', () => {
    dropWaiting().catch((e) => console.log('send: the outbox could not be emptied: ' + e));
  });
  const panel = element('div', {id: 'send'}, [
    close, element('p', {className: 'heading', textContent: WORDS.heading}),
    element('p', {className: 'game'}), form, element('div', {className: 'answers'}),
    element('p', {className: 'count'}), drop]);
  panel.setAttribute('role', 'region');
  panel.setAttribute('aria-label', WORDS.region);
  panel.querySelector('.answers').setAttribute('aria-live', 'polite');
  const opener = element('button', {id: 'send-open', type: 'button'});
  opener.addEventListener('click', () => {
    folded = false;
    opened = true;
    show();
    takeFocus();
  });
  // What happens on the panel is not the game's: no press, no key (F
  // typed into the name is no full screen), no held text selection.
  for (const node of [panel, opener]) {
    for (const type of ['pointerdown', 'pointerup', 'pointermove', 'pointercancel', 'keydown', 'keyup',
                        'contextmenu', 'selectstart', 'dblclick', 'touchmove', 'gesturestart']) {
      node.addEventListener(type, (e) => e.stopPropagation());
    }
    document.body.appendChild(node);
  }
  // Escape folds it, as × does.
  panel.addEventListener('keydown', (e) => {
    if (e.key === 'Escape') {
      fold();
    }
  });
  ui = {panel: panel, opener: opener, input: input, form: form, send: form.querySelector('button')};
  // Beside the picture where it fits (below it on an upright phone, beside
  // it on a phone held sideways or in a wide window), else folded to its
  // button; opened there, it takes a strip of the window (layout.js).
  layout.add('send', {node: panel, opener: opener, minWidth: 140, maxWidth: 320, openerWidth: 160, wanted: wanted});
}

function fold() {
  folded = true;
  opened = false;
  show();
  if (ui.opener.style.display !== 'none') {
    ui.opener.focus({preventScroll: true});
  }
}

function wanted() {
  const earlier = [...answers.keys()].filter((key) => !last || key !== last.key);
  if (!(last || waitingCount > 0 || earlier.length > 0) || playing()) {
    return 'none';
  }
  return folded ? 'folded' : opened ? 'open' : 'room';
}

function playing() {
  return !!Module.koloIsPlaying;
}

function show() {
  if (!ui) {
    return;
  }
  ui.opener.textContent = waitingCount > 0 ? WORDS.waiting(waitingCount) : WORDS.open;
  ui.panel.querySelector('.game').textContent = last ? WORDS.game(last.score) : '';
  ui.form.style.display = last ? 'block' : 'none';
  const list = ui.panel.querySelector('.answers');
  list.textContent = '';
  const shown = [...answers.entries()].reverse().slice(0, 3);
  for (const [key, answer] of shown) {
    const mine = last && key === last.key;
    const text = (mine ? '' : both('スコア ' + answer.score + ' のゲーム', 'The game of score ' + answer.score) +
                  ':\n') + answer.text;
    list.appendChild(element('p', {className: 'answer ' + answer.kind, textContent: text}));
  }
  ui.panel.querySelector('.count').textContent = waitingCount > 0 ? WORDS.waiting(waitingCount) : '';
  ui.panel.querySelector('.drop').style.display = waitingCount > 0 ? 'block' : 'none';
  layout.update();
}

// The keyboard's place: the name field, or Send when a name is remembered;
// the folded panel's button where the panel has no room. The picture does
// not move for it.
function takeFocus() {
  if (ui.panel.style.display !== 'none') {
    (ui.input.value.trim() ? ui.send : ui.input).focus({preventScroll: true});
  } else if (ui.opener.style.display !== 'none') {
    ui.opener.focus({preventScroll: true});
  }
}

// ---- the game's news (page_hooks.cpp) ----

function gameKept(id, score, bytes) {
  last = {key: id + '-' + score + '.kolorep', id: id, score: score, bytes: bytes};
  answers.delete(last.key);
  folded = false;
  // With a keyboard it opens at once for the name, taking a strip of the
  // window where it must; on a touch screen it waits folded where there is
  // no room beside the picture, and a phone's keyboard is not called up
  // unasked.
  const touch = layout.touch();
  opened = !touch;
  show();
  if (!touch) {
    takeFocus();
  }
}

// ---- start: the board's address, then what waits from earlier visits ----

export function start(module) {
  Module = module;
  return koloBoardAnswering().then((board) => {
    api = board && new URL('api/scores', board).href;
    if (!api) {
      return undefined;
    }
    build();
    Module.koloGameKept = gameKept;
    Module.koloOnPlaying.push(show);
    addEventListener('online', () => flush(true));
    document.addEventListener('visibilitychange', () => {
      if (!document.hidden) {
        refresh();
      }
    });
    return openOutbox().then(() => flush(true));
  }).catch((e) => {
    console.log('send: the outbox cannot start: ' + e.message);
  });
}
