#!/usr/bin/env python3
"""The real board attacked as from the open internet, each attack bounded:

  head      a head past 16 KB is answered 431 and the board's memory grows by at
            most 32 MB while four clients send 64 MB of header lines each; a body
            is read or the connection closed, never taken for the next request
            (every smuggling form answered once, 400 or 501, then closed); the
            bodies held at once, the connection caps per address and in all
            refuse at once; an idle kept-alive connection is closed
  slow      200 clients sending their heads a byte a second and 100 their bodies
            (reconnecting when cut) while the page is read: p99 at most 100 ms
            and every slow one cut off within its deadline (slow_postgres: the
            same on PostgreSQL, whose page reads look at the change mark)
  addresses X-Forwarded-For believed only from a trusted proxy and then its last
            address over all lines; one IPv6 /64 one bucket, every form of one
            IPv4 address one bucket
  postgres  two boards started together on an empty database both come up
            (several rounds); a game through one is on the other's page within
            1 s; the rate limit is shared

  board_abuse_test.py BOARD REPLAY_DIR CASE

The clients come from addresses of 127.0.0.0/8 other than 127.0.0.1, which
Linux routes to the loopback, so that per-address caps can be tried and kept
apart."""
import glob
import os
import re
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from player.board import Board, SlowClients, check, report  # noqa: E402
from player.postgres import PG_BIN, Postgres  # noqa: E402

BOARD, REPLAYS, CASE = sys.argv[1], sys.argv[2], sys.argv[3]
# Short waits for answers the board gives at once; the deadlines it holds
# (10 s for a head) plus room for a loaded 2-core machine.
ANSWER_SECONDS = 20
HEAD_SECONDS = 10


def replays():
    files = sorted(glob.glob(os.path.join(REPLAYS, "*.kolorep")))
    if len(files) < 2:
        raise SystemExit("need at least 2 replays in %s, found %d" % (REPLAYS, len(files)))
    return [open(f, "rb").read() for f in files]


def connect(board, source="127.0.0.1", timeout=ANSWER_SECONDS):
    return socket.create_connection(("127.0.0.1", board.port), timeout=timeout, source_address=(source, 0))


def read_all(s, seconds=ANSWER_SECONDS):
    """What the board sends until it closes the connection (or the time is up)."""
    s.settimeout(seconds)
    data = b""
    end = time.time() + seconds
    while time.time() < end:
        try:
            chunk = s.recv(65536)
        except socket.timeout:
            break
        except OSError:
            break
        if not chunk:
            return data, True
        data += chunk
    return data, False


def statuses(data):
    return [int(m) for m in re.findall(rb"HTTP/1\.1 (\d{3}) ", data)]


def rss_kib(pid, field="VmRSS"):
    for line in open("/proc/%d/status" % pid):
        if line.startswith(field + ":"):
            return int(line.split()[1])
    return 0


def resident(board):
    """The board's resident memory with its worker processes' apart: its own."""
    return rss_kib(board.proc.pid)


def page_times(board, count, source, seconds_between=0.0):
    """Reads the page `count` times on one kept-alive connection; the times in s."""
    times = []
    s = connect(board, source)
    try:
        for _ in range(count):
            started = time.time()
            s.sendall(b"GET / HTTP/1.1\r\nHost: board\r\n\r\n")
            head = b""
            while b"\r\n\r\n" not in head:
                chunk = s.recv(65536)
                if not chunk:
                    raise OSError("closed after %r" % head[:200])
                head += chunk
            length = int(re.search(rb"(?i)content-length: *(\d+)", head).group(1))
            body = head[head.index(b"\r\n\r\n") + 4:]
            while len(body) < length:
                chunk = s.recv(65536)
                if not chunk:
                    raise OSError("closed in the body")
                body += chunk
            if not head.startswith(b"HTTP/1.1 200"):
                raise OSError("answered %r" % head[:100])
            times.append(time.time() - started)
            time.sleep(seconds_between)
    finally:
        s.close()
    return times


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(len(ordered) * p))] if ordered else float("nan")


# ---- head: size, framing, caps ----

