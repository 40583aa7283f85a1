#!/usr/bin/env python3
"""The board's verifier attacked through the real board: files made to crash a
worker (a start no game can have, a pick the core cannot survive) and one that
goes on for the whole limit after its game over are refused with 422 by the
same worker, the tail without being played; a worker killed while idle costs
the next genuine game nothing, and one killed while it plays costs that game
nothing but a second play; names that pass for others are refused.

  board_verify_test.py BOARD REPLAY_DIR"""
import glob
import os
import shutil
import signal
import struct
import sys
import tempfile
import threading
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from player.board import Board, check, report  # noqa: E402

BOARD, REPLAYS = sys.argv[1], sys.argv[2]
# Bounds for a loaded 2-core machine (the board is a sanitizer build here).
WAIT_SECONDS = 60
MAX_UPDATES = 216000
TICKS = os.sysconf("SC_CLK_TCK")

# ---- replay files (the layout in src/replay.h) ----
AT_UPDATES, AT_INPUT_SIZE, AT_EYE, AT_WAVE, AT_VIEW, HEADER = 12, 32, 88, 52, 128, 256


def reseal(data):
    data = bytearray(data)
    data[-4:] = struct.pack("<I", zlib.crc32(bytes(data[:-4])))
    return bytes(data)


def updates_of(data):
    return struct.unpack_from("<I", data, AT_UPDATES)[0]


def with_start(data, at, fmt, *values):
    data = bytearray(data)
    struct.pack_into(fmt, data, at, *values)
    return reseal(data)


def with_first_pointer(data, x, y):
    """The first update's pointer at (x, y) through the start's own view (not a fresh one)."""
    data = bytearray(data)
    flags = data[HEADER]
    point = struct.pack("<ff", x, y)
    if flags & 4:
        data[HEADER + 1:HEADER + 9] = point
    else:
        data[HEADER + 1:HEADER + 1] = point
        struct.pack_into("<I", data, AT_INPUT_SIZE, struct.unpack_from("<I", data, AT_INPUT_SIZE)[0] + 8)
    data[HEADER] = (flags | 4) & ~2
    return reseal(data)


def with_idle_tail(data, updates):
    """The game, then a resting pointer until `updates` in all; the summary kept."""
    data = bytearray(data)
    extra = updates - updates_of(data)
    data[-4:-4] = bytes(extra)
    struct.pack_into("<I", data, AT_UPDATES, updates)
    struct.pack_into("<I", data, AT_INPUT_SIZE, struct.unpack_from("<I", data, AT_INPUT_SIZE)[0] + extra)
    return reseal(data)


IDENTITY = (1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)

# ---- the board's worker processes ----


def children(pid):
    found = []
    for task in glob.glob("/proc/%d/task/*/children" % pid):
        try:
            found += [int(p) for p in open(task).read().split()]
        except OSError:
            pass
    return sorted(found)


def stat(pid):
    """(state letter, CPU ticks) of a process; ("?", 0) once it is gone."""
    try:
        text = open("/proc/%d/stat" % pid).read()
    except OSError:
        return "?", 0
    fields = text[text.rindex(")") + 2:].split()
    return fields[0], int(fields[11]) + int(fields[12])


def kill(pid):
    """Kills one worker, never more (os.kill of 0 or -1 reaches a group or every process)."""
    try:
        if pid <= 0:
            raise ProcessLookupError
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        check(False, "worker %d is there to be killed" % pid)


def wait_for(what, predicate):
    deadline = time.time() + WAIT_SECONDS
    while time.time() < deadline:
        seen = predicate()
        if seen:
            return seen
        time.sleep(0.002)
    check(False, "%s within %d s" % (what, WAIT_SECONDS))
    return None


def main():
    files = sorted(glob.glob(os.path.join(REPLAYS, "*.kolorep")))
    if len(files) < 4:
        raise SystemExit("need at least 4 replays in %s, found %d" % (REPLAYS, len(files)))
    replays = sorted((open(f, "rb").read() for f in files), key=updates_of)
    data_dir = tempfile.mkdtemp(prefix="kolo-board-verify-")
    board = Board(BOARD, ["--data", data_dir, "--verifiers", "1", "--max-cpu-seconds", "120",
                          "--max-updates", str(MAX_UPDATES), "--submissions-per-minute", "1000"])
    try:
        run_cases(board, replays)
    finally:
        board.stop()
        shutil.rmtree(data_dir, ignore_errors=True)
    report()


