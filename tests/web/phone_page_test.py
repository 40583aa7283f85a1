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
          following the turned phone."""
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


def test_layout():
    folder = tempfile.mkdtemp(prefix='kolo-phone-layout-')
    board = Board(BOARD, ['--data', os.path.join(folder, 'data'), '--web', WEB_DIR, '--verifiers', '1',
                          '--max-cpu-seconds', '120'])
    b = None
    try:
        replays = sorted(n for n in os.listdir(REPLAYS) if n.endswith('.kolorep'))
        if not replays:
            fail('no replay in %s' % REPLAYS)
        with open(os.path.join(REPLAYS, replays[0]), 'rb') as f:
            game = f.read()
        status, _, answer = board.submit('Ann', game)
        if status != 201:
            fail('the board refused the game: %s %s' % (status, answer))
        b = Browser(WEB_DIR, SHOTS, url=board.url + 'play/')
        turn_to(b, 844, 390)
        b.open()
        b.wait('the title', lambda: on_title(b), 60, lambda: 'screens %s' % b.screens())
        b.wait('the send panel ready', lambda: b.js('return !!Module.koloGameKept'), 30)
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
    finally:
        if b:
            b.close()
        board.stop()
        shutil.rmtree(folder, ignore_errors=True)


BEHAVIOURS = {'words': test_words, 'layout': test_layout}

if __name__ == '__main__':
    run(BEHAVIOURS[BEHAVIOUR])
