#!/usr/bin/python3
"""Games played in the browser build the board serves under /play/, witnessed
by the board, in headless Chromium (a roaming pointer plays each to its end):

1. A whole game sent from the page's panel under a new name: accepted,
   witnessed (the JSON, the mark on the board's page), the name claimed and
   its key kept by the page with the name.
2. The same player's next game with the page's clock slowed to half speed (a
   hook before the page's scripts that slows performance.now, the clock the
   game paces itself by): refused for timing, in the board's words.
3. A game whose over cannot reach the board (the network off from the last
   life on): sent from the outbox once the network is back, accepted and shown
   unwitnessed; nothing lost.
4. A second browser profile: the name without the key refused as another
   player's; with the key copied in (shown on request in the first) accepted.
5. The board's own page: a game of the Linux build sent through its form is
   accepted unwitnessed, the key its answer shows is kept by the page's script,
   which gives it back to the form for that name, as it does the key the
   game's page kept (the same site).

  board_witness_browser_test.py BOARD WEB_DIR BOARD_REPLAYS"""
import json
import os
import re
import shutil
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'tools'))
sys.path.insert(0, os.path.join(HERE, '..', 'web'))
from player.board import Board  # noqa: E402
from browser import Browser, fail, run  # noqa: E402
from play_test import start_game  # noqa: E402

from selenium.webdriver.common.by import By  # noqa: E402

BOARD, WEB_DIR, BOARD_REPLAYS = sys.argv[1:4]
SHOTS = os.environ.get('KOLO_WEB_SHOTS', os.path.join(HERE, '..', '..', 'build', 'web-witness'))
GAME_SECONDS = 240
ANSWER_SECONDS = 120

# The page's clock, slowed when the test asks (window.__slowClock(rate)),
# from before the page's own scripts run.
SLOW_CLOCK = r'''
(() => {
  const real = performance.now.bind(performance);
  let rate = 1, base = 0, at = 0;
  performance.now = () => base + (real() - at) * rate;
  window.__slowClock = (r) => { const t = real(); base = base + (t - at) * rate; at = t; rate = r; };
})();
'''


def panel_text(b):
    return b.js('const p = document.getElementById("send"); return p ? p.innerText : ""') or ''


def play_game(b, name, first, during=None):
    """From the title, a game played to its end by a roaming pointer, then the
    results; `during(state)` is called as it goes. Returns its stored score."""
    start_game(b, name, first=first)
    rows = len(b.game_rows())

    def over():
        if during:
            during(b.state())
        return b.count(70, 165, 300, 200) > 20 and len(b.game_rows()) > rows

    b.wait(name + ': the game over', over, GAME_SECONDS, lambda: 'screens %s, %s' % (b.screens()[-2:], b.seen()),
           step=0.3, act=b.roam)
    b.click(256, 300)
    b.wait(name + ': the results', lambda: b.screens()[-1:] == ['RecordState::onInit()'], 20,
           lambda: 'screens %s' % b.screens()[-3:])
    return b.game_rows()[-1][1]


def send(b, name, key=None):
    """Sends the last game from the panel under name (and key, when given)."""
    def shown():
        # Where the window has no room beside the picture the panel waits
        # folded to its button: the player opens it.
        return b.js('const p = document.getElementById("send"), o = document.getElementById("send-open");'
                    'if (p && getComputedStyle(p).display != "none") return true;'
                    'if (o && getComputedStyle(o).display != "none") o.click();'
                    'return false;')
    b.wait('the send panel', shown, 30, lambda: 'the panel says %r' % panel_text(b))
    b.js('const f = document.querySelector("#send input[name=name]"); f.value = arguments[0];'
         'f.dispatchEvent(new Event("change"));', name)
    if key is not None:
        b.js('document.querySelector("#send input[name=key]").value = arguments[0]', key)
    b.js('document.querySelector("#send button[type=submit]").click()')


def wait_answer(b, what, words):
    b.wait(what, lambda: all(w in panel_text(b) for w in words), ANSWER_SECONDS,
           lambda: 'the panel says %r' % panel_text(b))


def scores(board, name=None):
    with urllib.request.urlopen(board.url + 'api/scores' + ('?player=' + name if name else ''), timeout=60) as r:
        return json.loads(r.read())['scores']


def kept_key(b, name):
    return b.js('return localStorage.getItem("kolo board key " + arguments[0])', name)


