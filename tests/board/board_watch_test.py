#!/usr/bin/python3
"""A board game watched in the browser build the board serves under /play/:
the game linux.play kept is sent to a board started here with --web, its row's
"watch" link on the board's page is followed in headless Chromium, and the page
plays it to its end with the score and digest the Linux game logged, saying
whose game it is, its score and which build recorded it; pause holds the
game's updates still (a click), resume goes on at the game's pace without
catching up (the keyboard), leave brings the title back and forgets the
address (a tap), none of them a press in the game; nothing is stored. A replay the board does
not have and a file the game refuses are said in words, and the title stays.

  board_watch_test.py BOARD WEB_DIR BOARD_REPLAYS LINUX_REPLAY_DIR"""
import json
import os
import re
import shutil
import sys
import tempfile
import time
import urllib.request

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'tools'))
sys.path.insert(0, os.path.join(HERE, '..', 'web'))
from player.board import Board  # noqa: E402
from browser import Browser, fail, run  # noqa: E402
from play_test import on_title  # noqa: E402
from replay_test import STORED_REPLAYS, ended  # noqa: E402

BOARD, WEB_DIR, BOARD_REPLAYS, LINUX_REPLAY = sys.argv[1:5]
SHOTS = os.environ.get('KOLO_WEB_SHOTS', os.path.join(HERE, '..', '..', 'build', 'web-watch'))
# Bounds for a loaded 2-core machine (the board is a sanitizer build here).
WAIT_SECONDS = 120
# How a replay's platform reads on the page: Japanese, then English.
PLATFORM_WORDS = {'linux-x86_64': ('Linux 版 (x86-64)', 'the Linux build (x86-64)'),
                  'windows-x64': ('Windows 64 ビット版', 'the 64-bit Windows build')}

# The next replay the page fetches comes with one byte changed.
DAMAGE_NEXT_REPLAY = r'''
const plain = window.fetch;
window.fetch = (url, options) => plain(url, options).then((response) => {
  if (!String(url).includes('/api/replays/')) return response;
  window.fetch = plain;
  return response.arrayBuffer().then((b) => {
    const bytes = new Uint8Array(b);
    bytes[bytes.length >> 1] ^= 0x40;
    return new Response(bytes, {status: 200});
  });
});
'''


# Holds the game for arguments[0] ms with the pause button, resumes it, and
# counts the updates of the next half second: [at resume, updates, ms].
HOLD_AND_RESUME = r'''
const [heldMs, done] = arguments;
const updates = () => Number(/updates=(\d+)/.exec(UTF8ToString(_kolo_web_test_state()))[1]);
const button = document.querySelector('#watch [data-kolo=pause]');
button.click();
setTimeout(() => {
  const before = updates();
  button.click();
  const t0 = performance.now();
  setTimeout(() => done([before, updates() - before, performance.now() - t0]), 500);
}, heldMs);
'''


def origin_of(data):
    """The recording build's version and platform from the file's header."""
    def text(at):
        return data[at:at + 24].split(b'\0', 1)[0].decode('ascii')
    return text(200), text(224)


def bar(b, part):
    return b.js('const e = document.querySelector("#watch [data-kolo=%s]"); return e ? e.textContent : null' % part)


def bar_shown(b):
    return b.js('const e = document.getElementById("watch"); return !!e && e.style.display !== "none"')


def tap(b, selector):
    """A finger's tap on an element of the page."""
    x, y = b.js('const r = document.querySelector(arguments[0]).getBoundingClientRect();'
                'return [r.left + r.width / 2, r.top + r.height / 2];', selector)
    b.driver.execute_cdp_cmd('Emulation.setTouchEmulationEnabled', {'enabled': True, 'maxTouchPoints': 5})
    b.driver.execute_cdp_cmd('Input.dispatchTouchEvent', {'type': 'touchStart', 'touchPoints': [{'x': x, 'y': y, 'id': 0}]})
    b.driver.execute_cdp_cmd('Input.dispatchTouchEvent', {'type': 'touchEnd', 'touchPoints': []})


def bar_back(b, by_touch=False):
    """While the game plays the bar keeps out of the way: a click (or a tap)
    on the picture brings it back, and the game does not take it as a press."""
    if not bar_shown(b):
        if by_touch:
            b.driver.execute_cdp_cmd('Emulation.setTouchEmulationEnabled', {'enabled': True, 'maxTouchPoints': 5})
            b.tap(256, 100)
        else:
            b.click(256, 100)
    b.wait('the bar back', lambda: bar_shown(b), 5)


def updates(b):
    return b.state()['updates']


