#!/usr/bin/python3
"""What the native kolo played, read from SDL's disk audio capture (8-bit
mono at 22100 Hz: the mixer's output byte for byte, one voice at full level
giving its samples unchanged and voices adding up).

    sound_check.py CAPTURE SOUNDS FROM SOUND MARK...

The game's music (one of its three tracks, found in the capture after byte
FROM) must loop: a second after its own length has gone by, the capture holds
the track's opening again. Each MARK is the capture's length when the test
made SOUND start again (a tackle); with the music taken away, the capture
must hold SOUND from its first sample near all but at most one of the marks,
the last among them. Prints what it found; exits 1 on a
fault."""
import array
import struct
import sys

RATE = 22100
TRACKS = {}
TRACK_NAMES = ['ne4.wav', 'sakura.wav', 'tt.wav']


def samples(path):
    with open(path, 'rb') as f:
        data = f.read()
    size = struct.unpack_from('<I', data, 40)[0]
    return data[44:44 + size]


def opening(track):
    """The track's first tenth of a second after its leading silence."""
    first = next(i for i, v in enumerate(track) if v != 128)
    return track[first:first + RATE // 10]


def find_track(capture, start):
    """(name, samples, where its opening is in the capture) for the track that
    plays after `start`."""
    for name, track in TRACKS.items():
        at = capture.find(opening(track), max(start, 0))
        if at >= 0:
            return name, track, at
    return None


def loops(capture, track, at):
    """Where the track's opening is heard again right after its ending, near
    its length after `at` (captures drift by the odd gap), or None."""
    last = max(i for i, v in enumerate(track) if v != 128)
    ending = track[last + 1 - RATE // 10:last + 1]
    head = opening(track)
    gap = len(track) - last + track.index(head) + RATE // 2
    q = capture.find(ending, at + len(track) - 10 * RATE)
    while 0 <= q < at + len(track) + 10 * RATE:
        p = capture.find(head, q + len(ending), q + len(ending) + gap + len(head))
        if p >= 0:
            return p
        q = capture.find(ending, q + 1)
    return None


def music_at(capture, track, p, at):
    """The music's samples as they sound around capture offset p: the track
    aligned on a stretch of it heard shortly before, where no effect sounds
    (bars repeat, so any place that matches gives the same samples); else as
    it began at `at`."""
    for before in (RATE, 3 * RATE // 2, RATE // 2, 2 * RATE):
        m0 = p - before
        piece = capture[m0 - RATE // 20:m0]
        k = track.find(piece)
        if k >= 0:
            return lambda q: track[(k + len(piece) + q - m0) % len(track)]
    return lambda q: track[(q - at) % len(track)]


def matches(a, b, tolerance=1):
    return sum(abs(x - y) <= tolerance for x, y in zip(a, b)) >= 0.9 * len(b)


def read_capture(path, floats):
    with open(path, 'rb') as f:
        data = f.read()
    if not floats:
        return data
    # Wine's capture: the left channel, back to the game's bytes.
    values = array.array('f')
    values.frombytes(data[:len(data) // 8 * 8])
    return bytes(max(0, min(255, round(v * 128 + 128))) for v in values[::2])


def main():
    args = sys.argv[1:]
    floats = args[0] == '--float'
    if floats:
        args = args[1:]
    capture_path, sounds, start, sound = args[:4]
    unit = 8 if floats else 1
    start = str(int(start) // unit)
    marks = [int(m) // unit for m in args[4:]]
    capture = read_capture(capture_path, floats)
    TRACKS.update((name, samples('%s/%s' % (sounds, name))) for name in TRACK_NAMES)
    found = find_track(capture, int(start))
    if not found:
        print('FAIL: none of the game tracks %s is in the capture after byte %s' % (TRACK_NAMES, start))
        return 1
    name, track, at = found
    again = loops(capture, track, at)
    if again is None:
        print('FAIL: %s began at byte %d and lasts %.1f s; after its end its opening is not heard again (the capture '
              'holds %.1f s)' % (name, at, len(track) / RATE, len(capture) / RATE))
        return 1
    print('music: %s from byte %d, %.1f s long, heard again from its start at byte %d' % (name, at, len(track) / RATE,
                                                                                        again))

    # The sound's opening (from its first sample that is not silence), with
    # the music taken out of the capture.
    effect = samples('%s/%s' % (sounds, sound))
    first = next(i for i, v in enumerate(effect) if v != 128)
    opening_ = effect[first:first + RATE // 20]
    heard = []
    for mark in marks:
        hit = None
        music = music_at(capture, track, mark, at)
        for p in range(mark - RATE // 2, min(mark + 3 * RATE, len(capture) - len(opening_))):
            if abs(capture[p] - music(p) + 128 - opening_[0]) > 1:
                continue
            residual = [capture[q] - music(q) + 128 for q in range(p, p + len(opening_))]
            if matches(residual, opening_):
                hit = p
                break
        heard.append(hit)
    print('%s from its first sample after the marks %s: at %s' % (sound, marks, heard))
    if heard[-1] is None or sum(h is None for h in heard) > 1:
        print('FAIL: %s did not start from its first sample after each time it was started again' % sound)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
