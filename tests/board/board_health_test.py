#!/usr/bin/env python3
"""What a monitor sees of a running board: GET /healthz on the public port
(200, and 503 with the reason when the verifiers are killed, back to 200 when
they are replaced; on PostgreSQL also while the database is down), and
GET /metrics only on --metrics-listen (never on the public port), its text
parsed as Prometheus reads it: a known sequence of submissions and requests
counted exactly, connections open, the verifiers alive.

  board_health_test.py BOARD REPLAY_DIR [--postgres]"""
import glob
import http.client
import os
import re
import shutil
import signal
import socket
import struct
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from player.board import REQUEST_SECONDS, Board, check, report  # noqa: E402
from player.postgres import Postgres  # noqa: E402

BOARD, REPLAYS = sys.argv[1], sys.argv[2]
POSTGRES = "--postgres" in sys.argv[3:]
PER_MINUTE = 5
# A killed process is a zombie, or gone, within this (a loaded 2-core machine).
DEATH_SECONDS = 10

files = [open(p, "rb").read() for p in sorted(glob.glob(os.path.join(REPLAYS, "*.kolorep")))]


def get(port, path):
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=REQUEST_SECONDS)
    try:
        c.request("GET", path)
        r = c.getresponse()
        return r.status, dict((k.lower(), v) for k, v in r.getheaders()), r.read().decode("utf-8", "replace")
    finally:
        c.close()


SAMPLE = re.compile(r'([a-zA-Z_:][a-zA-Z0-9_:]*)(\{(.*)\})? (\S+)$')
LABEL = re.compile(r'([a-zA-Z_][a-zA-Z0-9_]*)="((?:[^"\\]|\\.)*)"(,|$)')


def parse(text):
    """Prometheus's text format: {(name, ((label, value), ...)): number}, and
    the lines that are neither a sample, a HELP nor a TYPE."""
    samples, odd = {}, []
    for line in text.splitlines():
        if line.startswith("# HELP ") or line.startswith("# TYPE ") or not line:
            continue
        m = SAMPLE.match(line)
        if not m:
            odd.append(line)
            continue
        labels, rest = [], m.group(3) or ""
        while rest:
            l = LABEL.match(rest)
            if not l:
                odd.append(line)
                break
            labels.append((l.group(1), l.group(2)))
            rest = rest[l.end():]
        samples[(m.group(1), tuple(sorted(labels)))] = float(m.group(4).replace("+Inf", "inf"))
    return samples, odd


def scrape(port):
    status, headers, body = get(port, "/metrics")
    samples, odd = parse(body)
    check(status == 200 and headers.get("content-type", "").startswith("text/plain; version=0.0.4") and not odd,
          "metrics scraped (%d %r), every line well formed: %r" % (status, headers.get("content-type"), odd[:3]))
    return samples


def value(samples, name, **labels):
    return samples.get((name, tuple(sorted(labels.items()))), 0.0)


def verifiers(board):
    """The board's child processes (each thread's: a worker replaced is the
    child of the thread that started it)."""
    children = []
    for path in glob.glob("/proc/%d/task/*/children" % board.proc.pid):
        with open(path) as f:
            children += [int(p) for p in f.read().split()]
    return sorted(children)


def dead(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] in ("Z", "X")
    except OSError:
        return True


def damaged(data):
    data = bytearray(data)
    data[300] ^= 0x55
    data[-4:] = struct.pack("<I", zlib.crc32(bytes(data[:-4])) ^ 1)
    return bytes(data)


def main():
    pg = Postgres() if POSTGRES else None
    folder = tempfile.mkdtemp(prefix="kolo-board-health-")
    store = ["--database", pg.uri] if pg else ["--data", folder]
    board = None
    try:
        board = Board(BOARD, store + ["--verifiers", "2", "--submissions-per-minute", str(PER_MINUTE),
                                      "--metrics-listen", "127.0.0.1:0"])
        m = re.search(rb"metrics on http://127\.0\.0\.1:(\d+)/metrics", board.output)
        check(m is not None, "the board says where its metrics are: %r" % board.output)
        if m:
            metrics = int(m.group(1))
            counted(board, metrics)
            health(board, metrics)
            if pg:
                store_down(board, pg)
    finally:
        if board:
            board.stop()
        if pg:
            pg.remove()
        shutil.rmtree(folder, ignore_errors=True)
    report()