def main():
    with open(os.path.join(LINUX_REPLAY, 'game.kolorep'), 'rb') as f:
        game = f.read()
    with open(os.path.join(LINUX_REPLAY, 'game.summary')) as f:
        expected = f.read().strip()
    recorded = dict(pair.split('=') for pair in expected.split())
    total = int(recorded['updates'])
    version, platform = origin_of(game)
    others = sorted(n for n in os.listdir(BOARD_REPLAYS) if n.endswith('.kolorep'))
    if not others:
        fail('no replay in %s' % BOARD_REPLAYS)
    with open(os.path.join(BOARD_REPLAYS, others[0]), 'rb') as f:
        other = f.read()

    folder = tempfile.mkdtemp(prefix='kolo-board-watch-')
    board = Board(BOARD, ['--data', os.path.join(folder, 'data'), '--web', WEB_DIR, '--verifiers', '1',
                          '--max-cpu-seconds', '120'])
    b = None
    try:
        ids = {}
        for name, data in (('Ann', other), ('Rin', game)):
            status, _, answer = board.submit(name, data)
            if status != 201:
                fail('the board refused %s\'s game: %s %s' % (name, status, answer))
            ids[name] = answer['id']
        b = Browser(WEB_DIR, SHOTS, url=board.url)
        watch_to_the_end(b, board, ids['Rin'], total, expected, recorded, version, platform)
        leave_halfway(b, ids['Rin'])
        refused(b, ids['Rin'])
        nothing_stored(b)
        errors = [e for e in b.errors() if not expected_error(e)]
        if errors:
            fail('errors in the console: %s' % errors)
        print('watched: %s; paused, resumed, left; a missing and a damaged replay said' % expected)
    finally:
        if b:
            b.close()
        board.stop()
        shutil.rmtree(folder, ignore_errors=True)


def expected_error(e):
    # The 404 of the replay the board does not have, the page's setting that
    # this build does not have, and the game's log of the damaged file.
    return re.search(r'/(api/replays/999999|play/settings\.json) - Failed to load resource: the server responded '
                     r'with a status of 404', e) or 'damaged (checksum)' in e


def watch_to_the_end(b, board, game_id, total, expected, recorded, version, platform):
    b.open(url=board.url)
    links = b.driver.find_elements(By.XPATH, "(//tr[td[2][normalize-space()='Rin']])[1]//a[contains(., 'watch')]")
    if not links:
        fail('the board\'s page has no watch link on Rin\'s row: %s' % b.js('return document.body.innerText')[:2000])
    links[0].click()
    b.wait('the watch page', lambda: b.driver.current_url == board.url + 'play/#replay=%d' % game_id, 30,
           lambda: b.driver.current_url)
    b.wait('the replay playing', lambda: b.screens()[-1:] == ['GameState::onInit()'], WAIT_SECONDS,
           lambda: 'screens %s, bar %s' % (b.screens(), bar(b, 'status')))
    started = time.monotonic()
    who, build = bar(b, 'who'), bar(b, 'build')
    score = recorded['score']
    if who != 'Rin さんのゲーム、スコア %s / Rin\'s game, score %s' % (score, score):
        fail('the page says "%s" of whose game it is' % who)
    words = PLATFORM_WORDS[platform]
    if build != '記録: %s %s / Recorded by %s, version %s' % (words[0], version, words[1], version):
        fail('the page says "%s" of the build that recorded a %s %s game' % (build, platform, version))
    b.shot('watching')

    # Paused: the updates stand still; resumed by the keyboard: on at the game's pace.
    b.wait('a few updates of the replay', lambda: updates(b) > 60, 30, lambda: b.seen())
    b.wait('the bar out of the way while the game plays', lambda: not bar_shown(b), 10)
    bar_back(b)
    pause = b.driver.find_element(By.CSS_SELECTOR, '#watch [data-kolo=pause]')
    pause.click()
    held_at = updates(b)
    time.sleep(2)
    if updates(b) != held_at or pause.text != '再開 / Resume' or bar(b, 'status') != '一時停止中 / Paused':
        fail('paused: the updates went from %d to %d; the button says "%s", the bar "%s"'
             % (held_at, updates(b), pause.text, bar(b, 'status')))
    paused_for = 2
    pause.send_keys(Keys.ENTER)
    t0 = time.monotonic()
    b.wait('the updates going on after resume', lambda: updates(b) > held_at, 10, lambda: b.seen())
    time.sleep(1)
    went, took = updates(b) - held_at, time.monotonic() - t0
    if went > 60 * took + 20 or pause.text != '一時停止 / Pause':
        fail('resumed: %d updates in %.1f s; the button says "%s"' % (went, took, pause.text))
    # Short holds, timed in the page: the time held is not caught up after
    # resume (the frame loop's own schedule starts over only every 2 s).
    for held_ms in (300, 500, 700, 900):
        before, went, took = b.driver.execute_async_script(HOLD_AND_RESUME, held_ms)
        if went > 60 * took / 1000 + 8:
            fail('resumed after %d ms held at update %d: %d updates in the next %.0f ms' % (held_ms, before, went, took))
        paused_for += held_ms / 1000

    b.wait('the end of the replay', lambda: ended(b), total / 20 + 30,
           lambda: 'screens %s, %s' % (b.screens(), b.seen()))
    took = time.monotonic() - started
    if ended(b) != expected:
        fail('the watched game ended with "%s", the Linux game with "%s"' % (ended(b), expected))
    if took < total / 60 + paused_for - 3:
        fail('a game of %d updates, paused for %d s, took %.1f s: not the game\'s pace' % (total, paused_for, took))
    b.wait('the title after the game', lambda: b.screens()[-1:] == ['TitleState::onInit()'] and on_title(b), 10,
           lambda: 'screens %s' % b.screens())
    if bar(b, 'status') != '再生が終わりました / The replay has ended':
        fail('after the game the bar says "%s"' % bar(b, 'status'))


