"""Drives the browser build in headless Chromium (Debian's chromium and
chromium-driver through Selenium): a private profile, the page served on
127.0.0.1, the game's canvas read back pixel for pixel, clicks and pointer
moves as real input events, and the page's console collected. Every wait is
bounded and says what it saw last when it gives up."""
import base64
import os
import random
import shutil
import sqlite3
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, 'tools', 'web'))
import serve  # noqa: E402

from . import frame, play, screen  # noqa: E402
from .screen import RED, WHITE  # noqa: E402,F401 (for the tests)
from .state import KEYS as STATE_KEYS, Failure, GameState, fail, parse_state  # noqa: E402,F401 (for the tests)

DB_PATH = '/appdata/quillmoth/tumblox/data.db'
# How long a tap's finger stays down (the game takes a touch under half a second for a tap).
TAP_SECONDS = 0.05
# Where a tap's finger wanders while it is down, in CSS pixels from where it
# touched, and when: a real finger never lifts where it landed.
TAP_WOBBLE = [((2, 1), 0.02), ((4, 3), 0.035)]

# Collects the page's console (and uncaught errors) before any script of the
# page runs, so that the game's log lines can be waited for.
CONSOLE_HOOK = r'''
window.__kolo = {console: []};
for (const level of ['log', 'info', 'warn', 'error']) {
  const write = console[level].bind(console);
  console[level] = (...args) => { window.__kolo.console.push([level, args.join(' ')]); write(...args); };
}
addEventListener('error', (e) => window.__kolo.console.push(['error', 'uncaught: ' + e.message]));
addEventListener('unhandledrejection', (e) => window.__kolo.console.push(['error', 'unhandled: ' + e.reason]));
'''


