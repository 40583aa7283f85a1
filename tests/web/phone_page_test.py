#!/usr/bin/python3
"""The page on phones and tablets as their players meet it; one behaviour per
run (phone_page_test.py WEB_DIR BEHAVIOUR):

  words   on a touch screen (a coarse pointer, no fine one) the title and the tutorial say
          "tap" and name the full-screen button, where the mouse's words are
          on a desktop; the touch words stay in place through the blinking,
          and a tap whose finger wanders a few pixels is still a tap."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Browser, fail, run  # noqa: E402
from play_test import on_title  # noqa: E402
from player import screen  # noqa: E402

WEB_DIR = sys.argv[1]
BEHAVIOUR = sys.argv[2]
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


BEHAVIOURS = {'words': test_words}

if __name__ == '__main__':
    run(BEHAVIOURS[BEHAVIOUR])
