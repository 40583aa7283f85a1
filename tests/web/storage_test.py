#!/usr/bin/python3
"""kolo in headless Chromium with bad storage: the game still plays, the
failure is logged, nothing stored earlier is lost.

- IndexedDB denied: the title appears and the game runs; one error says so.
- A damaged stored database: the game starts on a new one; the damaged bytes
  are kept under a key of their own.
- Storage full at the save: a game played to its end keeps its row in the
  page, the error is logged, and the rows stored before are untouched.
  The stored database was made outside the browser, with the game's schema,
  as one copied from elsewhere would be."""
import os
import sqlite3
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Browser, fail, run  # noqa: E402
from play_test import GAME_SECONDS, on_title, start_game  # noqa: E402

WEB_DIR = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '../../build/web')
SHOTS = os.environ.get('KOLO_WEB_SHOTS', os.path.join(os.path.dirname(__file__), '../../build/web-storage'))

DENIED = r'''
Object.defineProperty(window, 'indexedDB', {get() { throw new DOMException('storage denied', 'SecurityError'); }});
'''
SCHEMA = ('CREATE TABLE IF NOT EXISTS record_t (id INTEGER PRIMARY KEY ASC AUTOINCREMENT,  score INTEGER,  '
          'insert_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP)')


def expect_errors(b, wanted, case):
    """The console's errors are exactly the expected ones (substrings, in order)."""
    errors = b.errors()
    if len(errors) != len(wanted) or not all(w in e for w, e in zip(wanted, errors)):
        fail('%s: the console shows %s, expected %s' % (case, errors, wanted))


def runs(b, case):
    b.wait(case + ': the title', lambda: on_title(b), 30, lambda: 'screens %s' % b.screens())
    p0 = b.js('return Module.koloStats.passes')
    time.sleep(1)
    if b.js('return Module.koloStats.passes') - p0 < 30:
        fail('%s: the game does not run' % case)


def denied():
    b = Browser(WEB_DIR, SHOTS + '/denied')
    try:
        b.open(DENIED)
        runs(b, 'denied')
        expect_errors(b, ['IndexedDB cannot be opened, the scores last as long as the page: SecurityError'], 'denied')
    finally:
        b.close()


def damaged():
    b = Browser(WEB_DIR, SHOTS + '/damaged')
    try:
        b.open()
        runs(b, 'damaged')
        garbage = b'SQLite format 3\0' + bytes(range(256)) * 16
        b.store('data.db', garbage)
        b.open()
        runs(b, 'damaged')
        expect_errors(b, ['保存されていたスコアのデータベースが壊れています'], 'damaged')
        keys = b.stored_keys()
        kept = [k for k in keys if k.startswith('data.db.damaged-')]
        if 'data.db' in keys or len(kept) != 1:
            fail('damaged: storage holds %s' % keys)
        import base64
        if base64.b64decode(b.stored(kept[0])) != garbage:
            fail('damaged: the damaged bytes were not kept as they were')
    finally:
        b.close()


def full():
    fd, path = tempfile.mkstemp(suffix='.db')
    os.close(fd)
    with sqlite3.connect(path) as db:
        db.execute(SCHEMA)
        db.executemany('INSERT INTO record_t (score) VALUES (?)', [(300,), (120,)])
    with open(path, 'rb') as f:
        earlier = f.read()
    os.unlink(path)
    b = Browser(WEB_DIR, SHOTS + '/full')
    try:
        b.open()
        b.wait('full: the page', b.started, 30)
        b.store('data.db', earlier)
        b.open()
        b.wait('full: the page after a reload', b.started, 30)
        before = b.stored_rows()
        if b.game_rows() != before or len(before) != 2:
            fail('full: the game loaded %s from storage holding %s' % (b.game_rows(), before))
        b.js('''IDBObjectStore.prototype.put = function () {
                  throw new DOMException('the quota is used up', 'QuotaExceededError'); };''')
        start_game(b, 'full')
        b.wait('full: game over', lambda: len(b.game_rows()) == 3, GAME_SECONDS,
               lambda: 'screens %s, rows %s' % (b.screens()[-2:], b.game_rows()), step=0.5, act=b.roam)
        # The scores' store and the game's replay's fail each on its own, in either order.
        b.wait('full: the failed stores logged', lambda: len(b.errors()) >= 2, 10, b.errors)
        wanted = ['IndexedDB: the scores could not be stored: QuotaExceededError',
                  'IndexedDB: the replay 3-']
        errors = b.errors()
        if len(errors) != 2 or not all(any(w in e for e in errors) for w in wanted):
            fail('full: the console shows %s, expected %s' % (errors, wanted))
        if b.stored_rows() != before:
            fail('full: storage changed from %s to %s' % (before, b.stored_rows()))
        b.click(256, 300)
        b.wait('full: the results', lambda: b.screens()[-1:] == ['RecordState::onInit()'], 20,
               lambda: 'screens %s' % b.screens())
        b.shot('results')
    finally:
        b.close()


def main():
    denied()
    damaged()
    full()
    print('web storage: denied, damaged and full storage handled')


if __name__ == '__main__':
    run(main)
