#!/usr/bin/python3
"""kolo in headless Chromium with bad storage: the game still plays, the
failure is logged, nothing stored earlier is lost.

- IndexedDB denied: the title appears and the game runs; one error says so.
- A damaged stored database: the game starts on a new one; the damaged bytes
  are kept under a key of their own.
- Storage full at the save, after another tab stored a game meanwhile: a game
  played to its end keeps its row in the page, the error is logged, and the
  rows stored before are untouched. The page tries again at once when it is
  left, and by itself soon after; once storage takes it, every row is stored
  once: the other tab's game, taken in at the failed save, is not stored a
  second time as this tab's own, and the game's replay is kept only then,
  named after the row it was stored as.
  The stored database was made outside the browser, with the game's schema,
  as one copied from elsewhere would be.
- Something that is no database stored while a game is played: at the save
  it is kept aside under a key of its own and the game's rows are stored.
- Another tab's games stored between this tab's save and the keeping of its
  replay: this tab judges only the replays of the rows it stored, so the
  other tab's best game, which it does not know, keeps its replay."""
import base64
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Browser, fail, run, score_database  # noqa: E402
from play_test import GAME_SECONDS, on_title, start_game  # noqa: E402

WEB_DIR = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '../../build/web')
SHOTS = os.environ.get('KOLO_WEB_SHOTS', os.path.join(os.path.dirname(__file__), '../../build/web-storage'))

DENIED = r'''
Object.defineProperty(window, 'indexedDB', {get() { throw new DOMException('storage denied', 'SecurityError'); }});
'''

def expect_errors(b, wanted, case, first_only=False):
    """The console's errors are exactly the expected ones (substrings, in order),
    or begin with them."""
    errors = b.errors()
    if first_only:
        errors = errors[:len(wanted)]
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
        if base64.b64decode(b.stored(kept[0])) != garbage:
            fail('damaged: the damaged bytes were not kept as they were')
    finally:
        b.close()


# Counts the page's read-write transactions, and makes put fail while
# window.__kolo.full is set.
FULL_STORAGE = r'''
window.__kolo.writes = 0;
window.__kolo.full = false;
const transaction = IDBDatabase.prototype.transaction;
IDBDatabase.prototype.transaction = function (names, mode) {
  if (mode == 'readwrite') window.__kolo.writes += 1;
  return transaction.apply(this, arguments);
};
const put = IDBObjectStore.prototype.put;
IDBObjectStore.prototype.put = function () {
  if (window.__kolo.full) throw new DOMException('the quota is used up', 'QuotaExceededError');
  return put.apply(this, arguments);
};
'''


def writes_on_leaving(b):
    """The read-write transactions the page starts while 'pagehide' is dispatched."""
    return b.js('const n = window.__kolo.writes; dispatchEvent(new Event("pagehide"));'
                'return window.__kolo.writes - n;')


def full():
    earlier = score_database([300, 120])
    meanwhile = score_database([300, 120, 555])
    b = Browser(WEB_DIR, SHOTS + '/full')
    try:
        # The page's hooks are set with its first load.
        b.open(FULL_STORAGE)
        b.wait('full: the page', b.started, 30)
        b.store('data.db', earlier)
        b.open()
        b.wait('full: the page after a reload', b.started, 30)
        before = b.stored_rows()
        if b.game_rows() != before or len(before) != 2:
            fail('full: the game loaded %s from storage holding %s' % (b.game_rows(), before))
        if writes_on_leaving(b) != 0:
            fail('full: leaving the page stored a database that had not changed')
        start_game(b, 'full')
        # Another tab stores a game, then storage is full.
        b.store('data.db', meanwhile)
        others = b.stored_rows()
        b.js('window.__kolo.full = true')
        b.wait('full: game over', lambda: len(b.game_rows()) == 4, GAME_SECONDS,
               lambda: 'screens %s, rows %s' % (b.screens()[-2:], b.game_rows()), step=0.5, act=b.roam)
        retry = 'スコアを保存できませんでした。2秒後にもう一度保存します'
        b.wait('full: the failed store logged', lambda: any(retry in e for e in b.errors()), 10,
               lambda: 'errors %s' % b.errors())
        expect_errors(b, ['IndexedDB: the scores could not be stored: QuotaExceededError', retry], 'full',
                      first_only=True)
        if b.stored_replays():
            fail('full: a replay was kept before its row was stored: %s' % b.stored_replays())
        if b.stored_rows() != others:
            fail('full: storage changed from %s to %s' % (others, b.stored_rows()))
        # Leaving the page tries again at once (a store under way is let be).
        b.wait('full: a store tried when the page is left', lambda: writes_on_leaving(b) == 1, 10)
        b.js('window.__kolo.full = false')
        played = b.game_rows()
        b.wait('full: the game stored once storage takes it', lambda: b.stored_rows() == played, 30,
               lambda: 'stored %s, the page has %s' % (b.stored_rows(), b.game_rows()))
        if played[:3] != others or len(played) != 4:
            fail('full: stored %s after %s were stored and one game was played' % (played, others))
        # The game's row was renumbered after the other tab's: its replay follows it.
        b.wait('full: the replay kept under the stored row', lambda: b.stored_replays() == ['%d-%d.kolorep' % played[3]],
               10, lambda: 'replays %s, rows %s' % (b.stored_replays(), played))
        expect_errors(b, ['IndexedDB: the scores could not be stored: QuotaExceededError', retry], 'full',
                      first_only=True)
        b.click(256, 300)
        b.wait('full: the results', lambda: b.screens()[-1:] == ['RecordState::onInit()'], 20,
               lambda: 'screens %s' % b.screens())
        b.shot('results')
    finally:
        b.close()


