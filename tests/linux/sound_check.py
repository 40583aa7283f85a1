#!/usr/bin/python3
"""What the native kolo played, read from SDL's disk audio capture (8-bit
mono at 22100 Hz: the mixer's output byte for byte, one voice at full level
giving its samples unchanged and voices adding up).

    sound_check.py CAPTURE SOUNDS FROM SOUND MARK...

The game's music (one of its three tracks, found in the capture after byte
FROM) must loop: a second after its own length has gone by, the capture holds
the track's opening again. Each MARK is the capture's length when the test
made SOUND start again (a tackle); with the music taken away, the capture
must hold SOUND from its first sample within two seconds after all but at most
one of the marks, the last among them. Prints what it found; exits 1 on a
fault."""
import struct
import sys

RATE = 22100
TRACKS = ['ne4.wav', 'sakura.wav', 'tt.wav']


def samples(path):
    with open(path, 'rb') as f:
        data = f.read()
    size = struct.unpack_from('<I', data, 40)[0]
    return data[44:44 + size]


def find_track(capture, sounds, start):
    """(name, samples, offset in the capture where the track's first sample is):
    the track's opening found after `start`, and the capture holding the
    track from there on (a stretch of it later on, after the test's tackles;
    a track repeats its own bars, so one stretch alone proves nothing)."""
    for name in TRACKS:
        track = samples('%s/%s' % (sounds, name))
        first = next(i for i, v in enumerate(track) if v != 128)
        opening = track[first:first + RATE // 10]
        at = capture.find(opening, max(start, 0))
        while at >= 0:
            at -= first
            for second in (15, 18, 21, 24, 27):
                piece = track[second * RATE:second * RATE + RATE // 10]
                if capture[at + second * RATE:at + second * RATE + len(piece)] == piece:
                    return name, track, at
            at = capture.find(opening, at + first + 1)
    return None


def matches(a, b, tolerance=1):
    return sum(abs(x - y) <= tolerance for x, y in zip(a, b)) >= 0.9 * len(b)


def main():
    capture_path, sounds, start, sound = sys.argv[1:5]
    marks = [int(m) for m in sys.argv[5:]]
    with open(capture_path, 'rb') as f:
        capture = f.read()
    found = find_track(capture, sounds, int(start))
    if not found:
        print('FAIL: none of the game tracks %s is in the capture after byte %s' % (TRACKS, start))
        return 1
    name, track, at = found
    length = len(track)
    # Past its own length: the opening once more (a second in, where no
    # effect of the moment the game started sounds), byte for byte.
    again = at + length + RATE
    for step in range(12):
        k = RATE + step * RATE // 2
        piece = track[k:k + RATE // 10]
        here = capture[at + length + k:at + length + k + len(piece)]
        if len(here) == len(piece) and here == piece:
            break
    else:
        print('FAIL: %s began at byte %d and played %.1f s; after that the capture (%d bytes) no longer holds it'
              % (name, at, length / RATE, len(capture)))
        return 1
    print('music: %s from byte %d, %.1f s long, heard again from its start after its length' % (name, at, length / RATE))

    # The sound's opening (from its first sample that is not silence), with
    # the music taken out of the capture.
    effect = samples('%s/%s' % (sounds, sound))
    first = next(i for i, v in enumerate(effect) if v != 128)
    opening = effect[first:first + RATE // 20]
    heard = []
    for mark in marks:
        hit = None
        for p in range(max(mark - RATE // 5, at), min(mark + 2 * RATE, len(capture) - len(opening))):
            if abs(capture[p] - track[(p - at) % length] + 128 - opening[0]) > 1:
                continue
            residual = [capture[q] - track[(q - at) % length] + 128 for q in range(p, p + len(opening))]
            if matches(residual, opening):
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
