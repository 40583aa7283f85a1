"""What the picture shows, as a person would tell it: which screen, the
lives, the score. Positions are pixels of the game's 512 x 384 frame; a
picture is anything with count(), bright() and max() over a rectangle of it
(Picture for a screenshot; the browser reads its canvas)."""
import subprocess

WHITE = (255, 255, 255)
RED = (255, 0, 0)

# The screens, each by what it shows at once.
LIFE_TEXT = (12, 10, 76, 30)          # "life:" on the game's top line (the title has "FPS:" there)
SCORE_TEXT = (268, 8, 338, 28)        # "score:" on the game's top line (and the results')
GAME_OVER_TEXT = (86, 178, 210, 205)  # "game over" in the centre message line, left of the box
TITLE_TEXT = (100, 165, 320, 200)     # "tumblox" on the title
TAGLINE = (0, 222, 512, 255)          # the title's tagline, line 7
TUTORIAL_LINE = (90, 260, 300, 290)   # the tutorial's red game-over line
RESULTS_HEADING = (30, 45, 250, 70)
RANKED_ROW = (130, 65, 450, 105)      # the first ranked row with its date
# The title's lasting texts: "FPS:" (not its changing digits), "tumblox", the
# copyright line at the bottom right.
LANDMARKS = [(5, 25, 56, 52), (130, 172, 240, 206), (262, 328, 508, 360)]

# Where a click goes on for every screen that waits for one.
ONWARD = (256, 300)


def in_game(p):
    return p.count(*LIFE_TEXT) > 20 and p.count(*SCORE_TEXT) > 20


def game_over_shown(p):
    return in_game(p) and p.count(*GAME_OVER_TEXT) > 40


def title_shown(p):
    # The tutorial and the results have texts where "tumblox" and the tagline are.
    return p.count(*TITLE_TEXT) > 20 and p.count(*TAGLINE) > 20 and not in_game(p) and not tutorial_shown(p) \
        and p.count(*RESULTS_HEADING) <= 20


def tutorial_shown(p):
    return p.count(*TUTORIAL_LINE, colour=RED) > 20


def results_shown(p):
    return not in_game(p) and not tutorial_shown(p) and p.count(*RESULTS_HEADING) > 20


def ranked_row_shown(p):
    return p.bright(*RANKED_ROW) > 40


SCREENS = {'title': title_shown, 'tutorial': tutorial_shown, 'game': in_game, 'game over': game_over_shown,
           'results': results_shown}


def screen_name(p):
    """title, tutorial, game, game over, results or unknown."""
    if in_game(p):
        return 'game over' if game_over_shown(p) else 'game'
    for name in ('tutorial', 'results', 'title'):
        if SCREENS[name](p):
            return name
    return 'unknown'


def life_marks(p):
    """Which of the eight places of the life marks (命, one cell each after
    "life:") are lit, as 0 and 1. The eighth is only its left edge: the score
    text begins right after it."""
    marks = ''
    for i in range(7):
        x = 79 + i * 256 // 10
        marks += '1' if p.max(x, 12, x + 18, 26) >= 200 else '0'
    return marks + ('1' if p.max(258, 12, 265, 26) >= 200 else '0')


def lives(p):
    return len(life_marks(p).split('0')[0])


# The score's digits as the game draws them (amplitude 0): 12 x 16 pixels from
# the left of the digit's cell, a row in three hex digits, the leftmost pixel in
# the highest bit. Taken from the game page of `make glyph-sheet`.
DIGITS = [
    '00003c3e42042042042062022022022062042043c407c000',
    '0000001e00200200200200200200200200200200203fc000',
    '0000000f078800400400c0080080080080100600807fe000',
    '0000703d82040060040040fc0080040060040047840fc000',
    '000000008018028048088108208408ffe008008008008000',
    '0000001fe10010010017c1c40040020010020022043fc000',
    '00001e0f010020020020027824c3842042042043c407c000',
    '0000007fe004008008010020060040040040040040040000',
    '0000000fc3842062041080f01182044024024027820fe000',
    '0000381e820840840840840c6083f80080100100107f0000',
]


def _digit_pixels(hexes):
    pixels = []
    for r in range(16):
        v = int(hexes[3 * r:3 * r + 3], 16)
        pixels += [(11 - c, r) for c in range(12) if v >> c & 1]
    return pixels


