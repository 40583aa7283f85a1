#!/usr/bin/python3
"""kolo in headless Chromium: the page's input when the browser says no, and a
tab that is hidden.

- Full screen asked for without a user gesture (a key event made by a script):
  the browser refuses, a line says so, the game stays windowed and goes on;
  F pressed later goes to full screen, F again back.
- Esc as the first key of the visit, which browsers do not count as a
  gesture: the sound does not run yet; the click that follows starts it and,
  like the first click of a visit, does not leave the title. (The page is
  given a desktop browser's policy for sound, which headless Chromium lacks.)
- The tab hidden (another tab in front), briefly several times on the title,
  then for several seconds during a game: document.hidden really changed;
  while hidden and on return the screen makes no more updates than the
  page's time allows (no burst of the time missed), the player's lives stay
  as they were, and the picture moves again.
- A browser without the Fullscreen API: F logs a line and the game goes on."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Browser, fail, parse_state, run  # noqa: E402
from play_test import on_title, start_game  # noqa: E402

WEB_DIR = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '../../build/web')
SHOTS = os.environ.get('KOLO_WEB_SHOTS', os.path.join(os.path.dirname(__file__), '../../build/web-input'))

# What the page was doing at each change of its visibility.
VISIBILITY = r'''
window.__kolo.visibility = [];
document.addEventListener('visibilitychange', () => {
  const running = window.Module && Module.koloStats;
  window.__kolo.visibility.push({state: document.visibilityState, at: performance.now(),
                                 line: running ? UTF8ToString(_kolo_web_test_state()) : ''});
});
'''
# Headless Chromium lets a page's sound run without any gesture; desktop
# browsers keep an audio context suspended until one. The page is given that
# policy: a context made or resumed outside a gesture stays suspended.
AUTOPLAY_POLICY = r'''
const RealContext = window.AudioContext;
window.AudioContext = class extends RealContext {
  constructor(...args) {
    super(...args);
    if (!navigator.userActivation.isActive) this.suspend();
  }
  resume() {
    return navigator.userActivation.isActive ? super.resume() : new Promise(() => {});
  }
};
'''
NO_FULLSCREEN = r'''
delete Element.prototype.requestFullscreen;
delete Element.prototype.webkitRequestFullscreen;
'''


def key(b, name, code, vk):
    for kind in ('keyDown', 'keyUp'):
        b.driver.execute_cdp_cmd('Input.dispatchKeyEvent', {'type': kind, 'key': name, 'code': code,
                                                            'windowsVirtualKeyCode': vk})


def press_f(b):
    key(b, 'f', 'KeyF', 70)


def passes_go_on(b, case):
    p0 = b.js('return Module.koloStats.passes')
    b.wait(case + ': the game goes on', lambda: b.js('return Module.koloStats.passes') > p0 + 30, 20,
           lambda: 'passes %s, was %s' % (b.js('return Module.koloStats.passes'), p0))


def fullscreen(b):
    return b.js('return !!document.fullscreenElement')


def refused(b):
    """F from a script, no gesture of the player's: the browser refuses."""
    b.js('document.dispatchEvent(new KeyboardEvent("keydown", {code: "KeyF", key: "f", bubbles: true}))')
    b.wait('refused: the line that says so', lambda: b.logged('full screen refused'), 10,
           lambda: 'console %s' % b.console()[-3:])
    passes_go_on(b, 'refused')
    if fullscreen(b):
        fail('refused: the page is in full screen')


def f_after_refusal(b):
    press_f(b)
    b.wait('F after a refusal: full screen', lambda: fullscreen(b), 10, lambda: 'console %s' % b.console()[-3:])
    passes_go_on(b, 'full screen')
    press_f(b)
    b.wait('F again: windowed', lambda: not fullscreen(b), 10, lambda: 'console %s' % b.console()[-3:])


def audio_state(b):
    return b.js('return Module.koloAudio.context ? Module.koloAudio.context.state : "none"')


def esc_then_click(b):
    key(b, 'Escape', 'Escape', 27)
    b.wait('Esc: an audio context', lambda: audio_state(b) != 'none', 10)
    time.sleep(1)
    after_esc = audio_state(b)
    if after_esc == 'running':
        fail('the sound runs after Esc, which is no gesture')
    b.click(256, 300)
    b.wait('Esc, then a click: the sound', lambda: audio_state(b) == 'running', 20,
           lambda: 'audio context %s (after Esc: %s)' % (audio_state(b), after_esc))
    time.sleep(0.5)
    if b.screens() != ['TitleState::onInit()'] or not on_title(b):
        fail('the click that started the sound after Esc left the title: %s' % b.screens())
    return after_esc


def picture(b):
    return b.js('''const d = Module.koloScreen.context.getImageData(0, 0, 512, 384).data;
                   let h = 0; for (let i = 0; i < d.length; i += 4) h = (h * 31 + d[i] + d[i + 1] + d[i + 2]) | 0;
                   return h;''')