class Browser:
    def __init__(self, web_dir, shots_dir, path='', url=None, env=None):
        """Serves web_dir; the page is at its path (a sub-path ends in /).
        With url, the page is that address of a server of the test's own;
        env, the browser's environment (fonts, time zone) when not this one's."""
        self.shots = shots_dir
        shutil.rmtree(shots_dir, ignore_errors=True)
        os.makedirs(shots_dir)
        self.profile = tempfile.mkdtemp(prefix='kolo-chromium-')
        self.web_dir = web_dir
        self.server = None if url else serve.start(web_dir)
        self.url = url or 'http://127.0.0.1:%d/%s' % (self.server.server_address[1], path)
        options = webdriver.ChromeOptions()
        options.binary_location = '/usr/bin/chromium'
        for flag in ['--headless=new', '--no-sandbox', '--user-data-dir=' + self.profile, '--window-size=800,600',
                     '--autoplay-policy=user-gesture-required', '--mute-audio', '--no-first-run']:
            options.add_argument(flag)
        options.set_capability('goog:loggingPrefs', {'browser': 'ALL'})
        self.driver = webdriver.Chrome(service=Service('/usr/bin/chromedriver', env=env), options=options)
        self.driver.set_page_load_timeout(60)
        self.driver.set_script_timeout(30)
        self.hooks = {}

    def close(self):
        try:
            self.driver.quit()
        finally:
            self.stop_server()
            shutil.rmtree(self.profile, ignore_errors=True)

    def stop_server(self):
        """The site goes away: nothing answers on its port."""
        if self.server:
            self.server.shutdown()
            self.server.server_close()
            self.server = None

    def start_server(self):
        """The site is back, on the same port (the same origin)."""
        self.server = serve.start(self.web_dir, int(self.url.split(':')[2].split('/')[0]))

    # ---- windows and pages ----

    def open(self, extra_hook='', url=None):
        """Loads the page (or url) in the current window, with the console
        hook (and extra_hook) run before the page's own scripts."""
        handle = self.driver.current_window_handle
        if handle not in self.hooks:
            self.driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {'source': CONSOLE_HOOK + extra_hook})
            self.hooks[handle] = True
        self.driver.get(url or self.url)

    def new_window(self, extra_hook=''):
        self.driver.switch_to.new_window('window')
        self.open(extra_hook)
        return self.driver.current_window_handle

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def wait(self, what, check, seconds, describe=None, step=0.2, act=None):
        """Polls check() until it is true (play.wait)."""
        play.wait(what, check, seconds, describe, step, act)

    def console(self):
        return self.js('return window.__kolo ? window.__kolo.console : []') or []

    def logged(self, text):
        return any(text in line for _, line in self.console())

    def errors(self):
        """Console errors and warnings, and the browser's own (failed loads)."""
        found = ['%s: %s' % (level, line) for level, line in self.console() if level in ('error', 'warn')]
        # The browser's own: failed loads and the like (console lines are above).
        found += [e['message'] for e in self.driver.get_log('browser')
                  if e['level'] in ('SEVERE', 'WARNING') and e.get('source') != 'console-api']
        # The browser's advice on this test's own pixel reads.
        return [e for e in found if 'willReadFrequently' not in e]

    def screens(self):
        """The screens entered so far, from the game's log."""
        return [line.split('] ')[-1] for _, line in self.console() if '::onInit()' in line]

    # ---- the picture ----

    def on_title(self):
        return screen.title_shown(self)

    def in_game(self):
        return screen.in_game(self)

    def started(self):
        return self.js('return !!(window.Module && Module.koloStats && Module.koloStats.firstPicture)')

    def count(self, x0, y0, x1, y1, colour=WHITE):
        """Pixels of exactly that colour in a rectangle of the 512 x 384 picture."""
        return self.js('''
            const [x0, y0, x1, y1, r, g, b] = arguments;
            const data = Module.koloScreen.context.getImageData(x0, y0, x1 - x0, y1 - y0).data;
            let n = 0;
            for (let i = 0; i < data.length; i += 4) n += data[i] == r && data[i + 1] == g && data[i + 2] == b;
            return n;''', x0, y0, x1, y1, *colour)

    def bright(self, x0, y0, x1, y1):
        return self.js('''
            const [x0, y0, x1, y1] = arguments;
            const data = Module.koloScreen.context.getImageData(x0, y0, x1 - x0, y1 - y0).data;
            let n = 0;
            for (let i = 0; i < data.length; i += 4) n += data[i] + data[i + 1] + data[i + 2] > 3 * 128;
            return n;''', x0, y0, x1, y1)

    def max(self, x0, y0, x1, y1):
        """The brightest channel value (0…255) in a rectangle of the picture."""
        return self.js('''
            const [x0, y0, x1, y1] = arguments;
            const data = Module.koloScreen.context.getImageData(x0, y0, x1 - x0, y1 - y0).data;
            let m = 0;
            for (let i = 0; i < data.length; i += 4) m = Math.max(m, data[i], data[i + 1], data[i + 2]);
            return m;''', x0, y0, x1, y1)

    def shot(self, name):
        data = self.js('return Module.koloScreen.canvas.toDataURL("image/png")')
        with open(os.path.join(self.shots, name + '.png'), 'wb') as f:
            f.write(base64.b64decode(data.split(',', 1)[1]))

    # ---- input: real events at page coordinates of picture pixels ----

    def shown_at(self):
        """Where the page has put the picture (its canvas's rectangle)."""
        r = self.js('const r = Module.koloScreen.canvas.getBoundingClientRect();'
                    'return [r.left, r.top, r.width];')
        return frame.Placement(r[0], r[1], r[2] / frame.WIDTH)

    def page_point(self, x, y):
        return self.shown_at().to_view(x, y)

    def move(self, x, y):
        px, py = self.page_point(x, y)
        self.driver.execute_cdp_cmd('Input.dispatchMouseEvent', {'type': 'mouseMoved', 'x': px, 'y': py})

    def click(self, x, y):
        px, py = self.page_point(x, y)
        for kind in ('mouseMoved', 'mousePressed', 'mouseReleased'):
            self.driver.execute_cdp_cmd('Input.dispatchMouseEvent', {'type': kind, 'x': px, 'y': py, 'button': 'left',
                                                                     'clickCount': 1})

    def roam(self):
        """The pointer to a random point over the middle of the floor."""
        self.move(random.randint(128, 384), random.randint(112, 272))

    # ---- a phone: its screen and its fingers ----

    def emulate_phone(self, width, height):
        """The page's viewport as a phone's of width x height CSS pixels, with touch."""
        self.driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride', {
            'width': width, 'height': height, 'deviceScaleFactor': 3, 'mobile': True,
            'screenOrientation': {'type': 'landscapePrimary' if width > height else 'portraitPrimary',
                                  'angle': 90 if width > height else 0}})
        self.driver.execute_cdp_cmd('Emulation.setTouchEmulationEnabled', {'enabled': True, 'maxTouchPoints': 5})

    def fingers(self, kind, points, at=None):
        """One touch event: points maps a finger's id to a picture pixel, and
        holds every finger on the screen after the event; at, the event's
        time (seconds since the epoch) when it is not now."""
        touch_points = []
        for finger, (x, y) in points.items():
            px, py = self.page_point(x, y)
            touch_points.append({'x': px, 'y': py, 'id': finger})
        event = {'type': kind, 'touchPoints': touch_points}
        if at is not None:
            event['timestamp'] = at
        self.driver.execute_cdp_cmd('Input.dispatchTouchEvent', event)

    def tap(self, x, y):
        # A tap is a touch shorter than the game's half a second: the events
        # carry their times, so a slow round trip to a loaded browser does not
        # turn it into a hold.
        px, py = self.page_point(x, y)
        self.finger_tap(px, py)

    def finger_tap(self, px, py, finger=0, held=None):
        """A tap at page point (px, py), the finger wandering as a finger
        does (TAP_WOBBLE); held, other fingers' page points kept down."""
        held = held or {}
        at = time.time()
        for (dx, dy), after in [((0, 0), 0)] + TAP_WOBBLE:
            points = [{'x': hx, 'y': hy, 'id': i} for i, (hx, hy) in held.items()]
            points.append({'x': px + dx, 'y': py + dy, 'id': finger})
            self.driver.execute_cdp_cmd('Input.dispatchTouchEvent', {
                'type': 'touchStart' if after == 0 else 'touchMove', 'touchPoints': points, 'timestamp': at + after})
        points = [{'x': hx, 'y': hy, 'id': i} for i, (hx, hy) in held.items()]
        self.driver.execute_cdp_cmd('Input.dispatchTouchEvent', {
            'type': 'touchEnd', 'touchPoints': points, 'timestamp': at + TAP_SECONDS})

    # ---- the game's own view (src/test_state.h) and the page's placement ----

    def state(self):
        """The game's line read by name (parse_state)."""
        return parse_state(self.js('return UTF8ToString(_kolo_web_test_state())') or '')

    def seen(self):
        return play.describe(self.state())

    def placement(self):
        """Where the picture belongs in the page: fitted into the window
        (frame.fitted), worked out here, not read from the page."""
        return frame.fitted(*self.js('return [innerWidth, innerHeight]'))

    def point_at(self, x, y, kind='mouseMoved'):
        """A pointer event over picture pixel (x, y) where the picture belongs."""
        px, py = self.placement().to_view(x, y)
        self.driver.execute_cdp_cmd('Input.dispatchMouseEvent', {'type': kind, 'x': px, 'y': py, 'button': 'left',
                                                                 'clickCount': 1})
        return px, py

    def click_at(self, x, y):
        for kind in ('mouseMoved', 'mousePressed', 'mouseReleased'):
            self.point_at(x, y, kind)

    def key(self, code, key, alt=False):
        """A key pressed and let go, as the keyboard sends it."""
        for kind in ('rawKeyDown', 'keyUp'):
            self.driver.execute_cdp_cmd('Input.dispatchKeyEvent', {
                'type': kind, 'code': code, 'key': key, 'modifiers': 1 if alt else 0,
                'windowsVirtualKeyCode': {'KeyF': 70, 'Enter': 13}[code]})

    def keystroke(self, key, code, text=None):
        """A key as the keyboard sends it, with the character it types
        (Enter's carriage return, which submits a form) when text is given."""
        down = {'type': 'keyDown' if text else 'rawKeyDown', 'key': key, 'code': key, 'windowsVirtualKeyCode': code}
        if text:
            down['text'] = text
        self.driver.execute_cdp_cmd('Input.dispatchKeyEvent', down)
        self.driver.execute_cdp_cmd('Input.dispatchKeyEvent', {'type': 'keyUp', 'key': key, 'code': key,
                                                               'windowsVirtualKeyCode': code})

    # ---- the score database ----

    def _rows(self, b64):
        if not b64:
            return None
        fd, path = tempfile.mkstemp(suffix='.db')
        try:
            with os.fdopen(fd, 'wb') as f:
                f.write(base64.b64decode(b64))
            with sqlite3.connect(path) as db:
                if db.execute('PRAGMA integrity_check').fetchone()[0] != 'ok':
                    fail('a score database fails its integrity check')
                return db.execute('SELECT id, score FROM record_t ORDER BY id').fetchall()
        finally:
            os.unlink(path)

    def game_rows(self):
        """The rows of the game's own database (in the page's memory)."""
        return self._rows(self.js('''
            try { const b = FS.readFile(arguments[0]); let s = '';
                  for (let i = 0; i < b.length; i += 8192) s += String.fromCharCode.apply(null, b.subarray(i, i + 8192));
                  return btoa(s); } catch (e) { return null; }''', DB_PATH)) or []

    def stored(self, key='data.db'):
        """The bytes IndexedDB keeps under key, base64, or None."""
        return self.driver.execute_async_script('''
            const [key, done] = arguments;
            const open = indexedDB.open('kolo', 1);
            open.onupgradeneeded = () => open.result.createObjectStore('files');
            open.onerror = () => done(null);
            open.onsuccess = () => {
              const get = open.result.transaction('files').objectStore('files').get(key);
              get.onerror = () => done(null);
              get.onsuccess = () => {
                const b = get.result; open.result.close();
                if (!b) { done(null); return; }
                let s = '';
                for (let i = 0; i < b.length; i += 8192) s += String.fromCharCode.apply(null, b.subarray(i, i + 8192));
                done(btoa(s));
              };
            };''', key)

    def stored_rows(self):
        return self._rows(self.stored())

    def stored_keys(self):
        return self.driver.execute_async_script('''
            const done = arguments[0];
            const open = indexedDB.open('kolo', 1);
            open.onupgradeneeded = () => open.result.createObjectStore('files');
            open.onsuccess = () => {
              const keys = open.result.transaction('files').objectStore('files').getAllKeys();
              keys.onsuccess = () => { open.result.close(); done(keys.result); };
            };''')

    def stored_replays(self):
        """The names of the replays IndexedDB keeps, sorted."""
        return sorted(self.driver.execute_async_script('''
            const done = arguments[0];
            const open = indexedDB.open('kolo-replays', 1);
            open.onupgradeneeded = () => open.result.createObjectStore('replays');
            open.onerror = () => done([]);
            open.onsuccess = () => {
              const keys = open.result.transaction('replays').objectStore('replays').getAllKeys();
              keys.onsuccess = () => { open.result.close(); done(keys.result); };
            };'''))

    def _put(self, database, store, key, data):
        self.driver.execute_async_script('''
            const [database, store, key, b64, done] = arguments;
            const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
            const open = indexedDB.open(database, 1);
            open.onupgradeneeded = () => open.result.createObjectStore(store);
            open.onsuccess = () => {
              const tx = open.result.transaction(store, 'readwrite');
              tx.objectStore(store).put(bytes, key);
              tx.oncomplete = () => { open.result.close(); done(); };
            };''', database, store, key, base64.b64encode(data).decode())

    def store_replay(self, name, data):
        """Puts a replay's bytes under name, as an older page stored them."""
        self._put('kolo-replays', 'replays', name, data)

    def store(self, key, data):
        """Puts bytes into IndexedDB under key (for a test's starting state)."""
        self._put('kolo', 'files', key, data)


