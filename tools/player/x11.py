"""The player's driver on an X display (the Linux build, the Windows build
under Wine): the pointer through xdotool, the picture through ImageMagick's
import. Also the bash harnesses' player, one command a run:

  PYTHONPATH=tools python3 -m player.x11 COMMAND ARGS...

with the window and the rest in the environment: PLAYER_WID (the window),
PLAYER_SHOTS (the folder for screenshots), PLAYER_STATE (the game's line,
KOLO_TEST_STATE), PLAYER_PID and PLAYER_OUT (the program and its output),
PLAYER_DB (its data.db), PLAYER_AUDIO and PLAYER_AUDIO_FORMAT (its sound
captured: u8, or f32 for float samples). Positions are frame pixels, placed
in the window's client area as the game fits its frame there. A check that
fails ends with "FAIL: ..." and exit code 1; a screenshot it speaks of is
kept in PLAYER_SHOTS. The commands:

  shot NAME                        the frame as PLAYER_SHOTS/NAME.png
  point X Y, click X Y             the pointer over a frame pixel, a left click there
  count NAME X0 Y0 X1 Y1 [R,G,B]   pixels of that colour (white) in a rectangle of a shot
  max NAME X0 Y0 X1 Y1             the brightest channel value there
  life-marks NAME, screen NAME, seen NAME   the lives lit, the screen, what a person would report
  see NAME SECONDS SCREEN MESSAGE  shots until SCREEN (title, tutorial, game, game over, results) shows
  placement                        the frame's rectangle in the window: left top width height
  enter-game                       from the title into the game, where the box steers
  steering LABEL, tackles LABEL    the aims steer the box; clicks make tackles toward them
  roam LABEL SECONDS               plays until the game's row is stored
  game N SINCE [LIMIT]             one whole game from title-N.png back to the title, heard from mark SINCE
  check-after GAMES BEFORE         after the program: the rows stored, the log (on stdin) of each screen
  sound-marks BYTES                three tackles; prints the music's mark and each tackle's
  focus-rest LABEL, focus-away LABEL, focus-back LABEL UPDATES   the game standing still without the focus
  in-place NAME LEFT TOP SCALE|fitted REFERENCE   NAME-screen.png holds the title where it belongs
  state-seen                       the game's own view"""
import os
import random
import sqlite3
import struct
import subprocess
import sys
import time

from . import frame, play, screen
from .state import Failure, fail, read_state

SAMPLE_RATE = 22100


def xdotool(*args):
    return subprocess.run(['xdotool'] + [str(a) for a in args], check=True, stdout=subprocess.PIPE,
                          text=True).stdout


def geometry(wid):
    """x, y, width, height of the window's client area on the display."""
    g = dict(line.split('=', 1) for line in xdotool('getwindowgeometry', '--shell', wid).split())
    return int(g['X']), int(g['Y']), int(g['WIDTH']), int(g['HEIGHT'])


class Window:
    """The player's driver (play.py) in one window of the display."""
    step = 0.5

    def __init__(self, wid, shots, state_path=None):
        self.wid, self.shots, self.state_path = wid, shots, state_path
        os.makedirs(shots, exist_ok=True)

    def placement(self):
        return frame.fitted(*geometry(self.wid)[2:])

    def point(self, x, y):
        # The pointer is put in place and then nudged as a mouse moves it: SDL
        # on X learns of a warped pointer only from the device's motion that follows.
        place = self.placement()
        cx, cy = (int(v) for v in place.to_view(x, y))
        xdotool('mousemove', '--window', self.wid, cx, cy, 'mousemove_relative', '--', 1, 0,
                'mousemove_relative', '--', -1, 0)
        return place.to_frame(cx, cy)

    def click(self, x, y):
        self.point(x, y)
        xdotool('click', 1)

    def state(self):
        if not self.state_path:
            fail('no game state: the game was not started with KOLO_TEST_STATE (PLAYER_STATE)')
        return read_state(self.state_path)

    def path(self, name):
        return os.path.join(self.shots, name + '.png')

    def shot(self, name):
        """The frame as the window shows it, as NAME.png (scaled back to 512 x
        384 where the window shows it larger)."""
        x, y, w, h = geometry(self.wid)
        left, top, pw, ph = self.placement().rect()
        args = ['import', '-window', 'root', '-crop', '%dx%d+%d+%d' % (pw, ph, x + left, y + top), '+repage']
        if (pw, ph) != (frame.WIDTH, frame.HEIGHT):
            args += ['-filter', 'point', '-resize', '%dx%d!' % (frame.WIDTH, frame.HEIGHT)]
        subprocess.run(args + [self.path(name)], check=True)
        return screen.Picture(self.path(name))

    def picture(self, name):
        return screen.Picture(self.path(name))

    def seen(self, name):
        return screen.seen(self.picture(name), self.path(name))

    def see(self, name, seconds, check, message):
        """Shots until check(picture) holds; fails with message and what was seen last."""
        end = time.monotonic() + seconds
        while not check(self.shot(name)):
            if time.monotonic() > end:
                fail('%s; last seen: %s' % (message, self.seen(name)))
            time.sleep(self.step)


