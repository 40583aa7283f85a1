#!/usr/bin/env python3
"""Compares what a window shows with the frame the game drew for it.

  picture.py same SHOT FRAME    SHOT holds FRAME pixel for pixel
  picture.py fitted SHOT FRAME  SHOT (a whole client area) holds FRAME stretched to
                                fit, centred, its shape kept, by the nearest pixel,
                                and black everywhere else
  picture.py icon ICO           the largest 32-bit image of a Windows icon file as
                                _NET_WM_ICON holds it: width, height, then 0xAARRGGBB
                                values row by row from the top, comma-separated

Pictures are read through ImageMagick's `convert`, in any format it knows (a
screenshot's PNG, the game's PPM dump); only red, green and blue count. Exits 0
when they match, else 1 after printing what differs.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), 'tools'))
from player.frame import presented  # noqa: E402
from player.screen import Picture  # noqa: E402

FRAME_LIMIT = 8  # differing pixels listed


def nearest(src, dst):
    """Source index of each target pixel: the pixel under its centre, in 16.16 fixed point."""
    step = (src << 16) // dst
    return [(step // 2 + i * step) >> 16 for i in range(dst)]


def report(kind, differences, total):
    print(f'{kind}: {total} pixels differ; first: ' +
          ', '.join(f'({x},{y}) shown {got} drawn {want}' for x, y, got, want in differences))


def compare(shot, expected_row):
    """expected_row(y) gives the bytes row y should hold; returns the differing pixels."""
    differences = []
    total = 0
    for y in range(shot.height):
        want = expected_row(y)
        got = shot.row(y)
        if got == want:
            continue
        for x in range(shot.width):
            if got[3 * x:3 * x + 3] != want[3 * x:3 * x + 3]:
                total += 1
                if len(differences) < FRAME_LIMIT:
                    differences.append((x, y, tuple(got[3 * x:3 * x + 3]), tuple(want[3 * x:3 * x + 3])))
    return differences, total


def drawn(frame):
    """False, after saying so, for a frame with nothing on it: any window would match it."""
    black = bytes(3 * frame.width)
    if all(row == black for row in (frame.row(y) for y in range(frame.height))):
        print('the frame is black all over')
        return False
    return True


def same(shot_path, frame_path):
    shot, frame = Picture(shot_path), Picture(frame_path)
    if not drawn(frame):
        return 1
    if (shot.width, shot.height) != (frame.width, frame.height):
        print(f'shot {shot.width}x{shot.height}, frame {frame.width}x{frame.height}')
        return 1
    differences, total = compare(shot, lambda y: frame.row(y))
    if total:
        report('same', differences, total)
        return 1
    return 0


def fitted(shot_path, frame_path):
    shot, frame = Picture(shot_path), Picture(frame_path)
    if not drawn(frame):
        return 1
    x0, y0, w, h = presented(shot.width, shot.height, frame.width, frame.height)
    columns = nearest(frame.width, w)
    lines = nearest(frame.height, h)
    black = bytes(3)
    stretched = [b''.join(frame.row(src)[3 * c:3 * c + 3] for c in columns) for src in lines]
    bar = black * shot.width

    def expected_row(y):
        if y < y0 or y >= y0 + h:
            return bar
        return black * x0 + stretched[y - y0] + black * (shot.width - x0 - w)

    differences, total = compare(shot, expected_row)
    print(f'picture at ({x0},{y0}) {w}x{h} in {shot.width}x{shot.height}')
    if total:
        report('fitted', differences, total)
        return 1
    return 0


def icon(path):
    data = open(path, 'rb').read()
    reserved, kind, count = struct.unpack_from('<HHH', data, 0)
    best = None
    for i in range(count if (reserved, kind) == (0, 1) else 0):
        offset = struct.unpack_from('<I', data, 6 + 16 * i + 12)[0]
        size, width, height, _, bits, compression = struct.unpack_from('<IiiHHI', data, offset)
        if size == 40 and bits == 32 and compression == 0 and height == 2 * width and (
                best is None or width > best[0]):
            best = (width, offset + 40)
    if best is None:
        print('no 32-bit image in ' + path)
        return 1
    width, start = best
    values = [width, width]
    for y in range(width):
        row = start + (width - 1 - y) * width * 4
        values += struct.unpack_from(f'<{width}I', data, row)
    print(', '.join(str(v) for v in values))
    return 0


def main(argv):
    commands = {'same': (same, 2), 'fitted': (fitted, 2), 'icon': (icon, 1)}
    if len(argv) < 2 or argv[1] not in commands or len(argv) != 2 + commands[argv[1]][1]:
        print(__doc__, file=sys.stderr)
        return 2
    return commands[argv[1]][0](*argv[2:])


if __name__ == '__main__':
    sys.exit(main(sys.argv))