def counted(board, metrics):
    status, _, body = get(board.port, "/metrics")
    check(status == 404 and "kolo_board" not in body, "no metrics on the public port (%d)" % status)
    status, _, body = get(metrics, "/")
    check(status == 404 and "<html" not in body, "and no board on the metrics port (%d)" % status)

    before = scrape(metrics)
    sent = [board.submit("Ann", files[0]), board.submit("Bob", files[1]), board.submit("Ann", files[0]),
            board.submit("Cat", damaged(files[2])), board.submit("", files[3]), board.submit("Dan", files[4])]
    check([s for s, _, _ in sent] == [201, 201, 409, 422, 400, 429],
          "a known sequence of submissions: %r" % [(s, a.get("reason")) for s, _, a in sent])
    for path in ["/", "/", "/", "/api/scores", "/api/scores?period=week", "/api/replays/%d" % sent[0][2]["id"],
                 "/api/replays/999999", "/no/such/page"]:
        get(board.port, path)
    after = scrape(metrics)

    def grew(name, **labels):
        return value(after, name, **labels) - value(before, name, **labels)

    verdicts = {v: grew("kolo_board_submissions_total", verdict=v)
                for v in ["accepted", "duplicate", "damaged", "bad-name", "rate-limited", "busy", "score-mismatch"]}
    check(verdicts == {"accepted": 2, "duplicate": 1, "damaged": 1, "bad-name": 1, "rate-limited": 1, "busy": 0,
                       "score-mismatch": 0}, "submissions counted by verdict: %r" % verdicts)
    total = sum(v for (n, _), v in after.items() if n == "kolo_board_submissions_total") - \
        sum(v for (n, _), v in before.items() if n == "kolo_board_submissions_total")
    check(total == 6, "and no other (%r)" % total)
    check(grew("kolo_board_verification_seconds_count") == 2 and
          grew("kolo_board_verification_seconds_bucket", le="+Inf") == 2 and
          grew("kolo_board_verification_seconds_sum") > 0,
          "two games played by a verifier, their time in the histogram (%r)"
          % grew("kolo_board_verification_seconds_count"))
    answers = {(dict(l)["method"], dict(l)["route"], dict(l)["status"]): v - before.get((n, l), 0)
               for (n, l), v in after.items() if n == "kolo_board_http_responses_total"}
    answers = dict((k, v) for k, v in answers.items() if v)
    want = {("POST", "/api/scores", "201"): 2, ("POST", "/api/scores", "409"): 1, ("POST", "/api/scores", "422"): 1,
            ("POST", "/api/scores", "400"): 1, ("POST", "/api/scores", "429"): 1, ("GET", "/", "200"): 3,
            ("GET", "/api/scores", "200"): 2, ("GET", "/api/replays/{id}", "200"): 1,
            ("GET", "/api/replays/{id}", "404"): 1, ("", "other", "404"): 1, ("GET", "/metrics", "200"): 1}
    check(answers == want, "HTTP answers counted by route and status: %r" % sorted(answers.items()))
    check(value(after, "kolo_board_verification_queue") == 0 and value(after, "kolo_board_verifiers") == 2,
          "the queue empty, two verifiers alive")

    held = [socket.create_connection(("127.0.0.1", board.port), timeout=REQUEST_SECONDS) for _ in range(3)]
    deadline = time.time() + 10
    while time.time() < deadline and value(scrape(metrics), "kolo_board_connections_open") != 3:
        time.sleep(0.1)
    check(value(scrape(metrics), "kolo_board_connections_open") == 3, "three connections held open are counted")
    for s in held:
        s.close()
    deadline = time.time() + 10
    while time.time() < deadline and value(scrape(metrics), "kolo_board_connections_open") != 0:
        time.sleep(0.1)
    check(value(scrape(metrics), "kolo_board_connections_open") == 0, "and none once they are closed")


def health(board, metrics):
    status, headers, body = get(board.port, "/healthz")
    check(status == 200 and body.strip() == "ok", "healthz: 200 ok (%d %r)" % (status, body))
    status, _, body = get(metrics, "/healthz")
    check(status == 200, "also on the metrics port (%d)" % status)
    killed = verifiers(board)
    check(len(killed) == 2, "two verifier processes: %r" % killed)
    for pid in killed:
        if pid > 1:  # a child of the board's, never a group or every process
            os.kill(pid, signal.SIGKILL)
    deadline = time.time() + DEATH_SECONDS
    while time.time() < deadline and not all(dead(p) for p in killed):
        time.sleep(0.05)
    check(all(dead(p) for p in killed), "killed within %d s: %r" % (DEATH_SECONDS, [dead(p) for p in killed]))
    check(value(scrape(metrics), "kolo_board_verifiers") == 0, "the metrics count no verifier alive")
    status, _, body = get(board.port, "/healthz")
    check(status == 503 and "no verifier is alive" in body, "healthz with the verifiers killed: 503 (%d %r)"
          % (status, body))
    status, _, body = get(board.port, "/healthz")
    check(status == 200, "and 200 once they are replaced (%d %r)" % (status, body))
    fresh = verifiers(board)
    check(len(fresh) == 2 and not set(fresh) & set(killed), "two new verifiers: %r" % fresh)


def store_down(board, pg):
    pg.stop()
    status, _, body = get(board.port, "/healthz")
    check(status == 503 and "the store does not answer" in body, "healthz with PostgreSQL down: 503 (%d %r)"
          % (status, body))
    pg.start()
    deadline = time.time() + 30
    status = None
    while time.time() < deadline and status != 200:
        status, _, body = get(board.port, "/healthz")
        time.sleep(0.1)
    check(status == 200, "and 200 once it is back (%r %r)" % (status, body))


main()
