#!/usr/bin/python3
"""The page on phones and tablets as their players meet it; one behaviour per
run (phone_page_test.py WEB_DIR BEHAVIOUR BOARD REPLAY_DIR):

  words   on a touch screen (a coarse pointer, no fine one) the title and the
          tutorial say "tap" and name the full-screen button, where the
          mouse's words are on a desktop; the touch words stay in place
          through the blinking, and a tap whose finger wanders a few pixels
          is still a tap;
  layout  at every size of phone, tablet and desktop, and after turning it,
          the page's controls lie inside the window and clear of the game's
          picture, whole, while a game is played, with the send panel out
          after a game (or folded to its button where it has no room), and
          while a board's game is watched: the bar out of the way while it
          plays, back on a tap, and there while paused, the picture
          following the turned phone;
  font    on a system without a Japanese font the page asks for its own font
          (WOFF2, at most 40 KB) once the title shows, and its words are drawn
          in it, not as boxes; every character it shows is in the font;
  keys    after a game the send panel takes the keyboard (the name field,
          or Send once a name is remembered) without moving the picture,
          Enter sends, each control shows a focus ring, Escape folds the
          panel to its button and Enter opens it again."""
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Browser, fail, run  # noqa: E402
from play_test import on_title  # noqa: E402
from player import frame, screen  # noqa: E402
from player.board import Board  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402

WEB_DIR = sys.argv[1]
BEHAVIOUR = sys.argv[2]
BOARD = sys.argv[3] if len(sys.argv) > 3 else None
REPLAYS = sys.argv[4] if len(sys.argv) > 4 else None
SHOTS = os.environ.get('KOLO_WEB_SHOTS', os.path.join(os.path.dirname(__file__), '../../build/web-phone-' + BEHAVIOUR))

# Frame rectangles that tell the two wordings apart (tests/golden/title.png,
# title-touch.png, tutorial.png, tutorial-touch.png):
# the touch hints start a column left of the mouse's, under the title;
TITLE_TOUCH_ONLY = (20, 268, 52, 322)
# both wordings light this part of the hint lines;
TITLE_HINTS_EITHER = (110, 268, 250, 322)
# "左クリック で たいあたり攻撃" runs two cells further than "タップ で ...".
TUTORIAL_MOUSE_ONLY = (345, 140, 385, 163)
# The title's hints show 90 updates of 120: a look over 3 s sees them on and off.
LOOK_SECONDS = 3.0


def title_hints(b):
    """The most lit pixels seen while the hints show, over LOOK_SECONDS:
    (touch-only, either), and whether they were seen hidden too."""
    touch = either = 0
    hidden = False
    end = time.monotonic() + LOOK_SECONDS
    while time.monotonic() < end:
        t, e = b.count(*TITLE_TOUCH_ONLY), b.count(*TITLE_HINTS_EITHER)
        if e > 40:
            touch, either = max(touch, t), max(either, e)
        elif t == 0:
            hidden = True
        time.sleep(0.05)
    return touch, either, hidden


def to_tutorial(b, press):
    """The first press starts the sound, the next leaves the title."""
    press()
    b.wait('the sound after the first press',
           lambda: b.js('return Module.koloAudio.context && Module.koloAudio.context.state') == 'running', 20,
           lambda: 'audio context %s' % b.js('return Module.koloAudio.context && Module.koloAudio.context.state'))
    time.sleep(0.3)
    press()
    b.wait('the tutorial', lambda: b.screens()[-1:] == ['TutorialState::onInit()'] and screen.tutorial_shown(b), 20,
           lambda: 'screens %s' % b.screens())


