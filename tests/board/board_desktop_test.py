#!/usr/bin/python3
"""Games of the desktop builds sent through the board's page, as their players
would send them: the game linux.play kept (the Linux program) chosen with the
form's file field, and the last game wine.play kept (the Windows program
under Wine) dropped on the page, each with a name, in headless Chromium. The
answer pages say each was accepted, and the board lists both with the
updates and scores their games logged, and the platform that recorded them;
the Windows game's watch link opens the browser build, which names the
Windows build as the one that recorded it.

  board_desktop_test.py BOARD WEB_DIR LINUX_REPLAY_DIR WINE_REPLAY_DIR"""
import base64
import json
import os
import re
import shutil
import sys
import tempfile
import urllib.request

from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from player.board import Board, check, failures, report  # noqa: E402

BOARD, WEB_DIR, LINUX_REPLAY, WINE_REPLAY = sys.argv[1:5]
# Bounds for a loaded 2-core machine (the board is a sanitizer build here).
WAIT_SECONDS = 120

DROP = """
const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
const moved = new DataTransfer();
moved.items.add(new File([bytes], arguments[1], {type: "application/octet-stream"}));
for (const type of ["dragenter", "dragover", "drop"]) {
  document.body.dispatchEvent(new DragEvent(type, {dataTransfer: moved, bubbles: true, cancelable: true}));
}"""


def game(folder):
    """The kept replay and what its game logged: updates, score, digest."""
    with open(os.path.join(folder, 'game.summary')) as f:
        logged = dict(pair.split('=') for pair in f.read().split())
    path = os.path.join(folder, 'game.kolorep')
    with open(path, 'rb') as f:
        logged['version'] = f.read(224)[200:].split(b'\0', 1)[0].decode('ascii')
    return path, logged


def main():
    linux, linux_logged = game(LINUX_REPLAY)
    wine, wine_logged = game(WINE_REPLAY)
    folder = tempfile.mkdtemp(prefix='kolo-board-desktop-')
    board = Board(BOARD, ['--data', os.path.join(folder, 'data'), '--web', WEB_DIR, '--verifiers', '1',
                          '--max-cpu-seconds', '120'])
    driver = None
    try:
        options = webdriver.ChromeOptions()
        options.binary_location = '/usr/bin/chromium'
        for flag in ['--headless=new', '--no-sandbox', '--user-data-dir=' + os.path.join(folder, 'profile'),
                     '--lang=en-US', '--no-first-run']:
            options.add_argument(flag)
        options.set_capability('goog:loggingPrefs', {'browser': 'ALL'})
        driver = webdriver.Chrome(service=Service('/usr/bin/chromedriver'), options=options)
        driver.set_page_load_timeout(WAIT_SECONDS)
        driver.set_script_timeout(30)

        # Chosen with the form's field, as a player picks the file from the replays folder.
        driver.get(board.url)
        driver.find_element(By.CSS_SELECTOR, 'input[name=replay]').send_keys(linux)
        send(driver, 'Tux', linux_logged, 'the Linux game (chosen)')
        # Dropped on the page.
        driver.get(board.url)
        with open(wine, 'rb') as f:
            driver.execute_script(DROP, base64.b64encode(f.read()).decode(), '2-%s.kolorep' % wine_logged['score'])
        chosen = driver.execute_script('return Array.from(arguments[0].files, (f) => f.size)',
                                       driver.find_element(By.CSS_SELECTOR, 'input[name=replay]'))
        check(chosen == [os.path.getsize(wine)], 'the dropped Windows game is in the form: %s' % chosen)
        send(driver, 'Wine', wine_logged, 'the Windows game (dropped)')

        rows = json.loads(urllib.request.urlopen(board.url + 'api/scores', timeout=WAIT_SECONDS).read())['scores']
        listed = {r['name']: r for r in rows}
        for who, logged, platform in (('Tux', linux_logged, 'linux-x86_64'), ('Wine', wine_logged, 'windows-x64')):
            r = listed.get(who)
            check(r is not None and str(r['score']) == logged['score'] and str(r['updates']) == logged['updates']
                  and r['platform'] == platform,
                  '%s\'s game listed with the score and updates its game logged (%s) and platform %s: %s'
                  % (who, ' '.join('%s=%s' % kv for kv in sorted(logged.items())), platform, r))
        check(len(rows) == 2, 'two games on the board: %s' % rows)
        driver.get(board.url)
        shown = [row.text for row in driver.find_elements(By.XPATH, '(//table)[1]//tr[td]')]
        for who, logged in (('Tux', linux_logged), ('Wine', wine_logged)):
            check(any(re.match(r'\d+ %s %s ' % (who, logged['score']), text) for text in shown),
                  'the board\'s page lists %s with score %s: %s' % (who, logged['score'], shown))
        # Watched from its row, the Windows game is said to be the Windows build's.
        driver.find_element(By.XPATH, "(//tr[td[2][normalize-space()='Wine']])[1]//a[contains(., 'watch')]").click()
        try:
            build = WebDriverWait(driver, WAIT_SECONDS).until(lambda d: d.execute_script(
                'const e = document.querySelector("#watch [data-kolo=build]"); return e && e.textContent'))
        except TimeoutException:
            build = None
        version = wine_logged.get('version')
        check(build == '記録: Windows 64 ビット版 %s / Recorded by the 64-bit Windows build, version %s'
              % (version, version), 'the watch page names the Windows build: %r' % build)
        driver.find_element(By.CSS_SELECTOR, '#watch [data-kolo=leave]').click()
        # (The page's setting, settings.json, is not part of this build: its 404 is expected.)
        errors = [e['message'] for e in driver.get_log('browser') if e['level'] == 'SEVERE' and
                  not re.search(r'/play/settings\.json - .* status of 404', e['message'])]
        check(not errors, 'the pages ran without errors: %s' % errors)
    finally:
        if driver:
            driver.quit()
        board.stop()
        shutil.rmtree(folder, ignore_errors=True)
    report()


def send(driver, name, logged, what):
    driver.find_element(By.CSS_SELECTOR, 'input[name=name]').send_keys(name)
    driver.find_element(By.CSS_SELECTOR, 'form button[type=submit]').click()
    try:
        heading = WebDriverWait(driver, WAIT_SECONDS).until(
            lambda d: d.find_element(By.TAG_NAME, 'h1').text if '/submit' in d.current_url else None)
    except TimeoutException:
        heading = None
    page = driver.find_element(By.TAG_NAME, 'body').text
    check(heading == '受け付けました / Accepted' and
          re.search(r"%s's score %s is number [12] of all time" % (name, logged['score']), page),
          '%s sent through the page and accepted: %r' % (what, page))


main()