def noted(v):
    """What the page noted at a moment: the time, the current screen's
    updates and the lives (-1 before the game ran)."""
    s = parse_state(v['line']) if v['line'] else {'screen': -1, 'life': -1}
    return {'at': v['at'], 'updates': s['screen'], 'lives': s['life']}


def hide(b, seconds):
    """Another tab in front for a while, then this one again. Returns what the
    page noted when it was hidden and shown, and 1 s of page time later."""
    game = b.driver.current_window_handle
    seen = len(b.js('return window.__kolo.visibility'))
    b.driver.switch_to.new_window('tab')
    time.sleep(seconds)
    b.driver.close()
    b.driver.switch_to.window(game)
    b.wait('the tab shown again', lambda: [v['state'] for v in b.js('return window.__kolo.visibility')[seen:]] ==
           ['hidden', 'visible'], 10, lambda: 'visibility %s' % b.js('return window.__kolo.visibility')[seen:])
    hidden, shown = [noted(v) for v in b.js('return window.__kolo.visibility')[seen:]]
    before = picture(b)
    b.wait('the picture moving after the return', lambda: picture(b) != before, 10)
    moved_ms = b.js('return performance.now()') - shown['at']
    # One second of page time after the return.
    b.driver.execute_async_script('''const [until, done] = arguments;
        (function poll() { if (performance.now() >= until) done(); else setTimeout(poll, 20); })();''',
                                  shown['at'] + 1000)
    later = noted(b.js('return {at: performance.now(), line: UTF8ToString(_kolo_web_test_state())}'))
    return hidden, shown, later, moved_ms


def check_hide(b, seconds, screen):
    """Hides the tab for a while on the screen given; returns a line of figures."""
    hidden, shown, later, moved_ms = hide(b, seconds)
    if b.screens()[-1:] != [screen]:
        fail('hidden %s s: the screen changed from %s to %s; lives %s'
             % (seconds, screen, b.screens()[-2:], later['lives']))
    # Never more updates than 60 a second of the time shown, and none while hidden.
    allowed = 60 * (later['at'] - shown['at']) / 1000 + 3
    made = later['updates'] - hidden['updates']
    if shown['updates'] - hidden['updates'] > 1 or made > allowed:
        fail('hidden %s s: %d updates from hiding to %.0f ms after the return (%d while hidden), at most %d'
             ' without a burst' % (seconds, made, later['at'] - shown['at'],
                                   shown['updates'] - hidden['updates'], allowed))
    if later['updates'] <= shown['updates']:
        fail('hidden %s s: the game stands still a second after the return (%d updates)'
             % (seconds, later['updates']))
    if later['lives'] != hidden['lives']:
        fail('hidden %s s: lives %d when hidden, %d a second after the return'
             % (seconds, hidden['lives'], later['lives']))
    return 'hidden %.1f s: %d updates in the %.0f ms after, picture moved %.0f ms after the return' % (
        seconds, made, later['at'] - shown['at'], moved_ms)


def hidden_tab(b):
    # The time a hidden tab missed used to be played on its return, up to the
    # next rate measurement (every 2 s): short hides, several, on the title,
    # catch that whatever the phase; then several seconds in a game.
    report = [check_hide(b, 0.3, 'TitleState::onInit()') for _ in range(5)]
    start_game(b, 'hidden', first=False)
    b.wait('the game under way', lambda: b.state()['screen'] >= 30, 20)
    report.append(check_hide(b, 4, 'GameState::onInit()'))
    return report


def main():
    b = Browser(WEB_DIR, SHOTS)
    try:
        b.open(VISIBILITY + AUTOPLAY_POLICY)
        b.wait('the title', lambda: on_title(b), 30, lambda: 'screens %s' % b.screens())
        # Before any gesture of the player's: the refusal, then Esc as the first key.
        refused(b)
        after_esc = esc_then_click(b)
        f_after_refusal(b)
        report = hidden_tab(b)
        uncaught = [line for level, line in b.console() if 'uncaught' in line or 'unhandled' in line]
        if uncaught:
            fail('the console shows %s' % uncaught)
    finally:
        b.close()
    b = Browser(WEB_DIR, SHOTS + '/no-fullscreen')
    try:
        b.open(NO_FULLSCREEN)
        b.wait('no Fullscreen API: the title', lambda: on_title(b), 30, lambda: 'screens %s' % b.screens())
        press_f(b)
        b.wait('no Fullscreen API: the line that says so', lambda: b.logged('full screen: this browser does not'),
               10, lambda: 'console %s' % b.console()[-3:])
        passes_go_on(b, 'no Fullscreen API')
        errors = [e for e in b.errors() if 'full screen' not in e]
        if errors:
            fail('no Fullscreen API: the console shows %s' % errors)
    finally:
        b.close()
    print('web input: full screen refused then given, Esc then a click (sound after Esc: %s), %s'
          % (after_esc, '; '.join(report)))


if __name__ == '__main__':
    run(main)