def damaged_at_save():
    garbage = b'these are no scores\n' * 200
    b = Browser(WEB_DIR, SHOTS + '/damaged-at-save')
    try:
        b.open()
        start_game(b, 'damaged at save')
        b.store('data.db', garbage)
        b.wait('damaged at save: game over', lambda: b.game_rows(), GAME_SECONDS,
               lambda: 'screens %s, rows %s' % (b.screens()[-2:], b.game_rows()), step=0.5, act=b.roam)
        b.wait('damaged at save: the game stored', lambda: b.stored_rows() == b.game_rows(), 20,
               lambda: 'stored %s, the page has %s, keys %s' % (b.stored_rows(), b.game_rows(), b.stored_keys()))
        kept = [k for k in b.stored_keys() if k.startswith('data.db.damaged-')]
        if len(kept) != 1 or base64.b64decode(b.stored(kept[0])) != garbage:
            fail('damaged at save: storage holds %s, not the damaged bytes kept aside' % b.stored_keys())
        expect_errors(b, ['保存されていたスコアのデータベースが壊れています。別の名前で残します'], 'damaged at save')
    finally:
        b.close()


# Holds the page's next openings of the replays' database while
# window.__kolo.holdReplays is set, until window.__kolo.release() lets them go.
HOLD_REPLAYS = r"""
window.__kolo.holdReplays = false;
window.__kolo.held = [];
window.__kolo.release = () => window.__kolo.held.splice(0).forEach((go) => go());
const openDatabase = IDBFactory.prototype.open;
IDBFactory.prototype.open = function (name, version) {
  if (name !== 'kolo-replays' || !window.__kolo.holdReplays) return openDatabase.apply(this, arguments);
  const factory = this;
  const held = {};
  window.__kolo.held.push(() => {
    const real = openDatabase.call(factory, name, version);
    Object.defineProperty(held, 'result', {get: () => real.result});
    Object.defineProperty(held, 'error', {get: () => real.error});
    for (const type of ['upgradeneeded', 'success', 'error']) {
      real['on' + type] = (e) => held['on' + type] && held['on' + type](e);
    }
  });
  return held;
};
"""


def put_other_tabs_replay(b, id, score):
    """A replay as another tab's page stores it (its row's id and score, the tab's name)."""
    b.driver.execute_async_script("""
        const [id, score, done] = arguments;
        const open = indexedDB.open('kolo-replays', 1);
        open.onupgradeneeded = () => open.result.createObjectStore('replays');
        open.onsuccess = () => {
          const tx = open.result.transaction('replays', 'readwrite');
          tx.objectStore('replays').put({bytes: new Uint8Array([75, 79, 76, 79]), id: id, score: score,
                                         tab: 'the other tab'}, id + '-' + score + '.kolorep');
          tx.oncomplete = () => { open.result.close(); done(); };
        };""", id, score)


def other_tab_meanwhile():
    b = Browser(WEB_DIR, SHOTS + '/other-tab')
    try:
        b.open(HOLD_REPLAYS)
        start_game(b, 'other tab')
        b.js('window.__kolo.holdReplays = true')
        b.wait('other tab: game over, its replay on the way', lambda: b.js('return window.__kolo.held.length') > 0,
               GAME_SECONDS, lambda: 'screens %s, rows %s, stored %s' % (b.screens()[-2:], b.game_rows(),
                                                                         b.stored_rows()), step=0.5, act=b.roam)
        b.js('window.__kolo.holdReplays = false')
        mine = b.stored_rows()
        if len(mine) != 1:
            fail('other tab: one game played, %s stored' % mine)
        # The other tab stores its best game and then a poorer one, each with
        # its replay, before this tab's replay is kept.
        best, poorer = (2, mine[0][1] + 1000), (3, mine[0][1] - 1)
        b.store('data.db', score_database([mine[0][1], best[1], poorer[1]]))
        for row in (best, poorer):
            put_other_tabs_replay(b, *row)
        b.js('window.__kolo.release()')
        wanted = sorted('%d-%d.kolorep' % row for row in mine + [best, poorer])
        b.wait("other tab: this tab's replay kept beside the other tab's", lambda: b.stored_replays() == wanted, 20,
               lambda: 'replays %s, expected %s' % (b.stored_replays(), wanted))
        # Kept a while, not deleted a moment later.
        time.sleep(1)
        if b.stored_replays() != wanted:
            fail('other tab: the replays became %s, expected %s' % (b.stored_replays(), wanted))
        expect_errors(b, [], 'other tab')
    finally:
        b.close()


def main():
    denied()
    damaged()
    full()
    damaged_at_save()
    other_tab_meanwhile()
    print('web storage: denied, damaged and full storage, storage damaged at a save, another tab storing meanwhile,'
          ' handled')


if __name__ == '__main__':
    run(main)