def leave_halfway(b, game_id):
    """The address changed to a game: it plays; leave (a tap): the title and
    no more, no address."""
    # The address of the game watched to its end, forgotten: the bar goes.
    b.js('location.hash = ""')
    b.wait('the bar gone with the address', lambda: not bar_shown(b), 10)
    games = b.screens().count('GameState::onInit()')
    b.js('location.hash = "#replay=%d"' % game_id)
    b.wait('the game again', lambda: b.screens().count('GameState::onInit()') == games + 1, WAIT_SECONDS,
           lambda: 'screens %s, bar %s' % (b.screens(), bar(b, 'status')))
    b.wait('a few updates of it', lambda: updates(b) > 120, 30, lambda: b.seen())
    # By touch (the sound already runs: a tap that reached the game would start it).
    bar_back(b, by_touch=True)
    tap(b, '#watch [data-kolo=leave]')
    b.wait('the title after leaving', lambda: b.screens()[-1:] == ['TitleState::onInit()'] and on_title(b), 10,
           lambda: 'screens %s' % b.screens())
    time.sleep(1)
    if b.js('return location.hash') or bar_shown(b) or b.screens()[-1] != 'TitleState::onInit()':
        fail('after leaving: address "%s", the bar %s, screens %s'
             % (b.js('return location.href'), 'shown' if bar_shown(b) else 'gone', b.screens()[-3:]))
    if sum('リプレイ終了' in line for _, line in b.console()) != 1:
        fail('the game left half-way still ran to its end')
    b.shot('left')


def refused(b, game_id):
    """A replay the board does not have, then a damaged file: each said, the title kept."""
    for case, hook, japanese, english in (
            ('missing', '', 'リプレイを取得できませんでした (404)', 'The replay could not be fetched from the board (404)'),
            ('damaged', DAMAGE_NEXT_REPLAY, 'このリプレイは再生できません: リプレイファイルが壊れています (チェックサムが合いません)',
             'This replay cannot be played: damaged (checksum)')):
        b.js(hook + 'location.hash = arguments[0]', '#replay=%d' % (999999 if case == 'missing' else game_id))
        want = japanese + ' / ' + english
        b.wait('the %s replay said' % case, lambda: bar(b, 'status') == want, WAIT_SECONDS,
               lambda: 'the bar says "%s"' % bar(b, 'status'))
        time.sleep(1)
        if b.screens()[-1] != 'TitleState::onInit()' or not on_title(b):
            fail('a %s replay: the title went away (screens %s)' % (case, b.screens()[-3:]))
        close = b.driver.find_element(By.CSS_SELECTOR, '#watch [data-kolo=leave]')
        if close.text != '閉じる / Close':
            fail('a %s replay: the bar offers "%s"' % (case, close.text))
        close.click()
        if bar_shown(b) or b.js('return location.hash'):
            fail('a %s replay: closed, the bar is still there or the address kept' % case)


def nothing_stored(b):
    time.sleep(1)
    if b.game_rows():
        fail('the watched games stored scores: %s' % b.game_rows())
    rows = b.stored_rows()
    if rows:
        fail('the watched games stored scores in IndexedDB: %s' % rows)
    stored = b.driver.execute_async_script(STORED_REPLAYS)
    if stored:
        fail('the watched games stored replays: %s' % stored)


if __name__ == '__main__':
    run(main)
