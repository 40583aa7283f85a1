// Watching a game of the score board. The page opened with #replay=ID (a
// board row's "watch" link), or whose address changes to one, fetches that
// replay from the board and plays it in the game through the game's replay
// player: at the game's speed, storing nothing. A bar of the page's own
// (buttons, so mouse, touch and keys reach it) says whose game it is, its
// score and which build recorded it, and pauses, resumes and leaves it; the
// layout (layout.js) puts it beside or below the picture, or in a strip of
// the window the picture leaves it, and while the game plays it keeps out of
// the way until a tap, a click or a key brings it back. A
// fetch that fails or a file the game refuses is said there, and the game
// goes on with its title.
//
// The board is the page's setting `board` in settings.json beside the page
// ({"board": "/"}); without one, the root of this page's own site. The
// replay's facts (the platforms' names, the game's reasons for refusing a
// file) come from the game's own code (replay_facts.js, made at build time).
import {koloBoard} from './board.js';
import {PLATFORMS, REFUSALS} from './replay_facts.js';
import {layout} from './layout.js';

let Module = null;

// How long the bar stays after the game goes on or the player touched it.
const HIDE_MS = 3000;

let bar = null;
let barShown = false;
let hideTimer = 0;
// The game being watched: {id, held, ended}; null when none.
let watching = null;
// Bumped by every new watch and by leaving, so a late answer is dropped.
let turn = 0;

function $(name) {
  return bar.querySelector('[data-kolo="' + name + '"]');
}

function makeBar() {
  if (bar) {
    return;
  }
  bar = document.createElement('div');
  bar.id = 'watch';
  bar.setAttribute('role', 'region');
  bar.setAttribute('aria-label', '観戦 / Watching');
  bar.style.cssText = 'position:absolute;box-sizing:border-box;padding:6px 10px;background:rgba(0,0,0,0.72);' +
      'color:#fff;font:14px "kolo page",sans-serif;display:none;align-items:center;gap:10px;flex-wrap:wrap;' +
      'z-index:2;border:1px solid #666;border-radius:6px;user-select:text;-webkit-user-select:text';
  const part = (tag, name, css) => {
    const e = document.createElement(tag);
    e.dataset.kolo = name;
    e.style.cssText = css || '';
    return e;
  };
  const texts = part('div', 'texts', 'flex:1 1 20em;min-width:0');
  const status = part('div', 'status');
  status.setAttribute('role', 'status');
  status.setAttribute('aria-live', 'polite');
  texts.append(part('div', 'title', 'font-weight:bold'), part('div', 'who'), part('div', 'build'), status);
  const buttons = [part('button', 'pause'), part('button', 'leave')];
  for (const button of buttons) {
    button.type = 'button';
    button.style.cssText = 'min-width:44px;min-height:44px;padding:0 14px;font:15px "kolo page",sans-serif;' +
        'color:#000;background:#fff;border:0;border-radius:4px;touch-action:manipulation';
  }
  buttons[1].textContent = 'やめる / Leave';
  bar.append(texts, ...buttons);
  // The game takes presses anywhere on the page (touch.cpp): those on the
  // bar are the bar's.
  for (const type of ['pointerdown', 'pointermove', 'pointerup', 'pointercancel']) {
    bar.addEventListener(type, (e) => e.stopPropagation());
  }
  $('pause').onclick = () => hold(!watching.held);
  $('leave').onclick = leave;
  document.body.appendChild(bar);
  layout.add('watch', {node: bar, minWidth: 200, maxWidth: 560, display: 'flex', wanted: () => (barShown ? 'open' : 'none')});
  // While the game plays the bar keeps out of the way; a tap, a click or a
  // key brings it back.
  for (const type of ['pointerdown', 'keydown']) {
    document.addEventListener(type, () => {
      if (watching && !watching.held && !watching.ended) {
        showBar(true);
        hideLater();
      }
    }, true);
  }
}

function showBar(on) {
  if (barShown !== on) {
    barShown = on;
    layout.update();
  }
}

// Out of the way once the game has played on for a while untouched, unless
// the keyboard is on it.
function hideLater() {
  clearTimeout(hideTimer);
  hideTimer = setTimeout(() => {
    if (watching && !watching.held && !watching.ended) {
      if (bar.contains(document.activeElement)) {
        hideLater();
      } else {
        showBar(false);
      }
    }
  }, HIDE_MS);
}

function say(name, text) {
  $(name).textContent = text;
  if (barShown) {
    layout.update();
  }
}

function show(id) {
  makeBar();
  say('title', '観戦 / Watching: #' + id);
  say('who', '');
  say('build', '');
  say('status', 'リプレイを読み込んでいます… / Loading the replay…');
  $('pause').style.display = 'none';
  $('leave').textContent = 'やめる / Leave';
  showBar(true);
}