DIGIT_PIXELS = [_digit_pixels(d) for d in DIGITS]


def _near(points, x, y):
    return any((x + i, y + j) in points for i in (-1, 0, 1) for j in (-1, 0, 1))


def score(p):
    """The number after "score:" on the top line, or None when a digit cannot
    be made out. Each cell is matched against DIGITS, shifted by up to two
    pixels; a pixel counts when the other side has one within a pixel of it,
    which takes the lines' trembling."""
    out = ''
    for cell in range(13):
        cx = int(345.6 + 12.8 * cell)
        lit = {(x, y) for y in range(8, 30) for x in range(cx, cx + 12) if x < 512 and p.lit(x, y)}
        if not lit:
            break
        best, digit = -1, None
        for d, pixels in enumerate(DIGIT_PIXELS):
            for oy in range(5):
                for ox in range(-2, 3):
                    placed = {(cx + tx + ox, 8 + ty + oy) for tx, ty in pixels}
                    got = sum(_near(lit, x, y) for x, y in placed) / len(placed)
                    got += sum(_near(placed, x, y) for x, y in lit) / len(lit)
                    if got / 2 > best:
                        best, digit = got / 2, d
        if best < 0.85:
            return None
        out += str(digit)
    return int(out) if out else None


class Picture:
    """A 512 x 384 screenshot (any file ImageMagick reads), pixel by pixel."""

    def __init__(self, path, crop=None):
        args = ['convert', path] + (['-crop', '%dx%d+%d+%d' % crop, '+repage'] if crop else [])
        data = subprocess.run(args + ['-depth', '8', '-alpha', 'off', 'ppm:-'], check=True,
                              stdout=subprocess.PIPE).stdout
        fields, pos = [], 0
        while len(fields) < 4:  # P6, width, height, maximum
            while data[pos:pos + 1].isspace():
                pos += 1
            start = pos
            while not data[pos:pos + 1].isspace():
                pos += 1
            fields.append(data[start:pos])
        self.path = path
        self.width, self.height = int(fields[1]), int(fields[2])
        self.data = data[pos + 1:]

    def row(self, y):
        """Row y as bytes, red, green, blue for each pixel."""
        return self.data[3 * y * self.width:3 * (y + 1) * self.width]

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.data[i:i + 3])

    def _pixels(self, x0, y0, x1, y1):
        x0, y0, x1, y1 = max(x0, 0), max(y0, 0), min(x1, self.width), min(y1, self.height)
        for y in range(y0, y1):
            row = self.data[3 * (y * self.width + x0):3 * (y * self.width + x1)]
            for i in range(0, len(row), 3):
                yield row[i], row[i + 1], row[i + 2]

    def count(self, x0, y0, x1, y1, colour=WHITE):
        """Pixels of exactly that colour in the rectangle."""
        colour = tuple(colour)
        return sum(1 for px in self._pixels(x0, y0, x1, y1) if px == colour)

    def bright(self, x0, y0, x1, y1):
        """Pixels brighter than mid grey."""
        return sum(1 for r, g, b in self._pixels(x0, y0, x1, y1) if r + g + b > 3 * 128)

    def max(self, x0, y0, x1, y1):
        """The brightest channel value (0…255)."""
        return max((max(px) for px in self._pixels(x0, y0, x1, y1)), default=0)

    def lit(self, x, y):
        i = 3 * (y * self.width + x)
        r, g, b = self.data[i:i + 3]
        return 0.2126 * r + 0.7152 * g + 0.0722 * b >= 127.5

    def lit_centre(self, x0, y0, x1, y1):
        """The centre of the lit pixels in the rectangle, None when none is."""
        n = sx = sy = 0
        for y in range(y0, y1):
            for x in range(x0, x1):
                if self.lit(x, y):
                    n += 1
                    sx += x + 0.5
                    sy += y + 0.5
        return (sx / n, sy / n) if n else None


def seen(p, where=''):
    """What a person would report of the picture, for messages."""
    name = screen_name(p)
    if name in ('game', 'game over'):
        name += ', lives %d, score %s' % (lives(p), score(p))
    elif name == 'results':
        name += ', score %s' % score(p)
    return name + (' (%s)' % where if where else '')
