#!/usr/bin/python3
"""The game linux.play kept, replayed by the browser build: the file dropped on
the page is played from its first update to its game over at 60 updates per
second, the console's end line gives the summary the Linux game logged (the
same updates, score and digest of the world), the title comes back, and
nothing was stored. A damaged file dropped on the page is refused: an error in
the console and a notice on the page, and the game goes on."""
import base64
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Browser, fail, run  # noqa: E402
from play_test import on_title  # noqa: E402

WEB_DIR = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '../../build/web')
SHOTS = os.environ.get('KOLO_WEB_SHOTS', os.path.join(os.path.dirname(__file__), '../../build/web-replay'))
REPLAYS = os.environ.get('KOLO_REPLAY_DIR', os.path.join(os.path.dirname(__file__), '../../build/native/linux-replay'))

DROP = r'''
const [b64, name] = arguments;
const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
const data = new DataTransfer();
data.items.add(new File([bytes], name));
Module.koloScreen.canvas.dispatchEvent(new DragEvent('drop', {dataTransfer: data, bubbles: true, cancelable: true}));
'''

STORED_REPLAYS = r'''
const done = arguments[0];
const open = indexedDB.open('kolo-replays', 1);
open.onupgradeneeded = () => open.result.createObjectStore('replays');
open.onerror = () => done(null);
open.onsuccess = () => {
  const keys = open.result.transaction('replays').objectStore('replays').getAllKeys();
  keys.onsuccess = () => { open.result.close(); done(keys.result); };
};
'''


def drop(b, data, name):
    b.js(DROP, base64.b64encode(data).decode(), name)


def ended(b):
    for _, line in b.console():
        m = re.search(r'リプレイ終了: (updates=.*)', line)
        if m:
            return m.group(1)
    return None


def main():
    with open(os.path.join(REPLAYS, 'game.kolorep'), 'rb') as f:
        game = f.read()
    with open(os.path.join(REPLAYS, 'game.summary')) as f:
        expected = f.read().strip()
    updates = int(re.search(r'updates=(\d+)', expected).group(1))

    b = Browser(WEB_DIR, SHOTS)
    try:
        b.open()
        b.wait('the title', lambda: on_title(b), 30, lambda: 'screens %s' % b.screens())
        rows = b.game_rows()

        damaged = bytearray(game)
        damaged[len(damaged) // 2] ^= 0x40
        drop(b, bytes(damaged), 'damaged.kolorep')
        b.wait('the damaged file refused', lambda: b.errors(), 10)
        errors = b.errors()
        if len(errors) != 1 or 'damaged (checksum)' not in errors[0]:
            fail('a damaged file: the console shows %s' % errors)
        notice = b.js('return document.getElementById("notice").textContent')
        if 'damaged.kolorep' not in notice or 'damaged' not in notice.split(':')[-1]:
            fail('a damaged file: the notice says "%s"' % notice)
        if not on_title(b):
            fail('a damaged file: the title went away (screens %s)' % b.screens())

        started = time.monotonic()
        drop(b, game, 'game.kolorep')
        b.wait('the game screen of the replay', lambda: b.screens()[-1:] == ['GameState::onInit()'], 10,
               lambda: 'screens %s' % b.screens())
        time.sleep(updates / 120)
        b.shot('replay-halfway')
        # 60 updates a second, with room for a machine three times slower.
        b.wait('the end of the replay', lambda: ended(b), updates / 20 + 30,
               lambda: 'screens %s, passes %s' % (b.screens(), b.js('return Module.koloStats.passes')))
        took = time.monotonic() - started
        got = ended(b)
        if got != expected:
            fail('the replay ended with "%s", the Linux game with "%s"' % (got, expected))
        if took < updates / 60 - 2:
            fail('a replay of %d updates took %.1f s: not 60 updates a second' % (updates, took))
        b.wait('the title after the replay', lambda: b.screens()[-1:] == ['TitleState::onInit()'] and on_title(b), 10,
               lambda: 'screens %s' % b.screens())
        b.shot('title-after')
        if b.errors() != errors:
            fail('errors in the console: %s' % b.errors()[len(errors):])
        if b.game_rows() != rows:
            fail('the replay stored a score: rows %s, before %s' % (b.game_rows(), rows))
        stored = b.driver.execute_async_script(STORED_REPLAYS)
        if stored:
            fail('the replay stored replays: %s' % stored)
        print('replay in the browser: %s in %.1f s; a damaged file refused' % (got, took))
    finally:
        b.close()


if __name__ == '__main__':
    run(main)