def run_cases(board, replays):
    shortest, longest = replays[0], replays[-1]
    workers = children(board.proc.pid)
    check(len(workers) == 1, "the board runs one worker: %s" % workers)

    # Files made to crash a worker: refused, the same worker still there.
    for what, data, words in [
        ("an eye at 1e30", with_start(shortest, AT_EYE, "<3f", 1e30, 1e30, 1e30), "eye"),
        ("the waves' generator all zero", with_start(shortest, AT_WAVE, "<4I", 0, 0, 0, 0), "all-zero"),
        ("a view of zeros", with_start(shortest, AT_VIEW, "<16f", *([0.0] * 16)), "view"),
        ("a pick along the floor", with_first_pointer(with_start(shortest, AT_VIEW, "<16f", *IDENTITY), 0.25, 0.0),
         "pointer"),
    ]:
        status, _, answer = board.submit("Eve", data)
        check(status == 422 and answer.get("reason") == "impossible" and words in answer.get("message", ""),
              "%s is refused as impossible: %s %s" % (what, status, answer))
        check(children(board.proc.pid) == workers, "%s: no worker was lost (%s)" % (what, children(board.proc.pid)))

    # The idle tail: played only to its game over, at the cost of the game.
    workers = children(board.proc.pid)
    worker = workers[0]
    before = stat(worker)[1]
    status, _, answer = board.submit("Ann", longest)
    game_ticks = stat(worker)[1] - before
    check(status == 201, "the game itself is accepted: %s %s" % (status, answer))
    tail = with_idle_tail(longest, MAX_UPDATES)
    before = stat(worker)[1]
    status, _, answer = board.submit("Eve", tail)
    tail_ticks = stat(worker)[1] - before
    check(status == 422 and answer.get("reason") == "unfinished" and
          ("at update %d of %d" % (updates_of(longest), MAX_UPDATES)) in answer.get("message", ""),
          "the game with %d idle updates after its game over is refused: %s %s"
          % (MAX_UPDATES - updates_of(longest), status, answer))
    check(tail_ticks <= 3 * game_ticks + TICKS // 2,
          "the updates after the game over were not played: %.2f s of CPU, the game alone %.2f s"
          % (tail_ticks / TICKS, game_ticks / TICKS))
    check(children(board.proc.pid) == workers, "the idle tail: no worker was lost")

    # A worker killed while idle: the next genuine game is accepted.
    worker = children(board.proc.pid)[0]
    kill(worker)
    wait_for("the killed worker to end (state %s)" % stat(worker)[0], lambda: stat(worker)[0] in ("Z", "?"))
    status, _, answer = board.submit("Bob", replays[1])
    check(status == 201, "after an idle worker was killed a genuine game is accepted: %s %s" % (status, answer))
    workers = children(board.proc.pid)
    check(len(workers) == 1 and worker not in workers, "the killed worker was replaced: %s" % workers)

    # A worker killed while it plays: the game is played again and accepted.
    worker = workers[0]
    start_ticks = stat(worker)[1]
    answers = []
    sender = threading.Thread(target=lambda: answers.append(board.submit("Cy", replays[-2])))
    sender.start()
    playing = wait_for("the worker to play (CPU ticks %d from %d)" % (stat(worker)[1], start_ticks),
                       lambda: stat(worker)[1] >= start_ticks + 2)
    if playing:
        kill(worker)
    sender.join(timeout=WAIT_SECONDS * 5)
    status, _, answer = answers[0] if answers else (None, None, {})
    check(status == 201, "a game whose worker was killed while playing it is accepted: %s %s" % (status, answer))
    workers = children(board.proc.pid)
    check(len(workers) == 1 and worker not in workers,
          "the worker killed while playing was replaced before the answer: %s" % workers)
    status, _, _ = board.request("GET", "/")
    check(status == 200, "the board answers its page afterwards")

    # Names that pass for others, or show nothing, are refused; Japanese ones are taken.
    for what, name in [("with a Cyrillic a among Latin letters", "P\u0430ul"),
                       ("in Cyrillic reading as Latin", "\u0440\u043e\u0440"),
                       ("of a Hangul filler", "\u3164"), ("with a Hangul filler", "Ann\u3164"),
                       ("with a zero-width space", "A\u200bnn"), ("with three marks on a letter", "x\u0301\u0302\u0303")]:
        status, _, answer = board.submit(name, shortest)
        check(status == 400 and answer.get("reason") == "bad-name", "a name %s is refused: %s %s" % (what, status, answer))
    status, _, answer = board.submit("\u5c71\u7530\u30e2\u30e2 7", shortest)
    check(status == 201 and answer.get("name") == "\u5c71\u7530\u30e2\u30e2 7",
          "a Japanese name (kanji, katakana, a digit) is taken: %s %s" % (status, answer))


main()