def oversized_heads(board):
    before = resident(board)

    def attack(source, result):
        s = connect(board, source)
        line = b"X-Pad: " + b"a" * 1016 + b"\r\n"
        sent = 0
        answer = b""
        try:
            s.sendall(b"GET / HTTP/1.1\r\nHost: board\r\n")
            s.setblocking(False)
            while sent < (64 << 20) and b"\r\n\r\n" not in answer:
                try:
                    sent += s.send(line * 64)
                except BlockingIOError:
                    time.sleep(0.001)
                except OSError:
                    break
                try:
                    answer += s.recv(65536)
                except (BlockingIOError, OSError):
                    pass
            s.setblocking(True)
            more, _ = read_all(s, 5)
            answer += more
        finally:
            s.close()
        result.append((sent, statuses(answer)))

    results = []
    threads = [threading.Thread(target=attack, args=("127.0.2.%d" % i, results)) for i in range(1, 5)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(120)
    peak = rss_kib(board.proc.pid, "VmHWM")
    check(len(results) == 4 and all(r[1][:1] == [431] for r in results),
          "four clients sending endless header lines are each answered 431: %s" % results)
    check(all(r[0] < (8 << 20) for r in results),
          "and cut off long before 64 MB (bytes sent: %s)" % [r[0] for r in results])
    check(peak - before <= 32 * 1024,
          "the board's resident memory grew by at most 32 MB: %d kB before, at most %d kB during" % (before, peak))
    status, _, _ = board.request("GET", "/")
    check(status == 200, "the board answers after them: %s" % status)

    # Just below the limit is a request; just above, 431.
    for size, want in [(15000, 200), (17000, 431)]:
        s = connect(board)
        s.sendall(b"GET / HTTP/1.1\r\nHost: board\r\nX-Pad: " + b"b" * size + b"\r\n\r\n")
        data, _ = read_all(s, 10)
        s.close()
        check(statuses(data)[:1] == [want], "a head of %d bytes is answered %d: %s" % (size, want, data[:60]))


def body_room(board):
    """The bodies held at once are bounded (64 MiB, each counted at its whole
    length): past that a new one is answered 503 before it is read."""
    head = b"POST /api/scores?name=Big HTTP/1.1\r\nHost: board\r\nContent-Length: %d\r\n\r\n" % (1 << 20)
    held = []
    try:
        for i in range(64):
            s = connect(board, "127.0.8.%d" % (i // 2 + 1))
            s.sendall(head)
            held.append(s)
        time.sleep(1)
        s = connect(board, "127.0.8.200")
        s.sendall(head)
        data, closed = read_all(s, 10)
        s.close()
        check(statuses(data) == [503] and closed and b"retry-after" in data.lower(),
              "with 64 bodies of 1 MiB on their way a 65th is answered 503 at once: %r" % data[:80])
    finally:
        for h in held:
            h.close()
    time.sleep(1)
    s = connect(board, "127.0.8.201")
    s.sendall(b"POST /api/scores?name=Big HTTP/1.1\r\nHost: board\r\nContent-Length: 4\r\n\r\njunk")
    data, _ = read_all(s, 10)
    s.close()
    check(statuses(data) == [422], "once they are gone a body is read again: %s" % statuses(data))


SMUGGLED = b"GET /api/replays/424242 HTTP/1.1\r\nHost: board\r\n\r\n"


def hiding(fields, body=b"0\r\n\r\n", head=b"POST /api/scores?name=Sam"):
    """A request with these header fields whose body, however framed, is followed by a hidden request."""
    return head + b" HTTP/1.1\r\nHost: board\r\n" + b"".join(f + b"\r\n" for f in fields) + b"\r\n" + body + SMUGGLED


def smuggling(board):
    length = b"Content-Length: %d" % len(SMUGGLED)
    cases = [
        ("Content-Length with Transfer-Encoding: chunked",
         hiding([b"Content-Length: 5", b"Transfer-Encoding: chunked"]), [400]),
        ("Transfer-Encoding: chunked, then Content-Length",
         hiding([b"Transfer-Encoding: chunked", b"Content-Length: 5"]), [400]),
        ("two differing Content-Length lines", hiding([b"Content-Length: 0", length], b""), [400]),
        ("one Content-Length of two differing values", hiding([b"Content-Length: 0, %d" % len(SMUGGLED)], b""), [400]),
        ("Transfer-Encoding: identity, chunked framed by Content-Length",
         hiding([b"Content-Length: 5", b"Transfer-Encoding: identity, chunked"]), [400]),
        ("Transfer-Encoding: identity with Content-Length",
         hiding([b"Transfer-Encoding: identity", b"Content-Length: 0"], b""), [400]),
        ("chunked not the last coding", hiding([b"Transfer-Encoding: chunked, identity"]), [400]),
        ("a coding the board does not decode before chunked", hiding([b"Transfer-Encoding: gzip, chunked"]), [501]),
        ("chunked on two Transfer-Encoding lines",
         hiding([b"Transfer-Encoding: chunked", b"Transfer-Encoding: chunked"]), [400]),
        ("a space before the colon of Transfer-Encoding", hiding([b"Transfer-Encoding : chunked"]), [400]),
        # A route that takes no body: answered, and the body never read as a request.
        ("a GET whose body is a request", hiding([length], b"", b"GET /"), [200]),
        ("a chunked GET whose body is a request",
         hiding([b"Transfer-Encoding: chunked"], b"%x\r\n" % len(SMUGGLED) + SMUGGLED + b"\r\n0\r\n\r\n",
                b"GET /board.js"), [200]),
    ]
    for what, raw, want in cases:
        s = connect(board)
        s.sendall(raw)
        data, closed = read_all(s)
        s.close()
        check(statuses(data) == want and closed and b"424242" not in data,
              "%s: answered %s once, then closed, no second request seen (got %s, closed %s: %r)"
              % (what, want, statuses(data), closed, data[:120]))
    # Pipelined requests whose framing is plain are all answered, in order.
    s = connect(board)
    s.sendall(b"GET /board.js HTTP/1.1\r\nHost: board\r\n\r\n" + SMUGGLED +
              b"GET / HTTP/1.1\r\nHost: board\r\nConnection: close\r\n\r\n")
    data, closed = read_all(s)
    s.close()
    check(statuses(data) == [200, 404, 200] and closed, "three plain pipelined requests are answered in order: %s"
          % statuses(data))


def caps(replay):
    # Small caps to try; the defaults are in the README.
    folder = tempfile.mkdtemp(prefix="kolo-board-abuse-")
    board = Board(BOARD, ["--data", folder, "--verifiers", "1", "--connections", "7",
                          "--connections-per-address", "3"])
    held = []
    try:
        for _ in range(3):
            held.append(connect(board, "127.0.3.1"))
        time.sleep(0.5)  # accepted, counted
        s = connect(board, "127.0.3.1")
        started = time.time()
        data, closed = read_all(s, 5)
        s.close()
        check(statuses(data) == [503] and closed and time.time() - started < 2,
              "a fourth connection from one address is refused at once (503, %.2f s): %r"
              % (time.time() - started, data[:80]))
        s = connect(board, "127.0.3.2")
        s.sendall(b"GET /board.js HTTP/1.1\r\nHost: board\r\nConnection: close\r\n\r\n")
        data, _ = read_all(s)
        s.close()
        check(statuses(data) == [200], "another address is served meanwhile: %s" % statuses(data))
        for i in range(3, 7):
            held.append(connect(board, "127.0.3.%d" % i))
        time.sleep(0.5)
        s = connect(board, "127.0.3.9")
        data, closed = read_all(s, 5)
        s.close()
        check(statuses(data) == [503] and closed, "past the total cap a connection is refused at once: %r" % data[:80])
        for h in held:
            h.close()
        held = []
        time.sleep(0.5)
        s = connect(board, "127.0.3.1")
        s.sendall(b"GET /board.js HTTP/1.1\r\nHost: board\r\n\r\n")
        started = time.time()
        data, closed = read_all(s, 5 + ANSWER_SECONDS)
        s.close()
        check(statuses(data) == [200] and closed and time.time() - started < 5 + ANSWER_SECONDS,
              "once they close, the address is served again, and its idle kept-alive connection is closed "
              "(after %.1f s)" % (time.time() - started))
    finally:
        for h in held:
            h.close()
        board.stop()
        subprocess.run(["rm", "-rf", folder])


def run_head():
    folder = tempfile.mkdtemp(prefix="kolo-board-abuse-")
    board = Board(BOARD, ["--data", folder, "--verifiers", "1"])
    try:
        oversized_heads(board)
        body_room(board)
        smuggling(board)
    finally:
        board.stop()
        subprocess.run(["rm", "-rf", folder])
    caps(replays()[0])


# ---- slow clients ----

def run_slow(postgres=False):
    folder = tempfile.mkdtemp(prefix="kolo-board-abuse-")
    pg = Postgres() if postgres else None
    board = Board(BOARD, (["--database", pg.uri] if pg else ["--data", folder]) + ["--verifiers", "1"])
    # 20 addresses of 10 slow heads, 10 of 10 slow bodies: under the cap per address.
    slow = SlowClients(board.port, 200, 100).start()
    try:
        time.sleep(3)
        # Readers on kept-alive connections of their own, through a deadline of the slow ones.
        times = []
        errors = []

        def reader(source):
            try:
                times.extend(page_times(board, 120, source, 0.1))
            except OSError as e:
                errors.append(str(e))

        readers = [threading.Thread(target=reader, args=("127.0.6.%d" % i,)) for i in range(1, 5)]
        for r in readers:
            r.start()
        for r in readers:
            r.join(300)
        p99 = percentile(times, 0.99)
        check(not errors and len(times) == 480 and p99 <= 0.100,
              "with 200 slow heads and 100 slow bodies the page keeps answering: %d reads, p50 %.1f ms, "
              "p99 %.1f ms, max %.1f ms; errors %s" % (len(times), percentile(times, 0.5) * 1000, p99 * 1000,
                                                      max(times or [0]) * 1000, errors[:3]))
    finally:
        slow.stop()
    cut = slow.cut
    longest = {k: max(v or [0]) for k, v in cut.items()}
    check(len(cut["head"]) >= 200 and longest["head"] <= HEAD_SECONDS + 4,
          "every slow head is cut off at its deadline (%d cut, the longest after %.1f s)"
          % (len(cut["head"]), longest["head"]))
    check(len(cut["body"]) >= 100 and longest["body"] <= 10 + 4,
          "every slow body is cut off at its deadline (%d cut, the longest after %.1f s)"
          % (len(cut["body"]), longest["body"]))
    board.stop()
    if pg:
        pg.remove()
    subprocess.run(["rm", "-rf", folder])


# ---- addresses ----

def submit_as(board, source, forwarded_lines, data=b"junk"):
    """A submission from `source` carrying these X-Forwarded-For lines; its status."""
    s = connect(board, source)
    head = b"POST /api/scores?name=Fay HTTP/1.1\r\nHost: board\r\nConnection: close\r\nContent-Length: %d\r\n" % len(data)
    for line in forwarded_lines:
        head += b"X-Forwarded-For: " + line.encode() + b"\r\n"
    s.sendall(head + b"\r\n" + data)
    answer, _ = read_all(s)
    s.close()
    return (statuses(answer) or [None])[0]


def run_addresses():
    folder = tempfile.mkdtemp(prefix="kolo-board-abuse-")
    # Two a minute, in bursts of two: the third at once is limited. Junk is
    # refused as damaged, after the limit was counted.
    board = Board(BOARD, ["--data", folder, "--verifiers", "1", "--submissions-per-minute", "2",
                          "--trusted-proxy", "127.0.7.1", "--trusted-proxy", "::ffff:127.0.7.2"])
    try:
        cases = [
            ("two X-Forwarded-For lines, the client's own rotating first",
             "127.0.7.1", [["10.1.%d.1" % i, "198.51.100.7"] for i in range(6)]),
            ("one line, the client's part rotating before the proxy's",
             "127.0.7.1", [["10.2.%d.1, 198.51.100.8" % i] for i in range(6)]),
            ("twelve addresses of one IPv6 /64",
             "127.0.7.1", [["2001:db8:1:2:%x::%x" % (i, i + 1)] for i in range(12)]),
            ("the forms of one IPv4 address",
             "127.0.7.2", [[f] for f in ["198.51.100.9", "::ffff:198.51.100.9", "::ffff:c633:6409",
                                         "0:0:0:0:0:ffff:c633:6409", "198.051.100.009", "0xc6.0x33.0x64.0x09"]]),
            ("a peer that is no trusted proxy, with rotating X-Forwarded-For",
             "127.0.7.3", [["203.0.113.%d" % i] for i in range(6)]),
        ]
        for what, source, sends in cases:
            got = [submit_as(board, source, lines) for lines in sends]
            check(got[:2] == [422, 422] and set(got[2:]) == {429},
                  "%s: limited after two (%s)" % (what, got))
        # A /64 apart, and the proxy's own other clients, keep their own buckets.
        got = [submit_as(board, "127.0.7.1", [a]) for a in ["2001:db8:1:3::1", "2001:db8:1:3::2", "198.51.100.10"]]
        check(got == [422, 422, 422], "another /64 and another IPv4 client are not limited with them: %s" % got)
    finally:
        board.stop()
        subprocess.run(["rm", "-rf", folder])
    # The option the proxies replace says what to use instead.
    out = subprocess.run([BOARD, "--data", folder, "--behind-proxy", "yes"], stderr=subprocess.PIPE, timeout=60)
    check(out.returncode != 0 and b"--trusted-proxy" in out.stderr,
          "--behind-proxy is refused, naming --trusted-proxy: %r" % out.stderr[-200:])


# ---- two boards, one PostgreSQL ----

def psql(pg, sql):
    r = subprocess.run(pg.user + [PG_BIN + "/psql", "-v", "ON_ERROR_STOP=1", "-q", pg.uri, "-c", sql],
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
    if r.returncode != 0:
        raise SystemExit("psql %s failed: %s" % (sql, r.stdout.decode(errors="replace")))


def start_together(uri, extra):
    """Two boards started at once; each one's Board or the reason it did not come up."""
    results = [None, None]

    def start(i):
        try:
            results[i] = Board(BOARD, ["--database", uri, "--verifiers", "1"] + extra)
        except SystemExit as e:
            results[i] = str(e)

    threads = [threading.Thread(target=start, args=(i,)) for i in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(180)
    return results


def run_postgres():
    games = replays()
    pg = Postgres()
    boards = []
    try:
        rounds = 6
        up = 0
        reasons = []
        for n in range(rounds):
            psql(pg, "CREATE DATABASE empty%d" % n)
            uri = pg.uri.replace("postgresql:///postgres?", "postgresql:///empty%d?" % n)
            pair = start_together(uri, ["--submissions-per-minute", "2"])
            for b in pair:
                if isinstance(b, Board):
                    up += 1
                    boards.append(b)
                else:
                    reasons.append(b[-300:])
            if n < rounds - 1:
                for b in boards:
                    b.stop()
                boards = []
        check(up == 2 * rounds, "two boards started together on an empty database both come up, %d rounds: "
              "%d of %d up %s" % (rounds, up, 2 * rounds, reasons[:2]))
        if len(boards) == 2:
            a, b = boards
            status, _, page = b.request("GET", "/")
            check(status == 200 and b"Quinn" not in page, "board B's page before: %s" % status)
            status, _, answer = a.submit("Quinn", games[0])
            check(status == 201, "a game accepted through board A: %s %s" % (status, answer))
            accepted = time.time()
            seen = None
            while time.time() - accepted < 5:
                status, _, page = b.request("GET", "/")
                if b"Quinn" in page:
                    seen = time.time() - accepted
                    break
                time.sleep(0.05)
            check(seen is not None and seen <= 1.0,
                  "and on board B's page within 1 s (after %s s)" % ("%.2f" % seen if seen is not None else "more than 5"))
            # One limit for both: two through A (one accepted above, one junk), then B refuses.
            got = [a.submit("Rae", b"junk")[0], b.submit("Rae", b"junk")[0]]
            check(got == [422, 429], "the rate limit is shared by the boards: %s" % got)
    finally:
        for b in boards:
            b.stop()
        pg.remove()


{"head": run_head, "slow": run_slow, "slow_postgres": lambda: run_slow(True), "addresses": run_addresses,
 "postgres": run_postgres}[CASE]()
report()