function hold(on) {
  if (!watching || watching.ended) {
    return;
  }
  watching.held = on;
  _kolo_web_hold(on ? 1 : 0);
  $('pause').textContent = on ? '再開 / Resume' : '一時停止 / Pause';
  say('status', on ? '一時停止中 / Paused' : '再生中 / Playing');
  showBar(true);
  if (!on) {
    hideLater();
  }
}

// The game watched stops where it is, and the title comes back.
function stop() {
  turn += 1;
  if (watching) {
    if (watching.held) {
      _kolo_web_hold(0);
    }
    _kolo_web_leave_replay();
    watching = null;
  }
}

// Back to the title: the replay stops, the address forgets it, the bar goes.
function leave() {
  stop();
  if (/^#replay=/.test(location.hash)) {
    history.replaceState(null, '', location.pathname + location.search);
  }
  if (bar) {
    clearTimeout(hideTimer);
    showBar(false);
  }
}

function failed(japanese, english) {
  watching = null;
  showBar(true);
  say('status', japanese + ' / ' + english);
  $('pause').style.display = 'none';
  $('leave').textContent = '閉じる / Close';
  console.log('watch: ' + english);
}

// The board named in the page's settings; without one, this site's own.
function boardAddress() {
  return koloBoard().then((board) => {
    return board || new URL('/', location.href);
  });
}

// The board's row of the game, from its lists (the best of all time, of the
// week and of the day); null when it is in none of them or they fail.
function boardRow(board, id) {
  return Promise.all(['all', 'week', 'today'].map((period) => {
    return fetch(new URL('api/scores?period=' + period, board)).then((response) => {
      return response.ok ? response.json() : {scores: []};
    }).catch(() => {
      return {scores: []};
    });
  })).then((lists) => {
    for (let i = 0; i < lists.length; ++i) {
      const rows = (lists[i] && lists[i].scores) || [];
      for (let j = 0; j < rows.length; ++j) {
        if (String(rows[j].id) === id) {
          return rows[j];
        }
      }
    }
    return null;
  });
}

function whenGameRuns(then) {
  if (Module.koloStats && Module.koloStats.firstPicture) {
    then();
  } else {
    Module.koloWhenRunning.push(then);
  }
}

function watch(id) {
  stop();
  const mine = turn;
  show(id);
  boardAddress().then((board) => {
    const file = fetch(new URL('api/replays/' + id, board)).then((response) => {
      if (!response.ok) {
        throw {status: response.status};
      }
      return response.arrayBuffer();
    });
    return Promise.all([file, boardRow(board, id)]);
  }).then((got) => {
    whenGameRuns(() => {
      if (mine === turn) {
        play(id, new Uint8Array(got[0]), got[1]);
      }
    });
  }, (e) => {
    if (mine !== turn) {
      return;
    }
    if (e && e.status) {
      failed('リプレイを取得できませんでした (' + e.status + ')',
             'The replay could not be fetched from the board (' + e.status + ')');
    } else {
      failed('ボードにつながりませんでした', 'The board could not be reached');
    }
  });
}

function play(id, bytes, row) {
  const p = _malloc(Math.max(bytes.length, 1));
  HEAPU8.set(bytes, p);
  let why = _kolo_web_play_replay(p, bytes.length);
  _free(p);
  if (why) {
    why = UTF8ToString(why);
    failed('このリプレイは再生できません: ' + (REFUSALS[why] || why), 'This replay cannot be played: ' + why);
    return;
  }
  watching = {id: id, held: false, ended: false};
  const origin = UTF8ToString(_kolo_web_replay_origin()).split('\n');
  const platform = PLATFORMS[origin[0]] || [origin[0] + ' 版', 'the ' + origin[0] + ' build'];
  const score = row ? row.score : Number(origin[2]);
  if (row) {
    say('who', row.name + ' さんのゲーム、スコア ' + score + ' / ' + row.name + '\'s game, score ' + score);
  } else {
    say('who', 'スコア ' + score + ' / Score ' + score);
  }
  if (origin[0]) {
    say('build', '記録: ' + platform[0] + ' ' + origin[1] + ' / Recorded by ' + platform[1] + ', version ' +
        origin[1]);
  } else {
    say('build', '記録したビルドはファイルに書かれていません / The file does not name the build that recorded it');
  }
  $('pause').style.display = '';
  hold(false);
}

function fromAddress() {
  const m = /^#replay=(\d{1,18})$/.exec(location.hash);
  if (m) {
    watch(m[1]);
  } else if (bar && barShown) {
    leave();
  }
}

export function start(module) {
  Module = module;
  Module.koloReplayEnded = () => {
    if (watching) {
      watching.ended = true;
      $('pause').style.display = 'none';
      $('leave').textContent = '閉じる / Close';
      say('status', '再生が終わりました / The replay has ended');
      showBar(true);
    }
  };
  addEventListener('hashchange', fromAddress);
  fromAddress();
}
