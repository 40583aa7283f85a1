#!/usr/bin/python3
"""A finished game sent to a score board from the page, in headless Chromium:
a real board (kolo-board --web build/web) serves the page under /play/ on its
own origin, and the page's settings.json names that board ("/": a copy of the
build, whose own settings name none).

  send_test.py BOARD WEB_DIR CASE

desktop  a whole game played with the mouse; no panel while playing; after it
         the panel beside or over the picture's corner; the name typed (an F
         in it is no full screen), the button clicked: the board lists the
         game with the results' score, the page shows the rank; clicks on
         the panel are no presses of the game's; sent again from the
         keyboard (Tab to the button, Enter), the board's
         words say it is there already, and it is listed once; the panel
         goes when the next game starts; the name is there after a reload.
phone    the same by touch on an 844 x 390 phone: the panel in the black
         area beside the picture, clear of it and of the full-screen control;
         a screenshot of it for the README; turned upright, the panel below
         the picture.
offline  the network goes off at the end of a game: the send waits, says so,
         survives a reload (the page from its service worker), and goes
         through once the network is back: one row on the board, one POST
         answered, the outbox empty.
refusal  a board that plays no game longer than a second and takes one
         submission a minute: the game is refused with the board's words,
         kept on the device (outbox and replays); a damaged copy is first
         held back by the rate limit (its words, waiting), then sent by
         itself and refused as damaged; nothing listed, nothing lost."""
import base64
import json
import os
import random
import sys
import tempfile
import time
import shutil

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import ROOT, Browser, fail, run  # noqa: E402
from play_test import on_title, sounds_here, start_game  # noqa: E402

from player.board import Board  # noqa: E402

BOARD, WEB_DIR, CASE = sys.argv[1], sys.argv[2], sys.argv[3]
SHOTS = os.environ.get('KOLO_WEB_SHOTS', os.path.join(ROOT, 'build', 'web-send-' + CASE))
GAME_SECONDS = 180
# The board plays the game again before it answers (a sanitizer build here).
ANSWER_SECONDS = 120

# Counts the board's answers to the page's POSTs, across reloads.
COUNT_HOOK = r'''
const originalFetch = window.fetch;
window.fetch = function (url, options) {
  const made = originalFetch.apply(this, arguments);
  if (options && options.method === 'POST' && String(url).includes('/api/scores')) {
    made.then(() => localStorage.setItem('test answered posts',
                                         String(Number(localStorage.getItem('test answered posts') || 0) + 1)));
  }
  return made;
};
'''


def panel(b):
    """The send panel as the player sees it: shown, its rectangle, its words."""
    return b.js('''const p = document.getElementById('send');
        if (!p) return {shown: false, text: '', rect: null};
        const r = p.getBoundingClientRect();
        return {shown: getComputedStyle(p).display != 'none', text: p.innerText, rect: [r.left, r.top, r.right, r.bottom]};''')


def rect_of(b, selector):
    return b.js('const r = document.querySelector(arguments[0]).getBoundingClientRect();'
                'return [r.left, r.top, r.right, r.bottom];', selector)