def words_on(b, touch):
    kind = 'touch' if touch else 'desktop'
    if touch:
        b.emulate_phone(844, 390)
    b.open()
    b.wait(kind + ': the title', lambda: on_title(b), 60, lambda: 'screens %s' % b.screens())
    coarse = b.js('return matchMedia("(any-pointer: coarse)").matches && !matchMedia("(any-pointer: fine)").matches')
    if coarse != touch:
        fail('%s: the browser reports a coarse pointer alone: %s' % (kind, coarse))
    only, either, hidden = title_hints(b)
    b.shot(kind + '-title')
    if either <= 40 or not hidden:
        fail('%s: the title\'s hints were not seen blinking (lit %d, hidden seen %s)' % (kind, either, hidden))
    if touch and only <= 40:
        fail('touch: the title shows the mouse\'s hints (%d pixels where only the touch words reach)' % only)
    if not touch and only:
        fail('desktop: the title shows the touch hints (%d pixels where only they reach)' % only)
    # On the phone the presses are taps whose finger wanders (browser.py).
    to_tutorial(b, (lambda: b.tap(*screen.ONWARD)) if touch else (lambda: b.click(*screen.ONWARD)))
    time.sleep(0.3)
    b.shot(kind + '-tutorial')
    mouse_words = b.count(*TUTORIAL_MOUSE_ONLY)
    if touch and mouse_words:
        fail('touch: the tutorial says how to tackle with the mouse (%d pixels)' % mouse_words)
    if not touch and mouse_words <= 20:
        fail('desktop: the tutorial does not say how to tackle with the mouse (%d pixels)' % mouse_words)
    print('%s: title hints lit %d (touch words %d), tutorial tackle line %d' % (kind, either, only, mouse_words))


def test_words():
    for touch in (True, False):
        b = Browser(WEB_DIR, os.path.join(SHOTS, 'touch' if touch else 'desktop'))
        try:
            words_on(b, touch)
            errors = b.errors()
            if errors:
                fail('the console shows %s' % errors[:5])
        finally:
            b.close()


# Phones upright and sideways, a tablet, laptops and a desktop: each is
# also turned (width and height swapped) after its own look.
SIZES = [(360, 640), (390, 844), (412, 915), (667, 375), (844, 390), (768, 1024), (1280, 800), (1920, 1080)]
# The page's own controls: every element of the body but the picture.
CONTROLS = """
const out = [];
for (const e of document.body.children) {
  if (['CANVAS', 'SCRIPT', 'STYLE'].includes(e.tagName)) continue;
  const s = getComputedStyle(e);
  const r = e.getBoundingClientRect();
  if (s.display === 'none' || s.visibility === 'hidden' || r.width === 0 || r.height === 0) continue;
  out.push({id: e.id || e.tagName, box: [r.left, r.top, r.right, r.bottom],
            cut: e.scrollHeight > e.clientHeight + 1 || e.scrollWidth > e.clientWidth + 1});
}
return out;
"""


def turn_to(b, width, height):
    """The window as a phone's (touch) up to tablets, else a desktop's."""
    small = max(width, height) <= 1024
    b.driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride', {
        'width': width, 'height': height, 'deviceScaleFactor': 1, 'mobile': small,
        'screenOrientation': {'type': 'landscapePrimary' if width > height else 'portraitPrimary',
                              'angle': 90 if width > height else 0}})
    b.driver.execute_cdp_cmd('Emulation.setTouchEmulationEnabled', {'enabled': small, 'maxTouchPoints': 5})


def settled(b):
    """The page's view once the picture and the controls stay put: the
    picture's rectangle (from the canvas's placement) and the controls'."""
    seen = []

    def still():
        view = (b.js('return [innerWidth, innerHeight]'), tuple(b.shown_at().rect()), b.js(CONTROLS))
        seen.append(view)
        return len(seen) > 2 and seen[-1] == seen[-2] == seen[-3]
    b.wait('the page placed', still, 10, lambda: 'last %s' % (seen[-1:],), step=0.15)
    return seen[-1]


def look(b, state, width, height, wants=()):
    """The controls at this size: inside the window, clear of the picture,
    not cut; those in wants (any of each tuple) shown. Returns the ids shown."""
    (w, h), (left, top, pw, ph), controls = settled(b)
    at = '%s at %dx%d' % (state, width, height)
    if (w, h) != (width, height):
        fail('%s: the window is %dx%d' % (at, w, h))
    picture = (left, top, left + pw, top + ph)
    whole = frame.fitted(w, h).rect()
    if left < 0 or top < 0 or left + pw > w or top + ph > h or pw < 0.6 * whole[2]:
        fail('%s: the picture at %s is cut or too small (the window would hold %s)' % (at, picture, whole))
    for c in controls:
        x0, y0, x1, y1 = c['box']
        if x0 < 0 or y0 < 0 or x1 > w or y1 > h:
            fail('%s: %s at %s is not inside the window' % (at, c['id'], c['box']))
        if x0 < picture[2] and picture[0] < x1 and y0 < picture[3] and picture[1] < y1:
            fail('%s: %s at %s covers the picture at %s' % (at, c['id'], c['box'], picture))
        if c['cut']:
            fail('%s: %s at %s does not show all it holds' % (at, c['id'], c['box']))
    ids = [c['id'] for c in controls]
    for options in wants:
        if not any(i in ids for i in options):
            fail('%s: none of %s is shown (shown: %s)' % (at, options, ids))
    return ids


