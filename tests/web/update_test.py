#!/usr/bin/python3
"""The page as a plain static host serves it (tools/web/serve.py), in
headless Chromium; one case a run:

update    build 1 visited and kept offline; a game started in tab A; build 2
          copied over build 1. A visitor in tab B stays 1 s and leaves; the
          new build is fetched in the background, and tab B's next visit
          runs build 2. Tab A's game, under way all the while, finishes on
          build 1 and its row is stored.
edited    a host edited index.html (its title, a line of its own): a first
          visit still installs the service worker, the host's title stays
          the page's, and with the server gone a reload plays from the
          offline copy, the edited page with it.
noboard   settings.json names no board: after a game no send panel, and
          nothing is asked of a board.
notboard  settings.json names this site, whose host answers 501 to the
          board's address: after a game no send panel, and no game is sent.
"""
import json
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import ROOT, Browser, fail, run  # noqa: E402
from phone_test import BUILD_HOOK, copy_build, make_build_b, page_build, workers  # noqa: E402
from play_test import GAME_SECONDS, on_title, start_game  # noqa: E402

WEB_DIR = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, 'build', 'web')
CASE = sys.argv[2] if len(sys.argv) > 2 else 'update'
SHOTS = os.environ.get('KOLO_WEB_SHOTS', os.path.join(ROOT, 'build', 'web-update-' + CASE))


def site_copy(root, settings=None):
    """The build's files as a host puts them up, with these settings."""
    copy_build(root)
    if settings is not None:
        with open(os.path.join(root, 'settings.json'), 'w') as f:
            json.dump(settings, f)


def kept_offline(b):
    b.wait('a service worker controlling the page', lambda: b.js('return !!navigator.serviceWorker.controller'), 90,
           lambda: 'workers %s' % workers(b))


def play_to_game_over(b, name):
    rows = len(b.game_rows())
    b.wait(name + ': game over', lambda: len(b.game_rows()) > rows, GAME_SECONDS,
           lambda: 'screens %s, rows %s' % (b.screens()[-2:], b.game_rows()), step=0.5, act=b.roam)


def case_update(b, root):
    b.open(BUILD_HOOK)
    b.wait('build 1: the title', lambda: on_title(b), 60, lambda: 'screens %s' % b.screens())
    kept_offline(b)
    build_1 = page_build(b)
    start_game(b, 'build 1')
    tab_a = b.driver.current_window_handle
    build_2 = make_build_b(root)
    # A visitor who stays a second.
    tab_b = b.new_window(BUILD_HOOK)
    time.sleep(1)
    b.driver.get('about:blank')
    # The visitor is gone; the new build comes in the background. Seen from
    # the site's settings (a page of the site that loads no game).
    b.driver.get(b.url + 'settings.json')
    b.wait('build 2 fetched after a visit of a second', lambda: b.driver.execute_async_script(
        'navigator.serviceWorker.getRegistration().then((r) => arguments[0](!!(r && r.waiting)))'), 120,
        lambda: 'workers %s' % b.driver.execute_async_script(
            'navigator.serviceWorker.getRegistration().then((r) => arguments[0]('
            '[!!(r && r.installing), !!(r && r.waiting), !!(r && r.active)]))'))
    b.open()
    b.wait('the next visit runs build 2', lambda: b.js('return window.KOLO_BUILD') == build_2 and on_title(b), 60,
           lambda: 'build %s, screens %s, console %s' % (b.js('return window.KOLO_BUILD'), b.screens(),
                                                       b.console()[-4:]))
    if page_build(b) != (build_2, 'B', 'B'):
        fail('the next visit runs the files (page, kolo.js, kolo.wasm) %s, not all of build 2' % (page_build(b),))
    # The game under way in tab A all the while: it ends on build 1, stored.
    b.driver.switch_to.window(tab_a)
    if b.screens()[-1:] != ['GameState::onInit()']:
        fail('tab A left its game: screens %s' % b.screens()[-3:])
    play_to_game_over(b, 'tab A')
    if page_build(b) != build_1:
        fail('tab A ran %s, not build 1 %s' % (page_build(b), build_1))
    b.wait('tab A: its game stored', lambda: b.stored_rows() == b.game_rows(), 20,
           lambda: 'stored %s, tab A has %s' % (b.stored_rows(), b.game_rows()))
    # (The browser asks for a favicon for the settings' page; the site has none.)
    errors = [e for e in b.errors() if 'favicon.ico' not in e]
    if errors:
        fail('tab A: the console shows %s' % errors[:5])
    b.driver.switch_to.window(tab_b)
    return 'build %s, then %s by the next visit; tab A finished its game on build 1' % (build_1[0], build_2)


HOST_LINE = '<meta name="author" content="the host">'


def case_edited(b, root):
    page = os.path.join(root, 'index.html')
    with open(page, encoding='utf-8') as f:
        text = f.read()
    text = text.replace('<title>tumblox 1.0(Z82 ver.)</title>', '<title>Our arcade: tumblox</title>' + HOST_LINE)
    with open(page, 'w', encoding='utf-8') as f:
        f.write(text)
    b.open()
    b.wait('the edited page: the title', lambda: on_title(b), 60, lambda: 'screens %s' % b.screens())
    kept_offline(b)
    b.wait('the edited page: its files kept offline', lambda: b.driver.execute_async_script(
        'caches.keys().then((k) => arguments[0](k.some((c) => c === "kolo-" + window.KOLO_BUILD)))'), 60)
    b.stop_server()
    b.open()
    b.wait('offline: the title', lambda: on_title(b), 60, lambda: 'screens %s' % b.screens())
    title = b.js('return document.title')
    if title != 'Our arcade: tumblox':
        fail('the page\'s title is "%s", not the host\'s' % title)
    if not b.js('return !!document.querySelector(\'meta[name="author"]\')'):
        fail('offline the page is not the host\'s edited one')
    start_game(b, 'offline')
    return 'the edited page kept its title and played offline'


def no_panel(b, name):
    """A game played to its end; no send panel."""
    b.open()
    start_game(b, name)
    play_to_game_over(b, name)
    time.sleep(2)
    if b.js('return !!document.getElementById("send")'):
        fail('%s: a send panel is offered' % name)


def case_noboard(b, root):
    no_panel(b, 'no board')
    asked = [path for path, _ in b.server.requests if '/api/' in path]
    if asked:
        fail('no board: the page asked %s' % asked)
    return 'no panel, nothing asked of a board'


def case_notboard(b, root):
    b.server.not_implemented.add('scores')
    no_panel(b, 'not a board')
    asked = [(path, code) for path, code in b.server.requests if '/api/' in path]
    if [path for path, _ in asked if not path.startswith('/api/scores?period=')] or len(asked) > 1:
        fail('not a board: the page asked %s' % asked)
    return 'asked %s once; no panel, nothing sent' % asked


CASES = {'update': (case_update, None), 'edited': (case_edited, None), 'noboard': (case_noboard, {}),
         'notboard': (case_notboard, {'board': '/'})}


def main():
    case, settings = CASES[CASE]
    root = tempfile.mkdtemp(prefix='kolo-host-')
    site_copy(root, settings)
    b = Browser(root, SHOTS)
    try:
        print('web %s: %s' % (CASE, case(b, root)))
    finally:
        b.close()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == '__main__':
    run(main)
