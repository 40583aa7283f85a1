#!/usr/bin/python3
"""stackle's page (build/web/stackle/) in headless Chromium, held to the
native board: the page's cells after each step equal those of stackle_cells
(the same rules, generator and steps, played natively).

    stackle_test.py STACKLE_CELLS WEB_DIR desktop|touch|offline

desktop  a 1280 x 800 window with a keyboard: no hints; a step every 100 ms,
         none while the tab is hidden and none made up after;
         Left, Right, Down (pressed and held), Z, X, Shift+Z, two at once, a
         key the game does not read and Ctrl+Z (the browser's), each step
         compared with the native
         board; a planned game that fills and clears a row, played by the
         keys, the same cells and the picture showing them; the picture whole
         and sharp at 1280 x 800 and 1920 x 1080; the link to tumblox and
         tumblox's link back; without WebAssembly the page says so.
touch    a phone (390 x 844, 3 device pixels a CSS pixel, touch): the hints
         at first, gone after the first tap; a step every 100 ms; taps on the
         three thirds (one with a finger's wobble), a drag too far for a tap,
         a touch held too long, a swipe down held over steps, each step
         compared with the native board; the picture whole and sharp at every
         phone and tablet size, held and turned.
offline  a player who comes from tumblox's page by its link, tumblox's
         worker there (its scope holds stackle's folder): stackle's own worker
         after that first visit, nothing stored but its copy; the manifest
         and its icons, and nothing that keeps Chromium from installing the
         page; the second visit asks the server for nothing; without a server
         and a network the page plays and the links lead both ways.
"""
import base64
import json
import os
import struct
import subprocess
import sys
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import ROOT, Browser, fail, run  # noqa: E402

CELLS_TOOL = sys.argv[1]
WEB_DIR = sys.argv[2]
MODE = sys.argv[3]
SHOTS = os.environ.get('KOLO_WEB_SHOTS', os.path.join(ROOT, 'build', 'web-stackle-' + MODE))
STEP_MS = 100
# Steps a row without a key.
FALL_STEPS = 5
PACE_SECONDS = 3

# Width, height, device pixels a CSS pixel, touch: phones upright and sideways,
# a tablet, two desktop windows.
PHONE_SIZES = [(360, 640, 3, True), (390, 844, 3, True), (412, 915, 2.625, True), (667, 375, 2, True),
               (844, 390, 3, True), (768, 1024, 2, True)]
DESKTOP_SIZES = [(1280, 800, 1, False), (1920, 1080, 1, False)]

# The keys as a keyboard sends them: key, code, Windows key code, modifiers.
KEYS = {'ArrowLeft': ('ArrowLeft', 'ArrowLeft', 37, 0), 'ArrowRight': ('ArrowRight', 'ArrowRight', 39, 0),
        'ArrowDown': ('ArrowDown', 'ArrowDown', 40, 0), 'z': ('z', 'KeyZ', 90, 0), 'x': ('x', 'KeyX', 88, 0),
        'Shift+Z': ('Z', 'KeyZ', 90, 8), 'Ctrl+Z': ('z', 'KeyZ', 90, 2), 'a': ('a', 'KeyA', 65, 0)}
PLAN_KEYS = {'L': 'ArrowLeft', 'R': 'ArrowRight', 'D': 'ArrowDown', 'Z': 'z', 'X': 'x'}


class Stackle:
    def __init__(self, b):
        self.b = b
        # Every step the page took, as stackle_cells reads them.
        self.steps = []

    def state(self):
        return json.loads(self.b.js('return UTF8ToString(_stackle_web_state())'))

    def hold(self):
        """The clock stops; the steps so far had no key."""
        self.steps = ['.'] * self.b.js('_stackle_web_hold(1); return _stackle_web_steps()')

    def step(self, letters):
        """One step taken by the page, which the test expects to have had these keys."""
        self.steps.append(letters)
        return json.loads(self.b.js('_stackle_web_step(); return UTF8ToString(_stackle_web_state())'))

    def native(self):
        """The native board's state after the same steps, and the rows it cleared."""
        out = subprocess.run([CELLS_TOOL, ','.join(self.steps)], check=True, capture_output=True,
                             text=True).stdout.splitlines()
        return json.loads(out[0]), int(out[1].split()[1])

    def same_as_native(self, page, what):
        want, cleared = self.native()
        if page != want:
            fail('%s: after steps %s the page has %s, the native board %s'
                 % (what, ','.join(self.steps[-8:]), show(page), show(want)))
        return want, cleared

    def key(self, name, kinds=('rawKeyDown', 'keyUp')):
        key, code, vk, modifiers = KEYS[name]
        for kind in kinds:
            self.b.driver.execute_cdp_cmd('Input.dispatchKeyEvent', {
                'type': kind, 'key': key, 'code': code, 'windowsVirtualKeyCode': vk, 'modifiers': modifiers})


