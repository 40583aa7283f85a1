#!/usr/bin/env python3
"""Figures of the score board (Release build, the bench preset):

  tools/perf/board_load.py [--games N] [--seconds S] [--page-rate R] [--submit-rate R] [--readers N]
                           [--slow N] [--postgres]

1. Verification per core by game length: `kolo-board --verify` on each of N
   games the soak's players recorded (kolo_soak --keep-replays), the thread
   CPU time the core took to play each.
2. Under load: the board on 127.0.0.1 (SQLite in a scratch folder, or a
   throwaway PostgreSQL cluster with --postgres), the games posted from
   several connections at --submit-rate a second while the page is read at
   --page-rate a second from --readers kept-alive connections of others,
   while --slow clients (two thirds sending their heads, one third their
   bodies, a byte a second, connecting again when cut) hold what they can,
   for --seconds; p50/p99 of each, whether every accepted game is on the
   board exactly once, the board's resident memory before and at its most."""
import argparse
import glob
import http.client
import os
import random
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools"))
from player.board import Board as BoardProcess, SlowClients  # noqa: E402
from player.postgres import Postgres  # noqa: E402

BUILD = os.path.join(ROOT, "build", "bench")
BOARD = os.path.join(BUILD, "board", "kolo-board")
SOAK = os.path.join(BUILD, "tests", "soak", "kolo_soak")


def percentile(values, p):
    values = sorted(values)
    if not values:
        return float("nan")
    k = min(len(values) - 1, max(0, int(round(p / 100.0 * len(values) + 0.5)) - 1))
    return values[k]