def overlaps(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


def board_rows(board, name=None):
    status, answer = board.scores()
    if status != 200:
        fail('the board answered %s: %s' % (status, answer))
    return [(r['name'], r['score']) for r in answer['scores'] if name is None or r['name'] == name]


def outbox(b):
    """The outbox's entries: (key, state, name, score, the bytes in base64)."""
    return b.driver.execute_async_script('''
        const done = arguments[0];
        const open = indexedDB.open('kolo-send', 1);
        open.onupgradeneeded = () => open.result.createObjectStore('outbox');
        open.onerror = () => done([]);
        open.onsuccess = () => {
          const all = open.result.transaction('outbox').objectStore('outbox').getAll();
          all.onsuccess = () => {
            open.result.close();
            done(all.result.map((e) => {
              let s = '';
              for (let i = 0; i < e.bytes.length; i += 8192) s += String.fromCharCode.apply(null, e.bytes.subarray(i, i + 8192));
              return [e.key, e.state, e.name, e.score, btoa(s)];
            }));
          };
        };''')


def kept_replay(b, key):
    """The bytes the replays store keeps under key, base64, or None."""
    return b.driver.execute_async_script('''
        const [key, done] = arguments;
        const open = indexedDB.open('kolo-replays', 1);
        open.onupgradeneeded = () => open.result.createObjectStore('replays');
        open.onsuccess = () => {
          const get = open.result.transaction('replays').objectStore('replays').get(key);
          get.onsuccess = () => {
            open.result.close();
            const e = get.result;
            if (!e) { done(null); return; }
            let s = '';
            for (let i = 0; i < e.bytes.length; i += 8192) s += String.fromCharCode.apply(null, e.bytes.subarray(i, i + 8192));
            done(btoa(s));
          };
        };''', key)


# ---- playing ----

def game_over(b, rows_before):
    return b.count(70, 165, 300, 200) > 20 and len(b.game_rows()) > rows_before


def play_with_mouse(b, name):
    """From the title, a whole game with the mouse; the results shown.
    Returns the game's score as the results have it (its stored row)."""
    start_game(b, name)
    rows = len(b.game_rows())
    time.sleep(1)
    if panel(b)['shown']:
        fail('the send panel is shown while the game is played: %s' % panel(b))
    b.wait('game over, played by a roaming pointer', lambda: game_over(b, rows), GAME_SECONDS,
           lambda: 'screens %s, rows %s' % (b.screens()[-2:], b.game_rows()), step=0.3, act=b.roam)
    return to_results(b, lambda: b.click(256, 300))


def to_results(b, press):
    b.shot('gameover')
    press()
    b.wait('the results', lambda: b.screens()[-1:] == ['RecordState::onInit()'], 20, lambda: 'screens %s' % b.screens())
    time.sleep(0.5)
    b.shot('results')
    return b.game_rows()[-1][1]


def play_by_touch(b):
    b.tap(256, 300)
    b.wait('the sound after the first tap',
           lambda: b.js('return Module.koloAudio.context && Module.koloAudio.context.state') == 'running', 20,
           lambda: 'audio context %s' % b.js('return Module.koloAudio.context && Module.koloAudio.context.state'))
    time.sleep(0.5)
    for screen in ('TutorialState', 'GameState'):
        b.tap(256, 300)
        b.wait('a tap leading to ' + screen, lambda: b.screens()[-1:] == [screen + '::onInit()'], 20,
               lambda: 'screens %s' % b.screens())
    rows = len(b.game_rows())

    def roam():
        b.fingers('touchMove', {0: (random.randint(128, 384), random.randint(112, 272))})

    b.fingers('touchStart', {0: (256, 192)})
    time.sleep(1)
    if panel(b)['shown']:
        fail('the send panel is shown while the game is played: %s' % panel(b))
    b.wait('game over, played by a roaming finger', lambda: game_over(b, rows), GAME_SECONDS,
           lambda: 'screens %s, rows %s' % (b.screens()[-2:], b.game_rows()), step=0.3, act=roam)
    b.fingers('touchEnd', {})
    return to_results(b, lambda: b.tap(256, 300))


# ---- the panel, used as a player does ----

def centre(b, selector):
    r = rect_of(b, selector)
    return (r[0] + r[2]) / 2, (r[1] + r[3]) / 2


def press(b, selector, touch):
    """A click (or a tap) on the element, as real input at its place."""
    x, y = centre(b, selector)
    if touch:
        b.driver.execute_cdp_cmd('Input.dispatchTouchEvent', {'type': 'touchStart', 'touchPoints': [{'x': x, 'y': y}]})
        b.driver.execute_cdp_cmd('Input.dispatchTouchEvent', {'type': 'touchEnd', 'touchPoints': []})
    else:
        for kind in ('mouseMoved', 'mousePressed', 'mouseReleased'):
            b.driver.execute_cdp_cmd('Input.dispatchMouseEvent', {'type': kind, 'x': x, 'y': y, 'button': 'left',
                                                                  'clickCount': 1})


def type_name(b, name, touch):
    press(b, '#send input', touch)
    b.wait('the name field focused', lambda: b.js('return document.activeElement == document.querySelector("#send input")'),
           5, lambda: 'focus on %s' % b.js('return document.activeElement.outerHTML.slice(0, 80)'))
    b.js('document.querySelector("#send input").select()')
    for c in name:
        b.driver.execute_cdp_cmd('Input.dispatchKeyEvent', {'type': 'keyDown', 'key': c, 'text': c,
                                                            'code': 'Key' + c.upper() if c.isalpha() else ''})
        b.driver.execute_cdp_cmd('Input.dispatchKeyEvent', {'type': 'keyUp', 'key': c})
    got = b.js('return document.querySelector("#send input").value')
    if got != name:
        fail('typed %r into the name field, it holds %r' % (name, got))


def answer_shown(b, *words):
    return all(w in panel(b)['text'] for w in words)


def wait_answer(b, what, words, seconds=ANSWER_SECONDS):
    b.wait(what, lambda: answer_shown(b, *words), seconds, lambda: 'the panel says %r' % panel(b)['text'])


def send_and_rank(b, board, name, score, touch):
    """Sends the last game under name; the board lists it and the page says its rank."""
    results = b.screens().count('RecordState::onInit()')
    if board_rows(board):
        fail('the game went to the board before the player sent it: %s' % board_rows(board))
    type_name(b, name, touch)
    if b.js('return !!document.fullscreenElement'):
        fail('typing %r into the name field switched full screen on' % name)
    press(b, '#send button[type=submit]', touch)
    wait_answer(b, 'the rank of the game sent', ['%s さんのスコア %d は全期間の' % (name, score),
                                                "%s's score %d is number" % (name, score)])
    rows = board_rows(board, name)
    if rows != [(name, score)]:
        fail('the board lists %s for %s, not the game of score %d' % (rows, name, score))
    if b.screens().count('RecordState::onInit()') != results or b.screens()[-1:] != ['RecordState::onInit()']:
        fail('a press on the panel reached the game: screens %s' % b.screens()[-3:])
    return panel(b)['text']


def board_site(folder):
    """A copy of the build whose settings name the board that serves it."""
    site = os.path.join(folder, 'web')
    shutil.copytree(WEB_DIR, site)
    with open(os.path.join(site, 'settings.json'), 'w') as f:
        json.dump({'board': '/'}, f)
    return site


def new_board(folder, extra=()):
    return Board(BOARD, ['--data', os.path.join(folder, 'data'), '--web', board_site(folder), '--verifiers', '1',
                         '--max-cpu-seconds', '120'] + list(extra))


# ---- the cases ----

def case_desktop(b, board):
    b.open()
    score = play_with_mouse(b, 'desktop')
    p = panel(b)
    if not p['shown'] or 'スコアボードに送る' not in p['text'] or 'スコア %d' % score not in p['text']:
        fail('after the game the panel does not offer it: %s' % p)
    b.driver.save_screenshot(os.path.join(SHOTS, 'desktop-panel.png'))
    said = send_and_rank(b, board, 'Fifi', score, False)
    # Again, from the keyboard (Tab to the button, Enter): the board knows
    # the game, the page says so in the board's words, one row.
    b.js('document.activeElement.blur()')
    for _ in range(8):
        b.keystroke('Tab', 9)
        if b.js('return document.activeElement == document.querySelector("#send button[type=submit]")'):
            break
    else:
        fail('Tab does not reach the send button: %s' % b.js('return document.activeElement.outerHTML.slice(0, 80)'))
    b.keystroke('Enter', 13, '\r')
    wait_answer(b, 'the board\'s words for the game sent again',
                ['このゲームはもうボードに載っています', 'this game is on the board already'])
    if board_rows(board) != [('Fifi', score)]:
        fail('sent twice, the board lists %s' % board_rows(board))
    if outbox(b):
        fail('the outbox keeps %s after the board had the game' % outbox(b))
    # On to the next game: the panel stays on the title and goes with play.
    b.click(256, 300)
    b.wait('the title after the results', lambda: b.screens()[-1:] == ['TitleState::onInit()'], 20,
           lambda: 'screens %s' % b.screens()[-3:])
    b.click(256, 300)
    b.wait('the tutorial', lambda: b.screens()[-1:] == ['TutorialState::onInit()'], 20,
           lambda: 'screens %s' % b.screens()[-3:])
    b.wait('the panel gone while playing', lambda: not panel(b)['shown'], 5, lambda: str(panel(b)))
    b.open()
    b.wait('the title after a reload', lambda: on_title(b), 60, lambda: 'screens %s' % b.screens())
    b.wait('the name remembered', lambda: b.js('const i = document.querySelector("#send input");'
                                               'return i && i.value') == 'Fifi', 30,
           lambda: 'field %s' % b.js('const i = document.querySelector("#send input"); return i && i.value'))
    # The board's 409 for the game sent again is the browser's to log.
    errors = [e for e in b.errors() if 'api/scores?name=Fifi' not in e or 'status of 409' not in e]
    if errors:
        fail('the console shows %s' % errors[:5])
    # The board's page with the game, for the README.
    b.driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride', {'width': 900, 'height': 820,
                                                                      'deviceScaleFactor': 1, 'mobile': False})
    b.driver.get(board.url)
    b.driver.save_screenshot(os.path.join(SHOTS, 'board.png'))
    return 'score %d sent as Fifi: %r' % (score, said)