def show(state):
    """A board's state for a failure: the piece and the well's lowest rows."""
    rows = [state['cells'][r * 12:r * 12 + 12] for r in range(8, -1, -1)]
    return 'x %d y %d rotation %d piece %d, rows 8..0 %s' % (state['x'], state['y'], state['rotation'],
                                                           state['piece'], '/'.join(rows))


def moved_as(before, after, letters):
    """The piece moved as the keys of a step ask in an open well (L, R, Z, X, D)."""
    x, y, rotation = before['x'], before['y'], before['rotation']
    x += letters.count('R') - letters.count('L')
    rotation = (rotation + letters.count('Z') - letters.count('X')) % 4
    y -= letters.count('D')
    return (after['x'], after['rotation'], after['y']) == (x, rotation, y) or (
        'D' not in letters and (after['x'], after['rotation'], after['y']) == (x, rotation, y - 1))


def emulate(b, width, height, ratio, touch):
    b.driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride', {
        'width': width, 'height': height, 'deviceScaleFactor': ratio, 'mobile': touch,
        'screenOrientation': {'type': 'landscapePrimary' if width > height else 'portraitPrimary',
                              'angle': 90 if width > height else 0}})
    b.driver.execute_cdp_cmd('Emulation.setTouchEmulationEnabled', {'enabled': touch, 'maxTouchPoints': 5})


def load(b):
    b.open()
    b.wait('the first picture of the well', lambda: b.js('return !!window.Module && Module.stackleFirstPicture > 0'),
           30, lambda: 'console %s' % b.console()[-3:])


def pace(b, profile):
    """Steps counted over PACE_SECONDS of the page's own clock, and the piece
    falling a row every five of them (it spawned lately: it does not land)."""
    at = 'return [performance.now(), _stackle_web_steps(), JSON.parse(UTF8ToString(_stackle_web_state())).y]'
    first = b.js(at)
    time.sleep(PACE_SECONDS)
    last = b.js(at)
    want = (last[0] - first[0]) / STEP_MS
    got = last[1] - first[1]
    if abs(got - want) > 0.1 * want:
        fail('%s: %d steps in %.0f ms, not %.1f within 10 %%' % (profile, got, last[0] - first[0], want))
    if abs((first[2] - last[2]) * FALL_STEPS - got) > FALL_STEPS:
        fail('%s: the piece fell from row %d to %d in %d steps' % (profile, first[2], last[2], got))
    return got


def hidden_tab(b, seconds=3):
    """Another tab in front for a while: the page takes no steps meanwhile
    and makes none up on its return, going on at its pace."""
    stackle = b.driver.current_window_handle
    before = b.js('return _stackle_web_steps()')
    b.driver.switch_to.new_window('tab')
    time.sleep(seconds)
    b.driver.close()
    b.driver.switch_to.window(stackle)
    b.wait('the page shown again', lambda: b.js('return document.visibilityState') == 'visible', 10)
    shown = b.js('return [performance.now(), _stackle_web_steps()]')
    # One second of page time after the return.
    b.driver.execute_async_script('''const [until, done] = arguments;
        (function poll() { if (performance.now() >= until) done(); else setTimeout(poll, 20); })();''', shown[0] + 1000)
    later = b.js('return _stackle_web_steps()')
    allowed = 1000 / STEP_MS * 1.2
    if shown[1] - before > 3 or later - shown[1] > allowed:
        fail('a tab hidden %d s: %d steps from hiding to the return, %d in the second after it (at most %d)'
             % (seconds, shown[1] - before, later - shown[1], allowed))
    return later - shown[1]


