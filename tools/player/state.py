"""The game's own view, from the line a game started for tests rewrites every
pass (KOLO_TEST_STATE, src/test_state.h): KEY=VALUE pairs, read by name."""
import time


class Failure(Exception):
    pass


def fail(message):
    raise Failure(message)


class GameState(dict):
    """The game's line by name; a key it lacks fails the check."""

    def __missing__(self, key):
        fail('the game state has no %r: %s' % (key, self.line))


# The keys of the line and how each is read; a line lacking one is not taken.
KEYS = {'passes': int, 'updates': int, 'screen': int, 'cursor': 'pair', 'player': 'pair', 'angle': float,
        'state': int, 'life': int, 'power': int, 'tackles': int, 'score': int, 'enemies': int, 'enemysum': 'pair'}
# What stands still while the game does.
WORLD = ('player', 'angle', 'state', 'life', 'score', 'enemies', 'enemysum')
# The box's states: steering toward the pointer (at rest or moving), tackling.
STEERING = (1, 2)
TACKLING = 3


def parse_state(line):
    """The line as a dict by name, pairs as tuples of floats, with 'world'."""
    s = GameState()
    s.line = line.strip()
    try:
        raw = dict(pair.split('=', 1) for pair in s.line.split())
        for key, kind in KEYS.items():
            s[key] = tuple(float(v) for v in raw[key].split(',', 1)) if kind == 'pair' else kind(raw[key])
    except (KeyError, ValueError) as e:
        fail('the game gives no state (%s): %r' % (e, s.line))
    s['world'] = tuple(raw[key] for key in WORLD)
    return s


def read_state(path):
    """The line in the file at path; the game rewrites it in place, so a read
    that catches it half written is tried again."""
    for attempt in range(5):
        try:
            with open(path) as f:
                return parse_state(f.readline())
        except (OSError, Failure) as e:
            if attempt == 4:
                fail('no game state in %s: %s' % (path, e))
            time.sleep(0.05)