def every_size(b, state, wants=(), between=None):
    """look() at each size and turned; between(), if given, after each turn."""
    shown = {}
    for width, height in SIZES:
        for w, h in ((width, height), (height, width)):
            turn_to(b, w, h)
            if between:
                between()
            shown['%dx%d' % (w, h)] = look(b, state, w, h, wants)
            b.driver.save_screenshot(os.path.join(SHOTS, '%s-%dx%d.png' % (state.replace(' ', '-'), w, h)))
    print('%s: %s' % (state, ', '.join('%s %s' % (k, '+'.join(v) or '-') for k, v in shown.items())))
    return shown


class BoardAndPage:
    """A board serving a copy of the page under /play/ whose settings name
    that board ("/"), the page opened from it (in a browser of env), and the
    first `count` games the soak kept; stopped and removed at the end of the
    with block."""

    def __init__(self, count, env=None):
        self.folder = tempfile.mkdtemp(prefix='kolo-phone-page-')
        site = os.path.join(self.folder, 'web')
        shutil.copytree(WEB_DIR, site)
        with open(os.path.join(site, 'settings.json'), 'w') as f:
            f.write('{"board": "/"}\n')
        self.board = Board(BOARD, ['--data', os.path.join(self.folder, 'data'), '--web', site, '--verifiers',
                                   '1', '--max-cpu-seconds', '120'])
        self.browser = None
        self.env = env
        self.games = []
        for n in sorted(n for n in os.listdir(REPLAYS) if n.endswith('.kolorep'))[:count] if count else []:
            with open(os.path.join(REPLAYS, n), 'rb') as f:
                self.games.append(f.read())
        self.count = count

    def __enter__(self):
        if len(self.games) < self.count:
            fail('need %d replays in %s' % (self.count, REPLAYS))
        self.browser = Browser(WEB_DIR, SHOTS, url=self.board.url + 'play/', env=self.env)
        return self

    def __exit__(self, *exc):
        if self.browser:
            self.browser.close()
        self.board.stop()
        shutil.rmtree(self.folder, ignore_errors=True)


def test_layout():
    with BoardAndPage(1) as site:
        board, b, game = site.board, site.browser, site.games[0]
        status, _, answer = board.submit('Ann', game)
        if status != 201:
            fail('the board refused the game: %s %s' % (status, answer))
        turn_to(b, 844, 390)
        b.open()
        b.wait('the title', lambda: on_title(b), 60, lambda: 'screens %s' % b.screens())
        b.wait('the send panel ready', lambda: b.js('return !!Module.koloGameKept'), 30)
        every_size(b, 'title')
        # A finished game handed to the page, as the game hands it (page_hooks.cpp).
        b.js('Module.koloGameKept(1, 1234, Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0)))',
             __import__('base64').b64encode(game).decode())
        every_size(b, 'panel after a game', wants=[('send', 'send-open')])

        # A board's game watched: the bar, then out of the way while it plays.
        b.js('location.hash = "#replay=%d"' % answer['id'])
        b.wait('the watched game playing', lambda: b.screens()[-1:] == ['GameState::onInit()'], 60,
               lambda: 'screens %s' % b.screens())
        hidden = lambda: 'watch' not in [c['id'] for c in b.js(CONTROLS)]  # noqa: E731
        b.wait('the bar out of the way while the game plays', hidden, 10)
        every_size(b, 'watching')
        b.tap(256, 192)
        b.wait('the bar back after a tap', lambda: not hidden(), 5)
        b.js('document.querySelector("#watch [data-kolo=pause]").click()')
        every_size(b, 'watching paused', wants=[('watch',)])
        b.js('document.querySelector("#watch [data-kolo=leave]").click()')
        errors = [e for e in b.errors() if 'settings.json' not in e]
        if errors:
            fail('the console shows %s' % errors[:5])


# A system without a Japanese font, as a fresh Debian is: fontconfig with
# every font that covers Japanese left out.
NO_JAPANESE = """<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <cachedir>%s</cachedir>
  <selectfont><rejectfont><pattern><patelt name="lang"><string>ja</string></patelt></pattern></rejectfont></selectfont>
</fontconfig>
"""
# The page's font under the name the build gave it (its content's hash in it).
FONT_FILE = next((n for n in sorted(os.listdir(WEB_DIR)) if n.startswith('page-font') and n.endswith('.woff2')),
                 'page-font.woff2')