def keyboard(s):
    """Each key's step, compared with the native board."""
    s.hold()
    before = s.state()
    presses = [(['ArrowLeft'], 'L'), (['ArrowRight'], 'R'), (['ArrowRight'], 'R'), (['z'], 'Z'), (['x'], 'X'),
               (['Shift+Z'], 'Z'), (['ArrowDown'], 'D'), (['ArrowLeft', 'z'], 'LZ'), (['a'], '.'),
               (['Ctrl+Z'], '.'), ([], '.')]
    for names, letters in presses:
        for name in names:
            s.key(name)
        after = s.step(letters)
        s.same_as_native(after, 'keys %s' % names)
        if not moved_as(before, after, letters):
            fail('keys %s moved the piece from %s to %s' % (names, show(before), show(after)))
        before = after
    # Down held: a row every step until it is let go.
    s.key('ArrowDown', ['rawKeyDown'])
    for _ in range(3):
        after = s.step('D')
        if after['y'] != before['y'] - 1:
            fail('Down held: the piece went from row %d to %d' % (before['y'], after['y']))
        before = after
    s.key('ArrowDown', ['keyUp'])
    s.same_as_native(s.step('.'), 'Down let go')


def row_cleared(s):
    """A game planned natively from here that fills a row, played by the keys."""
    plan = subprocess.run([CELLS_TOOL, '--plan', ','.join(s.steps)], check=True, capture_output=True,
                          text=True).stdout.strip().split(',')
    _, cleared_before = s.native()
    for letters in plan:
        for letter in letters:
            s.key(PLAN_KEYS[letter])
        page = s.step(letters)
    want, cleared = s.same_as_native(page, 'the planned game')
    if cleared <= cleared_before:
        fail('the planned game cleared no row natively either (%d steps)' % len(plan))
    # The picture shows the cells: each visible cell's square, white or black.
    wrong = s.b.js('''
        const cells = arguments[0];
        const data = Module.stacklePicture.getContext('2d').getImageData(0, 0, 200, 200).data;
        const wrong = [];
        for (let r = 0; r < 20; ++r) {
          for (let c = 0; c < 12; ++c) {
            const i = 4 * ((199 - (4 + 10 * r)) * 200 + 4 + 10 * c);
            if ((data[i] == 255) != (cells[r * 12 + c] != '0')) wrong.push([c, r]);
          }
        }
        return wrong;''', page['cells'])
    if wrong:
        fail('the picture does not show the cells at (column, row) %s' % wrong[:10])
    return len(plan), cleared


def tap(b, x, y, at, path=(), seconds=0.05):
    """A finger down at (x, y), through path, lifted at the last point; the events carry their times."""
    b.driver.execute_cdp_cmd('Input.dispatchTouchEvent', {'type': 'touchStart', 'timestamp': at,
                                                          'touchPoints': [{'x': x, 'y': y, 'id': 0}]})
    for n, (px, py) in enumerate(path):
        b.driver.execute_cdp_cmd('Input.dispatchTouchEvent', {
            'type': 'touchMove', 'timestamp': at + seconds * (n + 1) / (len(path) + 1),
            'touchPoints': [{'x': px, 'y': py, 'id': 0}]})
    b.driver.execute_cdp_cmd('Input.dispatchTouchEvent', {'type': 'touchEnd', 'timestamp': at + seconds,
                                                          'touchPoints': []})


def hints(b):
    return b.js('const h = document.getElementById("hints"); return [getComputedStyle(h).display, '
                'Number(getComputedStyle(h).opacity)]')


def fingers(s):
    """Each gesture's step, compared with the native board."""
    b = s.b
    width, height = b.js('return [innerWidth, innerHeight]')
    low = height * 0.75
    s.hold()
    before = s.state()
    gestures = [
        ('a tap on the left third', lambda at: tap(b, width / 6, low, at), 'L'),
        ('a tap on the right third', lambda at: tap(b, width * 5 / 6, low, at), 'R'),
        ('a tap on the middle third', lambda at: tap(b, width / 2, low, at), 'Z'),
        ('a tap that wobbled 7 px', lambda at: tap(b, width / 6, low, at, [(width / 6 + 5, low + 5)]), 'L'),
        ('a drag of 14 px', lambda at: tap(b, width / 2, low, at, [(width / 2 + 14, low)]), '.'),
        ('a touch held 0.8 s', lambda at: tap(b, width / 6, low, at, seconds=0.8), '.'),
    ]
    for what, gesture, letters in gestures:
        gesture(time.time())
        after = s.step(letters)
        s.same_as_native(after, what)
        if not moved_as(before, after, letters):
            fail('%s moved the piece from %s to %s' % (what, show(before), show(after)))
        before = after
    b.wait('the hints gone after the first taps', lambda: hints(b)[0] == 'none', 5, lambda: 'hints %s' % hints(b))
    # A swipe down, the finger staying: a row every step until it lifts.
    b.driver.execute_cdp_cmd('Input.dispatchTouchEvent', {'type': 'touchStart',
                                                          'touchPoints': [{'x': width / 2, 'y': 200, 'id': 0}]})
    for y in (215, 240):
        b.driver.execute_cdp_cmd('Input.dispatchTouchEvent', {'type': 'touchMove',
                                                              'touchPoints': [{'x': width / 2 + 3, 'y': y, 'id': 0}]})
    for _ in range(3):
        after = s.step('D')
        if after['y'] != before['y'] - 1:
            fail('a finger swiped down and held: the piece went from row %d to %d' % (before['y'], after['y']))
        before = after
    b.driver.execute_cdp_cmd('Input.dispatchTouchEvent', {'type': 'touchEnd', 'touchPoints': []})
    s.same_as_native(s.step('.'), 'the swiping finger lifted')


