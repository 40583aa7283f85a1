#!/usr/bin/python3
"""The browser build's side of the game, as a player would notice it; one
behaviour per run (platform_test.py WEB_DIR BEHAVIOUR), read from the game's
own state (src/test_state.h), the canvas, page screenshots and the audio nodes:

  steering  the pointer held over points of the picture, where the page puts
            it between bars and in full screen, is where the game takes the
            cursor to be, and the box heads there (or rests under it);
  press     a click in the game is a tackle toward the point clicked;
  focus     while the window has lost the focus the game stands still (no
            update: box, lives, score, enemies) and goes on drawing; with the
            focus back it goes on;
  picture   the page shows the whole picture where it belongs: scaled with
            its shape kept, centred between black bars, in the window and in
            full screen (F and Alt+Enter, there and back); a press that comes
            with the switch is dropped;
  sound     the music loops on past its own length; each tackle's sound
            starts from its first sample when the tackle starts."""
import base64
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Browser, Failure, Mouse, fail, run  # noqa: E402
from play_test import on_title, start_game  # noqa: E402
from player import screen  # noqa: E402
from player.play import Player, steering  # noqa: E402

WEB_DIR = sys.argv[1]
BEHAVIOUR = sys.argv[2]
SHOTS = os.environ.get('KOLO_WEB_SHOTS', os.path.join(os.path.dirname(__file__), '../../build/web-' + BEHAVIOUR))

# Records every start of an audio node with the voice that played it.
AUDIO_HOOK = r'''
window.__koloStarts = [];
const nodeStart = AudioBufferSourceNode.prototype.start;
AudioBufferSourceNode.prototype.start = function (...args) {
  this.__offset = args[1] || 0;
  return nodeStart.apply(this, args);
};
'''


def enter_game(b):
    b.open(AUDIO_HOOK)
    b.wait('the first picture', b.started, 30)
    start_game(b, 'page')
    b.wait('the box steering', lambda: steering(b.state()), 10, b.seen)


def test_steering(b):
    p = Player(Mouse(b))
    enter_game(b)
    left, top, s = b.placement()
    if left < 1 and top < 1:
        fail('the window (%s) leaves no bars beside the picture' % b.js('return [innerWidth, innerHeight]'))
    p.steer('in the window')
    b.key('KeyF', 'f')
    b.wait('full screen', lambda: b.js('return !!document.fullscreenElement'), 10)
    p.steer('in full screen')
    print('steering: the box follows the pointer in the window (picture at %.1f, %.1f x%.3f) and in full screen '
          '(%s)' % (left, top, s, b.placement()))


def test_press(b):
    p = Player(Mouse(b))
    enter_game(b)
    p.tackles('a click')
    print('press: each click made a tackle toward its point')


def canvas_picture(b):
    return b.js('return Module.koloScreen.canvas.toDataURL("image/png")')


def check_standing(b, label, away, back):
    """away() takes the game from the player's view, back() gives it back."""
    p = Player(Mouse(b))
    enter_game(b)
    p.at_rest(label)
    away()
    u = p.still_while_away(label, lambda: canvas_picture(b), b.in_game)
    back()
    p.goes_on(label, u)
    print('%s: the game stood still and went on' % label)


def test_focus(b):
    # The browser's own focus events, as a window losing and gaining the focus sends them.
    check_standing(b, 'focus', lambda: b.js('window.dispatchEvent(new FocusEvent("blur"))'),
                   lambda: b.js('window.dispatchEvent(new FocusEvent("focus"))'))


def picture_check(b, label):
    """picture_seen, three looks: something passing over a text between the
    screenshot and the read of the canvas spoils one."""
    for look in range(3):
        try:
            return picture_seen(b, label)
        except Failure:
            if look == 2:
                raise
            time.sleep(0.3)


def picture_seen(b, label):
    """The page's screenshot holds the picture where it belongs: its lasting
    texts where the canvas has them (to within 4 picture pixels: the two
    are read a frame or two apart, and the texts tremble), black
    bars around it."""
    left, top, s = b.placement()
    # The full-screen control and the link to stackle have their places in a bar, beside the picture.
    control = b.js('''return ['fullscreen', 'stackle'].map((id) => {
                        const c = document.getElementById(id);
                        if (!c || getComputedStyle(c).display == 'none') return [0, 0, 0, 0];
                        const r = c.getBoundingClientRect();
                        return [r.left, r.top, r.right, r.bottom];
                      });''')
    shot = b.driver.execute_cdp_cmd('Page.captureScreenshot', {'format': 'png'})['data']
    found = b.driver.execute_async_script('''
        const [png, left, top, s, boxes, control, done] = arguments;
        const image = new Image();
        image.onload = () => {
          const c = document.createElement('canvas');
          c.width = image.width; c.height = image.height;
          const g = c.getContext('2d');
          g.drawImage(image, 0, 0);
          const page = g.getImageData(0, 0, c.width, c.height).data;
          const game = Module.koloScreen.context.getImageData(0, 0, 512, 384).data;
          const bright = (d, i) => d[i] + d[i + 1] + d[i + 2] > 384;
          const centres = boxes.map(([x0, y0, x1, y1]) => {
            let n = 0, sx = 0, sy = 0, m = 0, tx = 0, ty = 0;
            for (let py = Math.floor(top + y0 * s); py < top + y1 * s; ++py)
              for (let px = Math.floor(left + x0 * s); px < left + x1 * s; ++px)
                if (px >= 0 && py >= 0 && px < c.width && py < c.height && bright(page, 4 * (py * c.width + px))) {
                  ++n; sx += (px + 0.5 - left) / s; sy += (py + 0.5 - top) / s;
                }
            for (let y = y0; y < y1; ++y)
              for (let x = x0; x < x1; ++x)
                if (bright(game, 4 * (y * 512 + x))) { ++m; tx += x + 0.5; ty += y + 0.5; }
            return [n ? sx / n : -1, n ? sy / n : -1, m ? tx / m : -1, m ? ty / m : -1];
          });
          let bars = 0;
          for (let py = 0; py < c.height; ++py)
            for (let px = 0; px < c.width; ++px) {
              const inside = px >= left - 1 && px <= left + 512 * s + 1 && py >= top - 1 && py <= top + 384 * s + 1;
              const onControl = control.some((r) => px >= r[0] && px < r[2] && py >= r[1] && py < r[3]);
              if (!inside && !onControl && page[4 * (py * c.width + px)] + page[4 * (py * c.width + px) + 1] > 0) ++bars;
            }
          done({centres: centres, bars: bars, size: [c.width, c.height]});
        };
        image.src = 'data:image/png;base64,' + png;''', shot, left, top, s, screen.LANDMARKS, control)
    with open(os.path.join(b.shots, label.replace(' ', '-') + '.png'), 'wb') as f:
        f.write(base64.b64decode(shot))
    for box, (sx, sy, gx, gy) in zip(screen.LANDMARKS, found['centres']):
        if gx < 0 or sx < 0 or abs(sx - gx) > 4 or abs(sy - gy) > 4:
            fail('%s: the text in %s of the picture is at (%.1f, %.1f) in the page (picture at %.1f, %.1f x%.3f), '
                 'at (%.1f, %.1f) on the canvas' % (label, box, sx, sy, left, top, s, gx, gy))
    if found['bars']:
        fail('%s: %d pixels lit outside the picture (at %.1f, %.1f x%.3f in %s)'
             % (label, found['bars'], left, top, s, found['size']))