def case_phone(b, board):
    b.emulate_phone(844, 390)
    b.open()
    b.wait('the title', lambda: on_title(b), 60, lambda: 'screens %s' % b.screens())
    sounds_here(b, 'phone')
    score = play_by_touch(b)
    p = panel(b)
    canvas = rect_of(b, '#screen')
    control = rect_of(b, '#fullscreen')
    if not p['shown'] or 'スコア %d' % score not in p['text']:
        fail('after the game the panel does not offer it: %s' % p)
    if overlaps(p['rect'], canvas) or overlaps(p['rect'], control) or p['rect'][2] > 844 or p['rect'][3] > 390:
        fail('the panel %s is not beside the picture %s, clear of the control %s' % (p['rect'], canvas, control))
    said = send_and_rank(b, board, 'Momo', score, True)
    b.driver.save_screenshot(os.path.join(SHOTS, 'send-phone.png'))
    view = b.js('return [scrollX, scrollY, visualViewport.scale]')
    if view != [0, 0, 1]:
        fail('the page moved while the name was typed: %s' % view)
    # Upright: the panel whole in the black above or below the picture, which
    # keeps the window's width (the answer, with the player's key, may be too
    # tall for the room below; the layout then takes the room above).
    b.emulate_phone(390, 844)

    def clear():
        p, canvas = panel(b), rect_of(b, '#screen')
        return (p['shown'] and (p['rect'][1] >= canvas[3] or p['rect'][3] <= canvas[1]) and p['rect'][1] >= 0
                and p['rect'][3] <= 844 and canvas[2] - canvas[0] > 380)
    b.wait('the panel above or below the picture on the phone held upright', clear, 10,
           lambda: 'panel %s, picture %s' % (panel(b)['rect'], rect_of(b, '#screen')))
    b.driver.save_screenshot(os.path.join(SHOTS, 'send-phone-upright.png'))
    return 'score %d sent as Momo: %r' % (score, said)


