#!/usr/bin/python3
"""The shared player (tools/player) reads the game's screens as a person
would: each reference picture of tests/golden is told for the screen it is,
and only for that one, with the lives and the score it shows."""
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, 'tools'))
from player import screen  # noqa: E402

# picture: the screen, then what else it shows (lives, score; None: not read).
CASES = [
    ('title', 'title', None, None),
    ('title-hints-off', 'title', None, None),
    ('tutorial', 'tutorial', None, None),
    ('game', 'game', 3, 3),
    ('results', 'results', None, 3150),
]


def main():
    wrong = []
    for name, want, lives, score in CASES:
        p = screen.Picture(os.path.join(ROOT, 'tests', 'golden', name + '.png'))
        shown = sorted(s for s, check in screen.SCREENS.items() if check(p))
        if screen.screen_name(p) != want or shown != [want]:
            wrong.append('%s: named %s, shown as %s' % (name, screen.screen_name(p), shown))
        if lives is not None and screen.lives(p) != lives:
            wrong.append('%s: %d lives read (marks %s), %d shown' % (name, screen.lives(p), screen.life_marks(p), lives))
        if score is not None and screen.score(p) != score:
            wrong.append('%s: score %s read, %d shown' % (name, screen.score(p), score))
    for line in wrong:
        print('FAIL:', line, file=sys.stderr)
    if wrong:
        sys.exit(1)
    print('player screens: %s told apart, lives and scores read' % ', '.join(c[0] for c in CASES))


if __name__ == '__main__':
    main()