SCHEMA = ('CREATE TABLE IF NOT EXISTS record_t (id INTEGER PRIMARY KEY ASC AUTOINCREMENT,  score INTEGER,  '
          'insert_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP)')


def score_database(scores):
    """The bytes of a score database with these rows, made outside the browser
    with the game's schema, as one copied from elsewhere would be."""
    fd, path = tempfile.mkstemp(suffix='.db')
    os.close(fd)
    with sqlite3.connect(path) as db:
        db.execute(SCHEMA)
        db.executemany('INSERT INTO record_t (score) VALUES (?)', [(s,) for s in scores])
    with open(path, 'rb') as f:
        data = f.read()
    os.unlink(path)
    return data

class Mouse:
    """The player's driver (play.py) with the mouse, at whole page pixels of
    where the picture belongs."""
    step = 0.2

    def __init__(self, browser):
        self.b = browser
        self.state = browser.state

    def _event(self, kind, x, y):
        place = self.b.placement()
        px, py = (int(v) for v in place.to_view(x, y))
        self.b.driver.execute_cdp_cmd('Input.dispatchMouseEvent', {'type': kind, 'x': px, 'y': py, 'button': 'left',
                                                                   'clickCount': 1})
        return place.to_frame(px, py)

    def point(self, x, y):
        return self._event('mouseMoved', x, y)

    def click(self, x, y):
        for kind in ('mouseMoved', 'mousePressed', 'mouseReleased'):
            self._event(kind, x, y)