def record_games(n, folder):
    for player, seed in (("bot", 1000), ("random", 2000)):
        subprocess.run([SOAK, "--games", str(n // 2), "--seed", str(seed), "--player", player, "--quiet",
                        "--keep-replays", folder], check=True, stdout=subprocess.DEVNULL)
    return sorted(glob.glob(os.path.join(folder, "*.kolorep")))


def verification_figures(files):
    rows = []
    for f in files:
        out = subprocess.run([BOARD, "--verify", f], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout.decode()
        m = re.search(r"reached: updates=(\d+) .* cpu=([0-9.]+)\n(\S+)", out)
        if not m or m.group(3) != "accepted":
            sys.exit("%s did not verify: %s" % (f, out))
        rows.append((int(m.group(1)), float(m.group(2))))
    print("verification (the core alone, thread CPU), %d games:" % len(rows))
    print("  %-22s %5s %12s %14s %12s" % ("game length", "games", "CPU a game", "games/s/core", "x real time"))
    for low, high in ((0, 60), (60, 120), (120, 180), (180, 10 ** 9)):
        sel = [(u, c) for u, c in rows if low <= u / 60.0 < high]
        if not sel:
            continue
        cpu = statistics.mean(c for _, c in sel)
        seconds = statistics.mean(u for u, _ in sel) / 60.0
        label = "%d-%d s" % (low, high) if high < 10 ** 9 else "%d s and more" % low
        print("  %-22s %5d %10.3f s %14.1f %11.0fx" % (label, len(sel), cpu, 1 / cpu, seconds / cpu))
    total_cpu = sum(c for _, c in rows)
    total_play = sum(u for u, _ in rows) / 60.0
    print("  all: %.1f s of play in %.2f s of CPU: %.0fx real time" % (total_play, total_cpu, total_play / total_cpu))


def Board(store):
    """A board that takes every submission (its other limits as shipped)."""
    return BoardProcess(BOARD, ["--submissions-per-minute", "1000000"] + store)


def resident_kib(pid, field):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


# Readers come from addresses of 127.0.0.0/8 (all on the loopback), this many
# on each, under the board's connections per address.
READERS_PER_ADDRESS = 10


def load(store_name, store, files, seconds, page_rate, submit_rate, readers, slow):
    board = Board(store)
    memory_before = resident_kib(board.proc.pid, "VmRSS")
    slow_clients = SlowClients(board.port, slow - slow // 3, slow // 3).start()
    time.sleep(2 if slow else 0)
    page_times, submit_times, errors = [], [], []
    accepted, refused = [], []
    lock = threading.Lock()
    stop_at = time.time() + seconds
    queue = list(files)
    random.Random(36).shuffle(queue)

    def pacer(rate, connections, work, block):
        # Open loop: request i is due at start + i / rate, whatever the answers take.
        start = time.time()
        counter = [0]

        def run(n):
            source = ("127.%d.%d.%d" % (block, n // READERS_PER_ADDRESS // 250, n // READERS_PER_ADDRESS % 250 + 1), 0)
            connection = lambda: http.client.HTTPConnection("127.0.0.1", board.port, timeout=60,  # noqa: E731
                                                            source_address=source)
            c = connection()
            while True:
                with lock:
                    i = counter[0]
                    counter[0] += 1
                due = start + i / rate
                if due > stop_at:
                    return
                delay = due - time.time()
                if delay > 0:
                    time.sleep(delay)
                try:
                    if not work(c):
                        return
                except (OSError, http.client.HTTPException) as e:
                    with lock:
                        errors.append(repr(e))
                    c.close()
                    c = connection()
        return [threading.Thread(target=run, args=(n,)) for n in range(connections)]

    def read_page(c):
        t = time.perf_counter()
        c.request("GET", "/")
        r = c.getresponse()
        r.read()
        with lock:
            page_times.append(time.perf_counter() - t)
            if r.status != 200:
                errors.append("page %d" % r.status)
        return True

    def submit(c):
        with lock:
            if not queue:
                return False
            f = queue.pop()
        data = open(f, "rb").read()
        t = time.perf_counter()
        c.request("POST", "/api/scores?name=" + urllib.parse.quote("load"), data)
        r = c.getresponse()
        body = r.read()
        with lock:
            submit_times.append(time.perf_counter() - t)
            (accepted if r.status == 201 else refused).append((f, r.status, body[:120]))
        return True

    threads = pacer(page_rate, readers, read_page, 50) + pacer(submit_rate, 4, submit, 51)
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    slow_clients.stop()
    memory_peak = resident_kib(board.proc.pid, "VmHWM")
    c = http.client.HTTPConnection("127.0.0.1", board.port, timeout=60)
    c.request("GET", "/api/scores?period=all")
    import json
    rows = json.loads(c.getresponse().read())["scores"]
    board.stop()
    ms = lambda v: v * 1000.0  # noqa: E731
    print("%s: %.0f s, page %d/s from %d kept-alive readers, submissions %.1f/s, %d slow clients "
          "(one verifier per core)" % (store_name, seconds, page_rate, readers, submit_rate, slow))
    print("  page:        %5d requests, p50 %6.2f ms, p99 %6.2f ms" %
          (len(page_times), ms(percentile(page_times, 50)), ms(percentile(page_times, 99))))
    print("  submission:  %5d requests, p50 %6.1f ms, p99 %6.1f ms; %d accepted, %d refused" %
          (len(submit_times), ms(percentile(submit_times, 50)), ms(percentile(submit_times, 99)),
           len(accepted), len(refused)))
    on_board = len(rows)
    expect = min(len(accepted), 100)
    ids = [r["id"] for r in rows]
    print("  on the board: %d of the top 100 (%d accepted), ids unique: %s; errors: %d %s" %
          (on_board, len(accepted), len(set(ids)) == len(ids), len(errors), errors[:3]))
    cut = slow_clients.cut
    print("  slow clients: %d heads and %d bodies cut off, after at most %.1f and %.1f s; resident memory %.1f MB "
          "before, %.1f MB at most" % (len(cut["head"]), len(cut["body"]), max(cut["head"] or [0]),
                                      max(cut["body"] or [0]), memory_before / 1024.0, memory_peak / 1024.0))
    for f, status, body in refused[:3]:
        print("  refused %s: %d %s" % (os.path.basename(f), status, body))
    if on_board != expect:
        print("  LOST OR DOUBLED: %d on the board, %d expected" % (on_board, expect))


def saturate(files):
    """Every game posted as fast as the board takes them, from twice as many
    connections as verifiers: games verified a second, parse and storage in."""
    work = tempfile.mkdtemp(prefix="kolo-board-saturate-")
    board = Board(["--data", work])
    cores = os.cpu_count() or 1
    queue = list(files)
    lock = threading.Lock()
    results = []

    def run(n):
        # Each from an address of its own, however many cores (under the cap per address).
        c = http.client.HTTPConnection("127.0.0.1", board.port, timeout=300,
                                       source_address=("127.52.%d.%d" % (n // 250, n % 250 + 1), 0))
        while True:
            with lock:
                if not queue:
                    return
                f = queue.pop()
            c.request("POST", "/api/scores?name=fast", open(f, "rb").read())
            r = c.getresponse()
            r.read()
            with lock:
                results.append(r.status)

    start = time.perf_counter()
    threads = [threading.Thread(target=run, args=(n,)) for n in range(2 * cores)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    wall = time.perf_counter() - start
    board.stop()
    shutil.rmtree(work, ignore_errors=True)
    play = 0
    for f in files:
        with open(f, "rb") as h:
            h.seek(12)
            play += int.from_bytes(h.read(4), "little") / 60.0
    print("saturated (SQLite, %d verifiers): %d games (%.0f s of play) in %.2f s: %.1f games/s, %.1f a core; "
          "%.0fx real time a core; %d accepted" % (cores, len(files), play, wall, len(files) / wall,
                                                  len(files) / wall / cores, play / wall / cores,
                                                  results.count(201)))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--games", type=int, default=60)
    ap.add_argument("--seconds", type=float, default=20)
    ap.add_argument("--page-rate", type=float, default=200)
    ap.add_argument("--submit-rate", type=float, default=2)
    ap.add_argument("--readers", type=int, default=200)
    ap.add_argument("--slow", type=int, default=300)
    ap.add_argument("--postgres", action="store_true")
    a = ap.parse_args()
    for program in (BOARD, SOAK):
        if not os.path.exists(program):
            sys.exit("%s is missing: cmake --preset bench && cmake --build --preset bench --target kolo-board kolo_soak"
                     % program)
    work = tempfile.mkdtemp(prefix="kolo-board-load-")
    try:
        files = record_games(a.games, os.path.join(work, "games") if os.makedirs(os.path.join(work, "games")) is None
                             else None)
        verification_figures(files)
        saturate(files)
        data = os.path.join(work, "data")
        os.makedirs(data)
        load("SQLite", ["--data", data], files, a.seconds, a.page_rate, a.submit_rate, a.readers, a.slow)
        if a.postgres:
            pg = Postgres(durable=True)
            try:
                load("PostgreSQL", ["--database", pg.uri], files, a.seconds, a.page_rate, a.submit_rate, a.readers,
                     a.slow)
            finally:
                pg.remove()
    finally:
        shutil.rmtree(work, ignore_errors=True)


main()