FONT_BUDGET = 40 * 1024
# The page's texts in view, outside its scripts and styles.
PAGE_TEXT = """
const walk = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
let text = '';
for (let n = walk.nextNode(); n; n = walk.nextNode()) {
  if (!['SCRIPT', 'STYLE'].includes(n.parentNode.tagName)) text += n.textContent;
}
return text;
"""
# Two different characters drawn in a font: the same pixels are boxes.
SAME_PIXELS = """
const [font, a, b] = arguments;
const draw = (c) => {
  const canvas = document.createElement('canvas');
  canvas.width = canvas.height = 40;
  const g = canvas.getContext('2d');
  g.font = font;
  g.fillText(c, 4, 32);
  return Array.from(g.getImageData(0, 0, 40, 40).data).join();
};
return draw(a) === draw(b);
"""


def test_font():
    from fontTools.ttLib import TTFont  # Debian's python3-fonttools, as the build's
    path = os.path.join(WEB_DIR, FONT_FILE)
    size = os.path.getsize(path)
    if size > FONT_BUDGET:
        fail('%s is %d bytes, over %d' % (FONT_FILE, size, FONT_BUDGET))
    font = TTFont(path)
    if font.flavor != 'woff2':
        fail('%s is %s, not WOFF2' % (FONT_FILE, font.flavor))
    covered = set(chr(c) for c in font.getBestCmap())
    folder = tempfile.mkdtemp(prefix='kolo-phone-font-')
    conf = os.path.join(folder, 'fonts.conf')
    with open(conf, 'w') as f:
        f.write(NO_JAPANESE % os.path.join(folder, 'cache'))
    try:
        with BoardAndPage(0, env=dict(os.environ, FONTCONFIG_FILE=conf)) as site:
            b = site.browser
            b.open()
            b.wait('the title', lambda: on_title(b), 60, lambda: 'screens %s' % b.screens())
            if not b.js(SAME_PIXELS, '24px sans-serif', '送', 'る'):
                fail('this browser has a Japanese font of its own: the test shows nothing')
            faces = 'return [...document.fonts].map((f) => f.family + " " + f.status)'
            b.wait('the page\'s font loaded', lambda: '"kolo page" loaded' in b.js(faces) or 'kolo page loaded' in b.js(faces),
                   30, lambda: 'faces %s' % b.js(faces))
            asked, title = b.js('const e = performance.getEntriesByType("resource").find((r) => r.name.includes(arguments[0]));'
                                'return [e ? e.startTime : -1, Module.koloStats.firstPicture];', FONT_FILE)
            if asked < title:
                fail('the page\'s font was asked for at %.0f ms, the title shown at %.0f ms' % (asked, title))
            # A finished game handed to the page: the send panel's words.
            b.wait('the send panel ready', lambda: b.js('return !!Module.koloGameKept'), 30)
            b.js('Module.koloGameKept(1, 1234, Uint8Array.of(1, 2, 3))')
            b.wait('the send panel', lambda: b.js('return getComputedStyle(document.getElementById("send")).display')
                   != 'none', 10)
            if b.js(SAME_PIXELS, '24px "kolo page", sans-serif', '送', 'る'):
                fail('the page\'s font draws 送 and る alike')
            heading = b.driver.find_element(By.CSS_SELECTOR, '#send .heading')
            shot = heading.screenshot_as_png
            b.js('arguments[0].style.fontFamily = "sans-serif"', heading)
            boxes = heading.screenshot_as_png
            b.js('arguments[0].style.fontFamily = ""', heading)
            if shot == boxes:
                fail('the panel\'s heading looks the same without the page\'s font (boxes)')
            with open(os.path.join(SHOTS, 'heading.png'), 'wb') as f:
                f.write(shot)
            with open(os.path.join(SHOTS, 'heading-without-the-font.png'), 'wb') as f:
                f.write(boxes)
            shown = set(c for c in b.js(PAGE_TEXT) if ord(c) > 0x7f)
            missing = sorted(shown - covered)
            if missing:
                fail('the page shows characters its font lacks: %s' % ''.join(missing))
            print('font: %s, %d bytes, %d characters; asked for %.0f ms after the title; the page\'s %d characters '
                  'beyond ASCII all in it' % (FONT_FILE, size, len(covered), asked - title, len(shown)))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