class Game:
    """The program around the window: its data.db, its sound, its life."""

    def __init__(self, env):
        self.db = env.get('PLAYER_DB')
        self.audio = env.get('PLAYER_AUDIO')
        self.float_audio = env.get('PLAYER_AUDIO_FORMAT') == 'f32'
        self.pid = int(env['PLAYER_PID']) if env.get('PLAYER_PID') else None
        self.out = env.get('PLAYER_OUT')

    def rows(self):
        """The games stored in data.db (0 while it cannot be read)."""
        if not self.db or not os.path.exists(self.db):
            return 0
        try:
            with sqlite3.connect(self.db, timeout=5) as db:
                return db.execute('SELECT count(*) FROM record_t').fetchone()[0]
        except sqlite3.Error:
            return 0

    def last_score(self):
        with sqlite3.connect(self.db, timeout=5) as db:
            return db.execute('SELECT score FROM record_t ORDER BY id DESC LIMIT 1').fetchone()[0]

    def alive(self):
        """Fails at once, with the program's last output, when it has ended."""
        if self.pid is None:
            return
        try:
            os.kill(self.pid, 0)
        except ProcessLookupError:
            last = ''
            if self.out and os.path.exists(self.out):
                with open(self.out, errors='replace') as f:
                    last = ''.join(f.readlines()[-5:])
            fail('kolo ended during the game: ' + last)

    def mark(self):
        """Bytes of sound captured so far (the capture only grows while the program runs)."""
        try:
            return os.path.getsize(self.audio)
        except (OSError, TypeError):
            return 0

    def peak(self, start, end):
        """The loudest sample captured between two marks, 0…1."""
        with open(self.audio, 'rb') as f:
            f.seek(start)
            data = f.read(max(end - start, 0))
        if self.float_audio:
            data = data[:len(data) // 4 * 4]
            return max((abs(v) for v in struct.unpack('<%df' % (len(data) // 4), data)), default=0.0)
        return max((abs(v - 128) for v in data), default=0) / 128

    def heard(self, start, end, what):
        """Not silence: above 0.05 in float, 6 of 128 in 8 bits."""
        p = self.peak(start, end)
        if p <= (0.05 if self.float_audio else 6 / 128):
            fail('silence on the %s (peak %.3f over %d bytes)' % (what, p, end - start))


def roam(w, game, label, seconds, done):
    """Plays until done(): the pointer jumps to a random point of the picture
    every 0.5 to 1.5 s, so the box runs from point to point over the floor; in
    the first 10 s every other jump also clicks, a tackle toward the new point.
    A box that runs into an enemy loses a life and enemies that stand still
    are reached too, so every game ends (the soak's roamer plays the same way).
    A shot every 3 s is kept as LABEL-SECONDS.png; after `seconds` it fails
    with the last. Returns the seconds it took."""
    start = time.monotonic()
    next_shot = 0
    while not done():
        t = int(time.monotonic() - start)
        if t >= seconds:
            w.shot(label + '-last')
            fail('%s: no end within %d s; last seen: %s' % (label, seconds, w.seen(label + '-last')))
        if t >= next_shot:
            w.shot('%s-%03d' % (label, t))
            next_shot = t + 3
        w.point(random.randint(32, 480), random.randint(48, 352))
        if t < 10 and random.randrange(2) == 0:
            xdotool('click', 1)
        time.sleep(random.randint(5, 15) / 10)
    return int(time.monotonic() - start)


def until_saved(game):
    """roam()'s end: the game's row is stored."""
    rows = game.rows()

    def saved():
        game.alive()
        return game.rows() > rows
    return saved


def whole_game(w, game, n, since, limit):
    """One game from the title, which is on the screen (title-N.png), to the
    title again: the tutorial, a roaming game until the enemies have taken
    every life, the score shown at game over checked against the row stored,
    the results. Each screen's sound is heard from the mark `since`."""
    if w.picture('title-%d' % n).count(*screen.TAGLINE) <= 20:
        fail('no tagline (game %d)' % n)
    time.sleep(1)
    t1 = game.mark()
    game.heard(since, t1, 'title screen')

    w.click(*screen.ONWARD)
    w.see('tutorial-%d' % n, 10, screen.tutorial_shown, 'no red game-over line on the tutorial (game %d)' % n)
    w.click(*screen.ONWARD)
    t2 = game.mark()
    took = roam(w, game, 'game-%d' % n, limit, until_saved(game))
    time.sleep(1)
    t3 = game.mark()
    game.heard(t2, t3, 'game screen')
    name = 'gameover-%d' % n
    if not screen.game_over_shown(w.shot(name)):
        fail('no game over text (game %d); seen: %s' % (n, w.seen(name)))
    # The score shown is the one stored. A body passing under the text can
    # spoil one picture: three looks.
    stored = game.last_score()
    for look in range(3):
        shown = screen.score(w.picture(name))
        if shown == stored:
            break
        if look < 2:
            time.sleep(0.3)
            w.shot(name)
    else:
        fail('game %d: the picture shows score %s, data.db holds %d (%s)' % (n, shown, stored, w.path(name)))

    w.click(*screen.ONWARD)
    w.see('results-%d' % n, 10, screen.results_shown, 'no results screen (game %d)' % n)
    t3 = game.mark()
    # The new game's row flickers in bright colours when it ranks first, white otherwise.
    if not screen.ranked_row_shown(w.picture('results-%d' % n)):
        fail('no ranked row on the results screen (game %d)' % n)
    time.sleep(1)
    game.heard(t3, game.mark(), 'results screen')
    with open(os.path.join(w.shots, 'summary'), 'a') as f:
        f.write('game %d: score %d, over after %d s; ' % (n, stored, took))
    w.click(*screen.ONWARD)
    w.see('title-%d' % (n + 1), 10, screen.title_shown, 'not back on the title after game %d' % n)


def check_after(game, games, before, log):
    """After the program has ended: data.db holds before + games rows and is
    sound, and the log shows each screen's entry once a game, the title once more."""
    if game.rows() != before + games:
        fail('data.db holds %d rows, expected %d' % (game.rows(), before + games))
    with sqlite3.connect(game.db) as db:
        if db.execute('PRAGMA integrity_check').fetchone()[0] != 'ok':
            fail('data.db fails its integrity check')
    for state in ('TitleState', 'TutorialState', 'GameState', 'RecordState'):
        count = sum(1 for line in log.splitlines() if state + '::onInit()' in line)
        want = games + 1 if state == 'TitleState' else games
        if count != want:
            fail('%s::onInit() logged %d times, expected %d' % (state, count, want))


def in_place(w, name, place, reference):
    """The screenshot of the whole display NAME-screen.png holds the title's
    picture at place (None: fitted into the whole screen): each lasting text
    where the reference title has it, to within 4 frame pixels, nothing lit
    around it."""
    shot = w.path(name + '-screen')
    whole = screen.Picture(shot)
    place = place or frame.fitted(whole.width, whole.height)
    px, py, pw, ph = place.rect()
    subprocess.run(['convert', shot, '-crop', '%dx%d+%d+%d' % (pw, ph, px, py), '+repage', '-filter', 'point',
                    '-resize', '%dx%d!' % (frame.WIDTH, frame.HEIGHT), w.path(name)], check=True)
    seen, want = w.picture(name), screen.Picture(reference)
    for mark in screen.LANDMARKS:
        a, b = seen.lit_centre(*mark), want.lit_centre(*mark)
        if a is None or abs(a[0] - b[0]) > 4 or abs(a[1] - b[1]) > 4:
            fail('%s: the text in %s of the picture is at %s, the title has it at (%.1f, %.1f) (%s, picture at %s)'
                 % (name, mark, '(%.1f, %.1f)' % a if a else 'nowhere', b[0], b[1], shot, place))
    sides = {'above': (0, 0, whole.width, py), 'left of': (0, 0, px, whole.height),
             'below': (0, py + ph + 1, whole.width, whole.height), 'right of': (px + pw + 1, 0, whole.width, whole.height)}
    for side, rect in sides.items():
        if whole.max(*rect) != 0:
            fail('%s: something lit %s the picture (%s)' % (name, side, shot))


def main(args):
    env = os.environ
    w = Window(env['PLAYER_WID'], env['PLAYER_SHOTS'], env.get('PLAYER_STATE'))
    game = Game(env)
    p = play.Player(w)
    command, args = args[0], args[1:]
    rect = lambda: [int(v) for v in args[1:5]]  # noqa: E731
    if command == 'shot':
        w.shot(args[0])
    elif command == 'point':
        w.point(int(args[0]), int(args[1]))
    elif command == 'click':
        w.click(int(args[0]), int(args[1]))
    elif command == 'count':
        colour = tuple(int(v) for v in args[5].split(',')) if len(args) > 5 else screen.WHITE
        print(w.picture(args[0]).count(*rect(), colour=colour))
    elif command == 'max':
        print(w.picture(args[0]).max(*rect()))
    elif command == 'life-marks':
        print(screen.life_marks(w.picture(args[0])))
    elif command == 'screen':
        print(screen.screen_name(w.picture(args[0])))
    elif command == 'seen':
        print(w.seen(args[0]))
    elif command == 'see':
        w.see(args[0], int(args[1]), screen.SCREENS[args[2]], args[3])
    elif command == 'enter-game':
        # From the title: a click to the tutorial, one into the game, where the box steers.
        w.click(*screen.ONWARD)
        w.see('tutorial', 10, screen.tutorial_shown, 'no tutorial after a click on the title')
        w.click(*screen.ONWARD)
        p.wait('no game after a click on the tutorial', lambda: play.steering(w.state()), 10)
    elif command == 'steering':
        p.steer(args[0])
    elif command == 'tackles':
        p.tackles(args[0])
    elif command == 'roam':
        roam(w, game, args[0], int(args[1]), until_saved(game))
    elif command == 'game':
        whole_game(w, game, int(args[0]), int(args[1]), int(args[2]) if len(args) > 2 else 180)
    elif command == 'check-after':
        check_after(game, int(args[0]), int(args[1]), sys.stdin.read())
    elif command == 'sound-marks':
        # The game's music began a moment before the game was seen (and
        # Wine's capture runs a little off the clock).
        size = int(args[0])
        start = max(game.mark() - 8 * SAMPLE_RATE * size, 0)
        marks = p.tackle_times(3, game.mark)
        w.point(*play.REST[:2])
        # The longest track lasts 55 s: the capture must run on past it.
        play.wait('the capture growing past the music\'s length', lambda: game.mark() > start + 65 * SAMPLE_RATE * size,
                  120, lambda: '%d bytes' % game.mark(), step=0.5)
        print(start, *marks)
    elif command == 'focus-rest':
        p.at_rest(args[0])
    elif command == 'focus-away':
        def picture():
            with open(w.shot('focus-away').path, 'rb') as f:
                return f.read()
        print(p.still_while_away(args[0], picture, lambda: screen.in_game(w.picture('focus-away'))))
    elif command == 'focus-back':
        p.goes_on(args[0], int(args[1]))
    elif command == 'in-place':
        # NAME LEFT TOP SCALE REFERENCE, or NAME fitted REFERENCE
        place = None if args[1] == 'fitted' else frame.Placement(*(float(v) for v in args[1:4]))
        in_place(w, args[0], place, args[-1])
    elif command == 'placement':
        # Where the frame lies in the window's client area: left top width height.
        print(*w.placement().rect())
    elif command == 'state-seen':
        print(p.seen())
    else:
        fail('no such command: %s' % command)


if __name__ == '__main__':
    try:
        main(sys.argv[1:])
    except Failure as e:
        print('FAIL:', e, file=sys.stderr)
        sys.exit(1)