def test_picture(b):
    b.open()
    b.wait('the title', lambda: on_title(b), 30)
    # The click that lets the sound start is no press of the game's.
    b.click_at(256, 300)
    b.wait('the sound', lambda: b.js('return Module.koloAudio.context && Module.koloAudio.context.state') == 'running',
           20)
    picture_check(b, 'window')
    switches = [('KeyF', 'f', False, True), ('KeyF', 'f', False, False), ('Enter', 'Enter', True, True),
                ('Enter', 'Enter', True, False)]
    for code, key, alt, on in switches:
        b.key(code, key, alt)
        b.wait('full screen %s' % ('on' if on else 'off'),
               lambda: b.js('return !!document.fullscreenElement') == on and
               abs(b.placement()[2] - b.js('return parseFloat(Module.koloScreen.canvas.style.width) / 512')) < 0.01,
               10)
        time.sleep(0.5)
        picture_check(b, '%s%s %s' % ('Alt+' if alt else '', key, 'on' if on else 'off'))
    # A press that comes with the switch (both before the next frame) is
    # dropped: the title stays.
    b.js('''const e = {bubbles: true, cancelable: true};
            document.dispatchEvent(new MouseEvent('mousedown', {...e, button: 0, clientX: 300, clientY: 200}));
            document.dispatchEvent(new KeyboardEvent('keydown', {...e, code: 'KeyF', key: 'f'}));''')
    time.sleep(1)
    if b.screens() != ['TitleState::onInit()'] or not on_title(b):
        fail('a press made with the switch to full screen was taken: screens %s' % b.screens())
    print('picture: in its place at 1:1 scale %.3f and in full screen, there and back with F and Alt+Enter'
          % b.placement()[2])


def test_sound(b):
    enter_game(b)
    b.js('''window.__koloStarts = [];
            const play = Module.koloPlayNext;
            Module.koloPlayNext = (v) => {
              play(v);
              if (v.node) window.__koloStarts.push({voice: Module.koloAudio.voices.indexOf(v), node: v.node,
                                                    at: v.node.context.currentTime, offset: v.node.__offset});
            };''')
    p = Player(Mouse(b))
    tackles = p.tackle_times(3, lambda: b.js('return Module.koloAudio.context.currentTime'))
    starts = b.js('return window.__koloStarts.filter((s) => s.voice == 5).map((s) => [s.at, s.offset])')
    for t in tackles:
        if not any(t - 0.1 <= at <= t + 1.5 and offset == 0 for at, offset in starts):
            fail('the tackle at %.2f s did not start its sound from the first sample: starts %s' % (t, starts))
    music = b.js('''const v = Module.koloAudio.voices.findIndex((v, i) => i >= 1 && i <= 3 && v.node);
                    if (v < 0) return null;
                    const n = Module.koloAudio.voices[v].node;
                    window.__koloMusic = n;
                    return [v, n.buffer.duration];''')
    if not music:
        fail('no game music plays: voices %s' % b.js('return Module.koloAudio.voices.map((v) => !!v.node)'))
    voice, duration = music
    # The track began with the game, before the tackles: once the context has
    # run on for its length from here, it has played past its end.
    end = time.monotonic() + duration + 30
    begin = None
    while time.monotonic() < end:
        ctx, same, playing = b.js('''const v = Module.koloAudio.voices[arguments[0]];
            return [v.node && v.node.context.currentTime, v.node === window.__koloMusic, !!v.node];''', voice)
        if not same:
            fail('the music (voice %d, %.1f s long) stopped or started anew: playing %s' % (voice, duration, playing))
        if begin is None:
            begin = ctx
        if ctx - begin > duration:
            break
        time.sleep(1)
    else:
        fail('the audio context did not run on for %.1f s' % duration)
    print('sound: the tackles started their sound from its first sample; the music (%.1f s) played on past it'
          % duration)


def main():
    b = Browser(WEB_DIR, SHOTS)
    try:
        globals()['test_' + BEHAVIOUR](b)
    finally:
        b.close()


if __name__ == '__main__':
    run(main)