FOCUS = """
const e = document.activeElement;
const s = getComputedStyle(e);
return {id: e.id || '', name: e.name || '', tag: e.tagName, text: e.textContent.trim(), outline: s.outlineStyle,
        width: parseFloat(s.outlineWidth), opacity: s.opacity,
        scrolled: scrollX + scrollY + document.scrollingElement.scrollTop + document.scrollingElement.scrollLeft};
"""
ANSWERS = 'return document.querySelector("#send .answers").textContent'


def focus(b):
    return b.js(FOCUS)


def ring(b, what):
    """The keyboard's place is seen: a solid ring of at least 2 px, fully opaque."""
    f = focus(b)
    if f['outline'] == 'none' or f['width'] < 2 or float(f['opacity']) < 1:
        fail('%s: the focus ring is %s %.1f px at opacity %s' % (what, f['outline'], f['width'], f['opacity']))


def sent_by_keys(b, number, game, name=None):
    """A finished game handed to the page takes the keyboard: the name field
    (typed into, when given) or Send; Enter sends it."""
    b.js('Module.koloGameKept(arguments[0], 1, Uint8Array.from(atob(arguments[1]), (c) => c.charCodeAt(0)))',
         number, __import__('base64').b64encode(game).decode())
    b.wait('the panel', lambda: b.js('return getComputedStyle(document.getElementById("send")).display') != 'none', 10)
    f = focus(b)
    want = 'name' if name else 'Send'
    if (f['name'] == 'name') != bool(name) or (not name and '送る' not in f['text']):
        fail('game %d: the keyboard is on %s, not on %s' % (number, f, want))
    if f['scrolled']:
        fail('game %d: taking the keyboard scrolled the page by %s' % (number, f['scrolled']))
    if name:
        b.driver.execute_cdp_cmd('Input.insertText', {'text': name})
    ranks = b.js(ANSWERS).count('位です')
    b.keystroke('Enter', 13, '\r')
    b.wait('game %d sent by Enter and ranked' % number, lambda: b.js(ANSWERS).count('位です') > ranks, 120,
           lambda: 'the panel says %r' % b.js(ANSWERS))


def test_keys():
    with BoardAndPage(2) as site:
        board, b, games = site.board, site.browser, site.games
        b.open()
        b.wait('the title', lambda: on_title(b), 60, lambda: 'screens %s' % b.screens())
        b.wait('the send panel ready', lambda: b.js('return !!Module.koloGameKept'), 30)
        sent_by_keys(b, 1, games[0], name='Kai')
        # The name is remembered: the next game's Send takes the keyboard.
        sent_by_keys(b, 2, games[1])
        ring(b, 'Send')
        # Tab goes round the page's controls, each with its ring (the
        # full-screen control's at full opacity).
        b.js('document.activeElement.blur()')
        seen = []
        for _ in range(8):
            b.keystroke('Tab', 9)
            f = focus(b)
            if f['tag'] in ('BUTTON', 'INPUT'):
                ring(b, 'after Tab: %s' % f)
                seen.append(f['id'] or f['name'] or f['text'])
        if 'fullscreen' not in seen or not any('送る' in t for t in seen):
            fail('Tab does not reach the full-screen control and Send: %s' % seen)
        # Escape folds the panel to its button, which keeps the keyboard.
        b.js('document.querySelector("#send input").focus()')
        b.keystroke('Escape', 27)
        b.wait('the panel folded', lambda: b.js('return getComputedStyle(document.getElementById("send")).display')
               == 'none', 5)
        if focus(b)['id'] != 'send-open':
            fail('after Escape the keyboard is on %s' % focus(b))
        ring(b, 'the folded panel\'s button')
        b.keystroke('Enter', 13, '\r')
        b.wait('the panel open again by Enter',
               lambda: b.js('return getComputedStyle(document.getElementById("send")).display') != 'none', 5)
        rows = [r['name'] for r in __import__('json').loads(board.request('GET', '/api/scores')[2])['scores']]
        if sorted(rows) != ['Kai', 'Kai']:
            fail('the board lists %s' % rows)
        b.driver.save_screenshot(os.path.join(SHOTS, 'sent.png'))
        print('keys: after each game the name field, then Send, took the keyboard; Enter sent both (%s); '
              'Escape folded the panel, Enter opened it' % rows)


BEHAVIOURS = {'words': test_words, 'layout': test_layout, 'font': test_font, 'keys': test_keys}

if __name__ == '__main__':
    run(BEHAVIOURS[BEHAVIOUR])
