// Watching a game of the score board. The page opened with #replay=ID (a
// board row's "watch" link), or whose address changes to one, fetches that
// replay from the board and plays it in the game through the game's replay
// player: at the game's speed, storing nothing. A bar of the page's own
// (buttons, so mouse, touch and keys reach it) says whose game it is, its
// score and which build recorded it, and pauses, resumes and leaves it. A
// fetch that fails or a file the game refuses is said there, and the game
// goes on with its title.
//
// The board is the page's setting `board` in settings.json beside the page
// ({"board": "/"}); without one, the root of this page's own site.
'use strict';
(function () {
  var PLATFORMS = {
    'linux-x86_64': ['Linux 版 (x86-64)', 'the Linux build (x86-64)'],
    'windows-x64': ['Windows 64 ビット版', 'the 64-bit Windows build'],
    'windows-x86': ['Windows 32 ビット版', 'the 32-bit Windows build'],
    'web': ['ブラウザ版', 'the browser build'],
  };
  // The game's reasons (replayErrorName) in Japanese, as its log says them.
  var REFUSALS = {
    'cannot be read': 'ファイルを読めません',
    'too large': 'ファイルが大きすぎます',
    'truncated': 'ファイルが途中で切れています',
    'not a replay file': 'リプレイファイルではありません',
    'unknown version': 'このバージョンでは再生できないファイルです',
    'damaged (checksum)': 'ファイルが壊れています (チェックサムが合いません)',
    'damaged (content)': 'ファイルの中身が壊れています',
  };

  // How long the bar stays after the game goes on or the player touched it.
  var HIDE_MS = 3000;
  var bar = null;
  // The game being watched: {id, held, ended}; null when none.
  var watching = null;
  // Bumped by every new watch and by leaving, so a late answer is dropped.
  var turn = 0;
  var gameRuns = [];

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
        'color:#fff;font:14px "kolo page",sans-serif;display:none;align-items:center;gap:10px;flex-wrap:wrap;z-index:2;' +
        'border:1px solid #666;border-radius:6px;user-select:text;-webkit-user-select:text';
    bar.innerHTML = '<div style="flex:1 1 20em;min-width:0">' +
        '<div data-kolo="title" style="font-weight:bold"></div>' +
        '<div data-kolo="who"></div><div data-kolo="build"></div>' +
        '<div data-kolo="status" role="status" aria-live="polite"></div></div>' +
        '<button type="button" data-kolo="pause"></button>' +
        '<button type="button" data-kolo="leave">やめる / Leave</button>';
    var buttons = bar.querySelectorAll('button');
    for (var i = 0; i < buttons.length; ++i) {
      buttons[i].style.cssText = 'min-width:44px;min-height:44px;padding:0 14px;font:15px "kolo page",sans-serif;' +
          'color:#000;background:#fff;border:0;border-radius:4px;touch-action:manipulation';
    }
    // The game takes presses anywhere on the page (touch.cpp): those on the
    // bar are the bar's.
    ['pointerdown', 'pointermove', 'pointerup', 'pointercancel'].forEach(function (type) {
      bar.addEventListener(type, function (e) { e.stopPropagation(); });
    });
    $('pause').onclick = function () { hold(!watching.held); };
    $('leave').onclick = leave;
    document.body.appendChild(bar);
    // Beside or below the picture where it fits, else in a strip of the
    // window that the picture leaves it (layout.js).
    koloLayout.add('watch', {node: bar, minWidth: 200, maxWidth: 560, display: 'flex',
                             wanted: function () { return barShown ? 'open' : 'none'; }});
    // While the game plays the bar keeps out of the way; a tap, a click or
    // a key brings it back.
    ['pointerdown', 'keydown'].forEach(function (type) {
      document.addEventListener(type, function () {
        if (watching && !watching.held && !watching.ended) {
          showBar(true);
          hideLater();
        }
      }, true);
    });
  }

  var barShown = false;
  var hideTimer = 0;

  function showBar(on) {
    if (barShown !== on) {
      barShown = on;
      koloLayout.update();
    }
  }

  // Out of the way once the game has played on for a while untouched, unless
  // the keyboard is on it.
  function hideLater() {
    clearTimeout(hideTimer);
    hideTimer = setTimeout(function () {
      if (watching && !watching.held && !watching.ended && !bar.contains(document.activeElement)) {
        showBar(false);
      } else if (watching && !watching.held && !watching.ended) {
        hideLater();
      }
    }, HIDE_MS);
  }

  function say(name, text) {
    $(name).textContent = text;
    if (barShown) {
      koloLayout.update();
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
    return koloBoard().then(function (board) {
      return board || new URL('/', location.href);
    });
  }

  // The board's row of the game, from its lists (the best of all time, of the
  // week and of the day); null when it is in none of them or they fail.
  function boardRow(board, id) {
    return Promise.all(['all', 'week', 'today'].map(function (period) {
      return fetch(new URL('api/scores?period=' + period, board)).then(function (response) {
        return response.ok ? response.json() : {scores: []};
      }).catch(function () {
        return {scores: []};
      });
    })).then(function (lists) {
      for (var i = 0; i < lists.length; ++i) {
        var rows = (lists[i] && lists[i].scores) || [];
        for (var j = 0; j < rows.length; ++j) {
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
      gameRuns.push(then);
    }
  }

  function watch(id) {
    stop();
    var mine = turn;
    show(id);
    boardAddress().then(function (board) {
      var file = fetch(new URL('api/replays/' + id, board)).then(function (response) {
        if (!response.ok) {
          throw {status: response.status};
        }
        return response.arrayBuffer();
      });
      return Promise.all([file, boardRow(board, id)]);
    }).then(function (got) {
      whenGameRuns(function () {
        if (mine === turn) {
          play(id, new Uint8Array(got[0]), got[1]);
        }
      });
    }, function (e) {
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
    var p = _malloc(Math.max(bytes.length, 1));
    HEAPU8.set(bytes, p);
    var why = _kolo_web_play_replay(p, bytes.length);
    _free(p);
    if (why) {
      why = UTF8ToString(why);
      failed('このリプレイは再生できません: ' + (REFUSALS[why] || why), 'This replay cannot be played: ' + why);
      return;
    }
    watching = {id: id, held: false, ended: false};
    var origin = UTF8ToString(_kolo_web_replay_origin()).split('\n');
    var platform = PLATFORMS[origin[0]] || [origin[0] + ' 版', 'the ' + origin[0] + ' build'];
    var score = row ? row.score : Number(origin[2]);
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
    var m = /^#replay=(\d{1,18})$/.exec(location.hash);
    if (m) {
      watch(m[1]);
    } else if (bar && barShown) {
      leave();
    }
  }

  var shown = Module.koloTitleShown;
  Module.koloTitleShown = function () {
    if (shown) {
      shown.apply(this, arguments);
    }
    var waiting = gameRuns;
    gameRuns = [];
    waiting.forEach(function (then) { then(); });
  };
  Module.koloReplayEnded = function () {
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
})();