def case_offline(b, board):
    b.open(COUNT_HOOK)
    b.wait('a service worker controlling the page', lambda: b.js('return !!navigator.serviceWorker.controller'), 120,
           lambda: 'console %s' % b.console()[-3:])
    b.open()
    start_game(b, 'offline')
    rows = len(b.game_rows())
    b.wait('game over', lambda: game_over(b, rows), GAME_SECONDS,
           lambda: 'screens %s, rows %s' % (b.screens()[-2:], b.game_rows()), step=0.3, act=b.roam)
    network(b, False)
    score = to_results(b, lambda: b.click(256, 300))
    type_name(b, 'Nori', False)
    press(b, '#send button[type=submit]', False)
    waiting = ['送信待ち 1 件', 'Waiting to send: 1', 'ネットワークにつながったら送ります']
    wait_answer(b, 'the game waiting to be sent', waiting, 30)
    b.driver.save_screenshot(os.path.join(SHOTS, 'offline-waiting.png'))
    if [e[1:4] for e in outbox(b)] != [['waiting', 'Nori', score]]:
        fail('the outbox holds %s' % [e[:4] for e in outbox(b)])
    b.open()
    b.wait('the title offline', lambda: on_title(b), 60, lambda: 'screens %s' % b.screens())
    wait_answer(b, 'still waiting after the reload', waiting, 30)
    if board_rows(board):
        fail('the board lists %s while the page was offline' % board_rows(board))
    # Its next try by itself is a minute or more away: it goes sooner only
    # because the browser says the network is back.
    due = b.driver.execute_async_script("""
        const done = arguments[0];
        const open = indexedDB.open('kolo-send', 1);
        open.onsuccess = () => {
          const all = open.result.transaction('outbox').objectStore('outbox').getAll();
          all.onsuccess = () => { open.result.close(); done(all.result.map((e) => e.due - Date.now())); };
        };""")
    if len(due) != 1 or due[0] < 45000:
        fail('the waiting game would be tried again in %s ms' % due)
    network(b, True)
    t0 = time.monotonic()
    wait_answer(b, 'the game sent once the network is back', ['Nori さんのスコア %d は全期間の 1 位です' % score])
    if (time.monotonic() - t0) * 1000 > due[0] - 5000:
        fail('the game went only with its next try by itself, %.0f s after the network was back'
             % (time.monotonic() - t0))
    time.sleep(2)
    if board_rows(board) != [('Nori', score)] or outbox(b):
        fail('once back online the board lists %s, the outbox holds %s' % (board_rows(board), outbox(b)))
    answered = b.js('return localStorage.getItem("test answered posts")')
    if answered != '1':
        fail('the board answered %s POSTs of the page, not 1' % answered)
    return 'score %d waited offline through a reload, then sent once' % score