class Touch(Mouse):
    """The player's driver with one finger: point() puts it down, or moves
    it on while it is down; lift() takes it off; click() is a tap."""

    def __init__(self, browser):
        super().__init__(browser)
        self.down = False

    def _event(self, kind, x, y, at=None):
        place = self.b.placement()
        px, py = (int(v) for v in place.to_view(x, y))
        event = {'type': kind, 'touchPoints': [{'x': px, 'y': py, 'id': 0}]}
        if at is not None:
            event['timestamp'] = at
        self.b.driver.execute_cdp_cmd('Input.dispatchTouchEvent', event)
        return place.to_frame(px, py)

    def point(self, x, y):
        where = self._event('touchMove' if self.down else 'touchStart', x, y)
        self.down = True
        return where

    def lift(self):
        if self.down:
            self.b.driver.execute_cdp_cmd('Input.dispatchTouchEvent', {'type': 'touchEnd', 'touchPoints': []})
        self.down = False

    def click(self, x, y):
        """A tap, its events timed and its finger wandering as Browser.tap's."""
        self.lift()
        px, py = (int(v) for v in self.b.placement().to_view(x, y))
        self.b.finger_tap(px, py)
        return self.b.placement().to_frame(px, py)


def run(main):
    """Runs a test's main, turning a Failure into exit code 1 with its text."""
    try:
        main()
    except Failure as e:
        print('FAIL:', e, file=sys.stderr)
        sys.exit(1)
