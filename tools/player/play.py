"""What a player does with the pointer (a mouse or a finger) and notices in
the game, on any build: a driver moves the pointer and reads the game's view.

A driver has
  point(x, y)   the pointer (or the finger, held down) over frame pixel (x, y);
                returns the frame position the game should take it to be at
  click(x, y)   a press and release there (a tap)
  state()       the game's view (state.parse_state)
  step          seconds between looks while waiting
Every wait is bounded and says what it saw last when it gives up."""
import math
import time

from . import frame
from .state import STEERING, TACKLING, Failure, fail

# The frame's points the pointer is held over, with the heading on the floor
# toward them (radians): the camera looks along +z from behind, so the
# picture's right is -x and its top +z. Over the middle the box comes to rest
# under the pointer (None).
REST = (256, 192, None)
AIMS = [REST, (440, 192, math.pi), (256, 50, math.pi / 2), (72, 192, 0.0), (256, 340, -math.pi / 2)]


def wait(what, check, seconds, describe=None, step=0.2, act=None):
    """Polls check() until it is true; fails after `seconds` with what was
    seen last. act(), when given, runs between polls (a roaming pointer)."""
    end = time.monotonic() + seconds
    while True:
        try:
            if check():
                return
        except Failure:
            raise
        except Exception as e:  # a page still loading, a file half written
            last_error = e
        else:
            last_error = None
        if time.monotonic() > end:
            seen = describe() if describe else ''
            fail('%s: not within %d s%s%s' % (what, seconds, '; saw ' + seen if seen else '',
                                               '; last error ' + str(last_error) if last_error else ''))
        if act:
            act()
        time.sleep(step)


def steering(s):
    return s['state'] in STEERING


def heading_near(s, want):
    """The box heads that way, to within 0.5 rad."""
    return abs((s['angle'] - want + math.pi) % (2 * math.pi) - math.pi) < 0.5


def describe(s):
    """The game's view, for messages."""
    gx, gy = frame.cursor_pixel(s['cursor'])
    return ('the game sees the pointer at (%.1f, %.1f) of the picture, the box at (%.2f, %.2f) heading %.4f, '
            'state %d, lives %d, power %d, score %d, %d updates in %d passes'
            % (gx, gy, s['player'][0], s['player'][1], s['angle'], s['state'], s['life'], s['power'], s['score'],
               s['updates'], s['passes']))


class Player:
    def __init__(self, driver):
        self.d = driver

    def seen(self):
        return describe(self.d.state())

    def wait(self, what, check, seconds, **kw):
        kw.setdefault('step', self.d.step)
        wait(what, check, seconds, kw.pop('describe', self.seen), **kw)

    def sees_pointer(self, s, where):
        """The game takes the cursor to be where the pointer is, to within half a pixel."""
        gx, gy = frame.cursor_pixel(s['cursor'])
        return abs(gx - where[0]) < 0.5 and abs(gy - where[1]) < 0.5

    def aimed(self, where, want, cursor=True):
        """The box steers toward the pointer at where (or rests under it)."""
        s = self.d.state()
        if not steering(s) or (cursor and not self.sees_pointer(s, where)):
            return False
        if want is not None:
            return heading_near(s, want)
        time.sleep(0.5)
        t = self.d.state()
        return steering(t) and (t['player'][0] - s['player'][0]) ** 2 + (t['player'][1] - s['player'][1]) ** 2 < 9

    def steer(self, label, aims=AIMS):
        """The pointer held over each point in turn steers the box there."""
        for x, y, want in aims:
            where = self.d.point(x, y)
            self.wait('%s: the box %s the pointer over (%d, %d) of the picture'
                      % (label, 'resting under' if want is None else 'heading %.4f toward' % want, x, y),
                      lambda: self.aimed(where, want), 10)

    def follow(self, label, path):
        """A finger put down on the first point and moved on, without lifting,
        through the others: the box heads for each point the finger reaches
        (not only for where it first touched)."""
        for i, (x, y, want) in enumerate(path):
            where = self.d.point(x, y)
            self.wait('%s: the box heading %.4f toward the finger %s (%d, %d)'
                      % (label, want, 'put down at' if i == 0 else 'moved on to', x, y),
                      lambda: self.aimed(where, want), 10)

    def ready(self):
        """The box at rest under the pointer with its tackle power built up."""
        where = self.d.point(*REST[:2])
        self.wait('the box at rest with power', lambda: self.aimed(where, None) and self.d.state()['power'] > 40, 10)

    def tackling(self, want):
        s = self.d.state()
        return s['state'] == TACKLING and heading_near(s, want)

    def tackles(self, label):
        """With the box at rest and its power built up, one click over another
        point makes a tackle toward that point."""
        for x, y, want in AIMS[1:3]:
            for attempt in range(3):
                self.ready()
                self.d.click(x, y)
                try:
                    self.wait('%s: a tackle toward (%d, %d)' % (label, x, y), lambda: self.tackling(want), 3)
                    break
                except Failure:
                    # A blow-away from an enemy at that moment spoils the try.
                    s = self.d.state()
                    if steering(s) or s['state'] == TACKLING:
                        raise
            else:
                fail('%s: no undisturbed try at a tackle in three; %s' % (label, self.seen()))

    def tackle_times(self, count, mark):
        """count tackles toward the right, each from rest with power; mark()
        is taken just before each click that made one. Returns the marks."""
        marks = []
        for attempt in range(2 * count):
            self.ready()
            # The sound of power regained (after a tackle) has ended.
            time.sleep(1)
            m = mark()
            self.d.click(440, 192)
            # Only tackles count (an enemy may have blown the box away).
            try:
                self.wait('a tackle', lambda: self.tackling(math.pi), 2)
                marks.append(m)
            except Failure:
                pass
            if len(marks) == count:
                return marks
        fail('%d tackles could not be made; %s' % (count, self.seen()))

    # ---- the game standing still while the player's view is taken away ----

    def at_rest(self, label):
        where = self.d.point(*REST[:2])
        self.wait(label + ': the box at rest', lambda: self.aimed(where, None), 10)

    def stands_still(self):
        """No update in half a second while the passes go on."""
        s = self.d.state()
        time.sleep(0.5)
        t = self.d.state()
        return t['updates'] == s['updates'] and t['passes'] > s['passes']

    def still_while_away(self, label, picture, in_game):
        """With the view taken away: the game stands still (the box, lives,
        score and enemies as they were, although the pointer calls the box
        away) while the loop goes on drawing (picture() changes, in_game()
        holds). Returns the updates so far."""
        self.wait(label + ': the game standing still', self.stands_still, 10)
        s = self.d.state()
        before = picture()
        self.d.point(440, 192)
        time.sleep(2)
        t = self.d.state()
        if (t['updates'], t['world']) != (s['updates'], s['world']):
            fail('%s: the game went on: %s became %s' % (label, (s['updates'], s['world']),
                                                         (t['updates'], t['world'])))
        if t['passes'] < s['passes'] + 30:
            fail('%s: the frame loop stopped: %d passes in 2 s' % (label, t['passes'] - s['passes']))
        if picture() == before or not in_game():
            fail('%s: the game is no longer drawn' % label)
        return t['updates']

    def goes_on(self, label, updates):
        """With the view back, the game goes on: the box heads for the pointer."""
        self.d.point(440, 192)
        self.wait(label + ': the game going on',
                  lambda: self.d.state()['updates'] > updates and heading_near(self.d.state(), math.pi), 10)