def network(b, on):
    b.driver.execute_cdp_cmd('Network.enable', {})
    b.driver.execute_cdp_cmd('Network.emulateNetworkConditions', {
        'offline': not on, 'latency': 0, 'downloadThroughput': -1, 'uploadThroughput': -1})


def case_refusal(b, board):
    b.open()
    score = play_with_mouse(b, 'refusal')
    key = '%d-%d.kolorep' % b.game_rows()[-1]
    type_name(b, 'Rex', False)
    press(b, '#send button[type=submit]', False)
    wait_answer(b, 'the board\'s refusal in its words', ['このボードが再生するより長いゲームです',
                                                         'the game is longer than this board plays',
                                                         'ゲームはこの端末に残してあります'])
    box = outbox(b)
    replay = kept_replay(b, key)
    if [e[:4] for e in box] != [[key, 'refused', 'Rex', score]] or not replay or box[0][4] != replay:
        fail('after the refusal the outbox holds %s, the replays store %s bytes under %s'
             % ([e[:4] for e in box], replay and len(replay), key))
    # A damaged copy of the game: the board limits the page first.
    damaged = bytearray(base64.b64decode(replay))
    damaged[300] ^= 0x01
    b.js('Module.koloGameKept(9001, 5, Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0)))',
         base64.b64encode(bytes(damaged)).decode())
    b.wait('the panel offers the damaged game', lambda: 'スコア 5' in panel(b)['text'], 10, lambda: str(panel(b)))
    press(b, '#send button[type=submit]', False)
    wait_answer(b, 'the rate limit said, the game waiting',
                ['このアドレスからの送信が多すぎます', 'too many submissions', '秒後にもう一度送ります', '送信待ち 1 件'], 60)
    b.driver.save_screenshot(os.path.join(SHOTS, 'rate-limited.png'))
    wait_answer(b, 'the damaged game sent by itself after the wait, refused',
                ['ファイルが読めるリプレイではありません', 'the file is not a readable replay'], 120)
    if board_rows(board):
        fail('the board lists %s' % board_rows(board))
    box = sorted(e[:4] for e in outbox(b))
    if box != sorted([['9001-5.kolorep', 'refused', 'Rex', 5], [key, 'refused', 'Rex', score]]):
        fail('the outbox holds %s' % box)
    if kept_replay(b, key) != replay:
        fail('the game\'s replay is gone from the replays store')
    return 'score %d refused as too long, a damaged copy limited then refused; both kept' % score


def main():
    folder = tempfile.mkdtemp(prefix='kolo-send-')
    extra = ['--max-updates', '60', '--submissions-per-minute', '1'] if CASE == 'refusal' else []
    board = new_board(folder, extra)
    b = None
    try:
        b = Browser(WEB_DIR, SHOTS, url=board.url + 'play/')
        t0 = time.monotonic()
        said = {'desktop': case_desktop, 'phone': case_phone, 'offline': case_offline,
                'refusal': case_refusal}[CASE](b, board)
        print('web send %s: %s; took %d s; pictures in %s' % (CASE, said, time.monotonic() - t0, SHOTS))
    finally:
        if b:
            b.close()
        board.stop()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == '__main__':
    run(main)