def main():
    folder = tempfile.mkdtemp(prefix='kolo-board-witness-')
    # A copy of the build whose settings name the board that serves it.
    site = os.path.join(folder, 'web')
    shutil.copytree(WEB_DIR, site)
    with open(os.path.join(site, 'settings.json'), 'w') as f:
        json.dump({'board': '/'}, f)
    board = Board(BOARD, ['--data', os.path.join(folder, 'data'), '--web', site, '--verifiers', '2',
                          '--max-cpu-seconds', '120'])
    first = second = None
    try:
        first = Browser(site, SHOTS, url=board.url + 'play/')
        first.open(SLOW_CLOCK)
        b = first

        # 1. Played live and sent: witnessed, the name claimed, its key kept.
        score = play_game(b, 'live', True)
        send(b, 'Kei')
        wait_answer(b, 'the live game accepted and witnessed', ['Kei さんのスコア %d' % score,
                                                                 'Witnessed by the board'])
        mine = scores(board, 'Kei')
        if [(s['score'], s['witnessed']) for s in mine] != [(score, True)]:
            fail('the board lists %s for the game played live' % mine)
        with urllib.request.urlopen(board.url, timeout=60) as r:
            page = r.read().decode()
        row = re.search(r'<td>Kei( <span class="w" title="[^"]+">)?', page)
        if not row or not row.group(1):
            fail('the board\'s page does not mark the witnessed game: %s' % (row and row.group(0)))
        key = kept_key(b, 'Kei')
        if not key or not re.fullmatch(r'[0-9a-f]{32}', key):
            fail('the page did not keep the name\'s key: %r' % key)

        # 2. The page's clock at half speed: the game takes twice its length.
        b.click(256, 300)  # the title again
        slowed = {}

        def slow_once(state):
            if not slowed and state['screen'] and b.screens()[-1:] == ['GameState::onInit()']:
                b.js('window.__slowClock(0.5)')
                slowed['at'] = state['updates']
        play_game(b, 'slowed', False, slow_once)
        b.js('window.__slowClock(1)')
        send(b, 'Kei')
        wait_answer(b, 'the slowed game refused for timing', ['ゲームの速さより遅くプレイされました',
                                                              'played slower than the game runs'])
        if len(scores(board, 'Kei')) != 1:
            fail('the slowed game is on the board: %s' % scores(board, 'Kei'))

        # 3. The network off from the last life on: the over never reaches the
        # board; the game waits in the outbox and goes once the network is back.
        b.click(256, 300)
        offline = {}

        def cut_at_last_life(state):
            if not offline and b.screens()[-1:] == ['GameState::onInit()'] and state['life'] <= 1:
                b.driver.execute_cdp_cmd('Network.enable', {})
                b.driver.execute_cdp_cmd('Network.emulateNetworkConditions', {
                    'offline': True, 'latency': 0, 'downloadThroughput': -1, 'uploadThroughput': -1})
                offline['at'] = state['updates']
        score = play_game(b, 'offline', False, cut_at_last_life)
        send(b, 'Kei')
        wait_answer(b, 'the game waiting to be sent', ['送信待ち'])
        b.driver.execute_cdp_cmd('Network.emulateNetworkConditions', {
            'offline': False, 'latency': 0, 'downloadThroughput': -1, 'uploadThroughput': -1})
        # Earlier answers stay in the panel: the board's list says when it is there.
        b.wait('the game sent once the network is back, unwitnessed',
               lambda: [(s['score'], s['witnessed']) for s in scores(board, 'Kei')].count((score, False)) == 1,
               ANSWER_SECONDS, lambda: 'the board lists %s; the panel says %r' % (scores(board, 'Kei'), panel_text(b)),
               step=1)
        if len(scores(board, 'Kei')) != 2 or b.js('return document.querySelectorAll("#send .answer.waiting").length'):
            fail('after the network came back the board lists %s and the panel says %r'
                 % (scores(board, 'Kei'), panel_text(b)))

        # 4. Another profile (another device): without the key, another
        # player's name; with the key shown here and copied there, taken.
        b.js('document.querySelector("#send .reveal").click()')
        shown = b.js('const k = document.querySelector("#send input[name=key]");'
                     'return [!document.querySelector("#send .key").hidden, k.value]')
        if shown != [True, key]:
            fail('"show the key" shows %s, not the name\'s key' % shown)
        second = Browser(site, SHOTS + '-second', url=board.url + 'play/')
        second.open()
        score = play_game(second, 'second profile', True)
        send(second, 'Kei')
        wait_answer(second, 'the name without its key refused', ['この名前は別のプレイヤーのものです',
                                                                  'This name belongs to another player'])
        send(second, 'Kei', key)
        wait_answer(second, 'the name with the key copied in accepted', ['Kei さんのスコア %d' % score])
        if kept_key(second, 'Kei') != key:
            fail('the second profile did not keep the key it was given')
        # 5. The board's page, in the first profile: a Linux game through its form.
        kept = sorted(n for n in os.listdir(BOARD_REPLAYS) if n.endswith('.kolorep'))
        linux = os.path.join(os.path.abspath(BOARD_REPLAYS), kept[0])
        b.driver.get(board.url)
        b.driver.find_element(By.CSS_SELECTOR, 'input[type=file][name=replay]').send_keys(linux)
        b.driver.find_element(By.CSS_SELECTOR, 'form[enctype] input[name=name]').send_keys('Ren')
        b.driver.find_element(By.CSS_SELECTOR, 'form[enctype] button[type=submit]').click()
        b.wait('the form\'s answer with the new name\'s key', lambda: b.js(
            'const k = document.getElementById("player-key"); return k && k.textContent'), 60,
            lambda: b.js('return document.body.innerText')[:500])
        ren = b.js('return document.getElementById("player-key").textContent')
        if kept_key(b, 'Ren') != ren:
            fail('the board\'s page did not keep the key it showed: %r' % kept_key(b, 'Ren'))
        listed = [(s['platform'], s['witnessed']) for s in scores(board, 'Ren')]
        if listed != [('linux-x86_64', False)]:
            fail('the Linux game sent through the board\'s page is listed as %s' % listed)
        b.driver.get(board.url)
        for name, want in (('Ren', ren), ('Kei', key)):
            b.js('const f = document.querySelector("form[enctype] input[name=name]"); f.value = arguments[0];'
                 'f.dispatchEvent(new Event("change"));', name)
            got = b.js('return document.querySelector("input[name=key]").value')
            if got != want:
                fail('the board\'s form gives %r as the key of %s, not the one kept' % (got, name))
        print('witnessed: a live game marked, a slowed one refused, one offline at its over sent later unwitnessed, '
              'the name taken on a second profile with its key; a Linux game through the board\'s page unwitnessed, '
              'its key kept by the page')
    finally:
        for b in (first, second):
            if b:
                b.close()
        board.stop()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == '__main__':
    run(main)