def picture_whole(b, width, height, ratio, touch, shots):
    """The picture at the largest whole multiple that fits, centred on whole
    device pixels; the screen shows exactly its pixels, each a square block,
    and black around it; the link keeps clear of the well."""
    emulate(b, width, height, ratio, touch)
    # The screen's device pixels (a fraction of one is a whole one on the screenshot).
    across, down = round(width * ratio), round(height * ratio)
    scale = max(1, min(across, down) // 200)
    side = 200 * scale
    left = (across - side) // 2
    top = (down - side) // 2

    def placed():
        return b.js('const c = document.getElementById("well"); return [innerWidth, innerHeight, c.width, c.height]') \
            == [width, height, across, down]
    b.wait('the page at %dx%d, %s device pixels a CSS pixel' % (width, height, ratio), placed, 10,
           lambda: 'the window and its canvas %s' % b.js(
               'const c = document.getElementById("well"); return [innerWidth, innerHeight, c.width, c.height]'))
    time.sleep(0.3)
    shot = b.driver.execute_cdp_cmd('Page.captureScreenshot', {'format': 'png'})['data']
    with open(os.path.join(shots, 'screen-%dx%d.png' % (width, height)), 'wb') as f:
        f.write(base64.b64decode(shot))
    found = b.driver.execute_async_script('''
        const [shot, left, top, scale, done] = arguments;
        const well = Module.stacklePicture.getContext('2d').getImageData(0, 0, 200, 200).data;
        const link = document.getElementById('other').getBoundingClientRect();
        const k = devicePixelRatio;
        const skip = [link.left * k - 1, link.top * k - 1, link.right * k + 1, link.bottom * k + 1];
        const bytes = Uint8Array.from(atob(shot), (c) => c.charCodeAt(0));
        createImageBitmap(new Blob([bytes], {type: 'image/png'})).then((bitmap) => {
          const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
          const context = canvas.getContext('2d');
          context.drawImage(bitmap, 0, 0);
          const data = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
          let wrong = 0, outside = 0, first = null;
          for (let y = 0; y < bitmap.height; ++y) {
            for (let x = 0; x < bitmap.width; ++x) {
              const i = 4 * (y * bitmap.width + x);
              const inside = x >= left && x < left + 200 * scale && y >= top && y < top + 200 * scale;
              // The link's own pixels (that it keeps clear of the well is checked below).
              if (x >= skip[0] && x < skip[2] && y >= skip[1] && y < skip[3]) {
                continue;
              }
              const want = inside ? well[4 * (Math.floor((y - top) / scale) * 200 + Math.floor((x - left) / scale))] : 0;
              if (data[i] != want || data[i + 1] != want || data[i + 2] != want) {
                inside ? ++wrong : ++outside;
                first = first || [x, y, data[i], data[i + 1], data[i + 2], want];
              }
            }
          }
          done({size: [bitmap.width, bitmap.height], wrong: wrong, outside: outside, first: first,
                link: skip.map(Math.round)});
        });''', shot, left, top, scale)
    if found['wrong'] or found['outside']:
        fail('at %dx%d (%s device pixels a pixel, %d a picture pixel): %d pixels of the picture and %d around it '
             'are not as the picture has them, first (x, y, r, g, b, wanted) %s; screenshot %s'
             % (width, height, ratio, scale, found['wrong'], found['outside'], found['first'], found['size']))
    # The link sits beside the well or over the picture's always black right part.
    link = found['link']
    if link[0] < left + 120 * scale and link[2] > left and link[1] < top + side and link[3] > top:
        fail('at %dx%d the link %s lies over the well (picture at %d, %d, side %d)' % (width, height, link, left,
                                                                                     top, side))
    return scale


def click(b, element):
    """A click on the middle of the page's element of that id."""
    x, y = b.js('const r = document.getElementById(arguments[0]).getBoundingClientRect();'
                'return [r.left + r.width / 2, r.top + r.height / 2];', element)
    for kind in ('mouseMoved', 'mousePressed', 'mouseReleased'):
        b.driver.execute_cdp_cmd('Input.dispatchMouseEvent', {'type': kind, 'x': x, 'y': y, 'button': 'left',
                                                              'clickCount': 1})


def home(b):
    """tumblox's page, a folder above stackle's."""
    return b.url.rsplit('stackle/', 1)[0]


def to_stackle(b):
    """tumblox's link to stackle, clicked."""
    b.wait("tumblox's link to stackle shown",
           lambda: b.js('const e = document.getElementById("stackle"); return !!e && e.getClientRects().length > 0'),
           30)
    click(b, 'stackle')
    b.wait("stackle's page from tumblox's link", lambda: b.js(
        'return location.href == arguments[0] && !!window.Module && Module.stackleFirstPicture > 0', b.url), 30,
        lambda: str(b.js('return [location.href, document.title]')))


def links(b):
    """stackle's link to tumblox and tumblox's back, clicked."""
    click(b, 'other')
    b.wait("tumblox's page from stackle's link",
           lambda: b.js('return [location.href, document.title]') == [home(b), 'tumblox 1.0(Z82 ver.)'], 30,
           lambda: str(b.js('return [location.href, document.title]')))
    to_stackle(b)


def unable(b):
    """A browser without WebAssembly: the page says so, in a window of its own."""
    # (The browser's log is read here, up to now, before that window adds to it.)
    errors = b.errors()
    if errors:
        fail('the console shows %s' % errors[:5])
    page = b.driver.current_window_handle
    b.new_window('delete window.WebAssembly;')
    said = lambda: b.js('const n = document.getElementById("notice"); '  # noqa: E731
                        'return getComputedStyle(n).display == "block" ? n.textContent : ""')
    b.wait('the page saying it cannot run without WebAssembly', lambda: 'WebAssembly' in said(), 20,
           lambda: 'notice "%s", console %s' % (said(), b.console()[-3:]))
    b.driver.close()
    b.driver.switch_to.window(page)
    # What that window's program said as it stopped is no fault of the page's.
    b.driver.get_log('browser')


def desktop(b):
    emulate(b, 1280, 800, 1, False)
    load(b)
    if hints(b)[0] != 'none':
        fail('a desktop browser shows the touch hints: %s' % hints(b))
    steps = pace(b, 'desktop')
    after_hidden = hidden_tab(b)
    s = Stackle(b)
    keyboard(s)
    planned, cleared = row_cleared(s)
    scales = [picture_whole(b, *size, b.shots) for size in DESKTOP_SIZES]
    links(b)
    unable(b)
    return ('paced %d steps in %d s, %d in the second after a hidden tab; keys as natively; a %d-step game '
            'cleared %d row(s); scales %s' % (steps, PACE_SECONDS, after_hidden, planned, cleared, scales))


def touch(b):
    emulate(b, 390, 844, 3, True)
    load(b)
    shown = hints(b)
    if shown[0] != 'block' or not 0 < shown[1] < 1:
        fail('no faint hints on a touch screen at first: display, opacity %s' % shown)
    with open(os.path.join(b.shots, 'hints.png'), 'wb') as f:
        f.write(base64.b64decode(b.driver.execute_cdp_cmd('Page.captureScreenshot', {'format': 'png'})['data']))
    steps = pace(b, 'phone')
    s = Stackle(b)
    fingers(s)
    scales = [picture_whole(b, *size, b.shots) for size in PHONE_SIZES]
    return 'paced %d steps in %d s; gestures as natively; scales %s' % (steps, PACE_SECONDS, scales)


STORED = '''
    const done = arguments[0];
    Promise.all([caches.keys(), indexedDB.databases ? indexedDB.databases() : []]).then(([kept, bases]) =>
      done({caches: kept.sort(), databases: bases.map((d) => d.name).sort(), local: Object.keys(localStorage).sort(),
            session: Object.keys(sessionStorage).sort(), cookies: document.cookie}));'''


def offline(b):
    """A player who comes from tumblox's page, its worker already there."""
    emulate(b, 844, 390, 3, True)
    b.open(url=home(b))
    b.wait("tumblox's worker controlling its page", lambda: b.js(
        'const w = navigator.serviceWorker.controller; return !!w && w.scriptURL == arguments[0]', home(b) + 'sw.js'),
        180, lambda: 'console %s' % b.console()[-3:], step=1)
    before = b.driver.execute_async_script(STORED)
    to_stackle(b)
    b.wait("stackle's own worker controlling its page", lambda: b.js(
        'const w = navigator.serviceWorker.controller; return !!w && w.scriptURL == arguments[0]', b.url + 'sw.js'),
        60, lambda: 'console %s' % b.console()[-3:])
    scope = b.driver.execute_async_script(
        'navigator.serviceWorker.getRegistration().then((r) => arguments[0](r ? r.scope : ""))')
    if scope != b.url:
        fail("stackle's worker has the scope %s, not its page's folder %s" % (scope, b.url))
    stored = b.driver.execute_async_script(STORED)
    added = [c for c in stored['caches'] if c not in before['caches']]
    if len(added) != 1 or not added[0].startswith('stackle-') or \
            {k: v for k, v in stored.items() if k != 'caches'} != {k: v for k, v in before.items() if k != 'caches'}:
        fail('stackle stores more than its worker\'s copy: %s, before it %s' % (stored, before))
    # The manifest as the server has it, and its icons' sizes from their PNG headers.
    def fetched(name):
        with urllib.request.urlopen(b.url + name, timeout=10) as response:
            return response.read()
    manifest = json.loads(fetched('manifest.webmanifest'))
    manifest['iconSizes'] = []
    for icon in manifest.get('icons', []):
        png = fetched(icon['src'])
        manifest['iconSizes'].append('%dx%d' % struct.unpack('>II', png[16:24]) if png[:8] == b'\x89PNG\r\n\x1a\n'
                                     else 'not a PNG')
    want = {'name': 'stackle', 'start_url': './', 'scope': './', 'display': 'fullscreen',
            'background_color': '#000000'}
    wrong = {k: manifest.get(k) for k, v in want.items() if manifest.get(k) != v}
    sizes = [icon['sizes'] for icon in manifest.get('icons', [])]
    if wrong or sorted(sizes) != ['192x192', '512x512'] or manifest['iconSizes'] != sizes:
        fail('the manifest is not right: %s' % manifest)
    # What Chromium itself asks of a page it offers to install.
    refused = b.driver.execute_cdp_cmd('Page.getInstallabilityErrors', {})['installabilityErrors']
    if refused or b.driver.execute_cdp_cmd('Page.getAppManifest', {}).get('errors'):
        fail('Chromium would not install the page: %s, the manifest\'s errors %s' % (
            refused, b.driver.execute_cdp_cmd('Page.getAppManifest', {}).get('errors')))
    b.server.requests.clear()
    load(b)
    # (Only the worker itself is asked for, to look for a newer build.)
    asked = [path for path, _ in b.server.requests if '/stackle/' in path and not path.endswith('/sw.js')]
    if asked:
        fail('on the second visit the server was asked for %s' % asked)
    b.stop_server()
    b.driver.execute_cdp_cmd('Network.enable', {})
    b.driver.execute_cdp_cmd('Network.emulateNetworkConditions', {
        'offline': True, 'latency': 0, 'downloadThroughput': -1, 'uploadThroughput': -1})
    load(b)
    steps = pace(b, 'offline')
    links(b)
    b.driver.execute_cdp_cmd('Network.emulateNetworkConditions', {
        'offline': False, 'latency': 0, 'downloadThroughput': -1, 'uploadThroughput': -1})
    return ('worker at %s; nothing stored but %s; the second visit asked for nothing; offline %d steps in %d s '
            'and the links both ways' % (scope, added, steps, PACE_SECONDS))


def main():
    b = Browser(WEB_DIR, SHOTS, 'stackle/')
    try:
        t0 = time.monotonic()
        said = {'desktop': desktop, 'touch': touch, 'offline': offline}[MODE](b)
        errors = b.errors()
        if errors:
            fail('the console shows %s' % errors[:5])
        print('web stackle %s: %s; took %d s; pictures in %s' % (MODE, said, time.monotonic() - t0, b.shots))
    finally:
        b.close()


if __name__ == '__main__':
    run(main)
