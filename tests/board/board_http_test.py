#!/usr/bin/env python3
"""The score board over HTTP, started here on 127.0.0.1 with real replays the
game recorded (kolo_soak --keep-replays): accepted and ranked; refused when
duplicated, damaged, claiming a score the game does not reach, unfinished, of
other rules; oversized and slow requests cut off; names escaped; the rate
limit; the order of the game's ranking; nothing lost over a restart. The
same through the board page's form, answered with a page in words; a web
build's files under /play/, never a file outside its folder.

  board_http_test.py BOARD REPLAY_DIR [--postgres]

With --postgres the board runs on a throwaway PostgreSQL cluster started here
(as the user nobody when run as root) and removed afterwards."""
import glob
import json
import os
import re
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from player.board import REQUEST_SECONDS, Board as BoardProcess, check, report  # noqa: E402
from player.postgres import Postgres  # noqa: E402

BOARD, REPLAYS = sys.argv[1], sys.argv[2]
POSTGRES = "--postgres" in sys.argv[3:]
# The board page's words for some refusals (board_page.cpp), which the API's
# answers carry as message_ja.
JAPANESE = {
    "duplicate": "このゲームはもうボードに載っています",
    "damaged": "ファイルが読めるリプレイではありません",
    "score-mismatch": "ゲームがファイルの示すスコアになりません",
    "other-rules": "このボードとは別のルールで記録されたリプレイです",
    "added-lives": "ゲームを動かすプログラムがゲーム中にライフを増やしています",
    "no-rules": "ルールを記録していない古い版 (version 1) のリプレイです",
}
# ---- replay files ----

def reseal(data):
    data = bytearray(data)
    data[-4:] = struct.pack("<I", zlib.crc32(bytes(data[:-4])))
    return bytes(data)


def header(data):
    updates, score, digest, size = struct.unpack_from("<IqQI", data, 12)
    return updates, score, digest


def with_summary(data, updates, score, digest):
    data = bytearray(data)
    struct.pack_into("<IqQ", data, 12, updates, score, digest)
    return reseal(data)


def cut_to(data, keep):
    """The first `keep` updates of a replay, the rest of its input dropped."""
    at, n = 256, 0
    end = len(data) - 4
    while n < keep and at < end:
        flags = data[at]
        at += 1 + (8 if flags & 4 else 0)
        if flags & 8:
            while data[at] & 0x80:
                at += 1
            at += 1
        n += 1
    out = bytearray(data[:at]) + bytearray(4)
    struct.pack_into("<I", out, 12, keep)
    struct.pack_into("<I", out, 32, at - 256)
    return reseal(out)


# ---- the board ----

def Board(args):
    return BoardProcess(BOARD, args)


# ---- the database ----

def main():
    files = sorted(glob.glob(os.path.join(REPLAYS, "*.kolorep")))
    if len(files) < 3:
        raise SystemExit("need at least 3 replays in %s, found %d" % (REPLAYS, len(files)))
    replays = [open(f, "rb").read() for f in files]

    data_dir = tempfile.mkdtemp(prefix="kolo-board-")
    pg = Postgres() if POSTGRES else None
    store = ["--database", pg.uri] if pg else ["--data", data_dir]
    common = store + ["--verifiers", "2", "--max-cpu-seconds", "120", "--submissions-per-minute", "1000",
                      "--body-seconds", "3", "--threads", "4"]
    board = Board(common)
    try:
        run_cases(board, replays, common)
    finally:
        board.stop()
        if pg:
            pg.remove()
        shutil.rmtree(data_dir, ignore_errors=True)
    if not POSTGRES:
        # The form and the web build's files, on a board of their own (they
        # do not depend on the database).
        folder = tempfile.mkdtemp(prefix="kolo-board-")
        try:
            board = Board(["--data", os.path.join(folder, "data")] + common[2:] +
                          ["--web", make_web_build(folder)])
            try:
                run_form_cases(board, replays)
                run_play_cases(board)
            finally:
                board.stop()
        finally:
            shutil.rmtree(folder, ignore_errors=True)
    report()


def run_cases(board, replays, common):
    first = replays[0]

    # Accepted, with its rank; the file comes back as it was sent.
    status, _, answer = board.submit("Ann", first)
    check(status == 201 and answer.get("accepted") is True and answer.get("rank") == 1,
          "a real replay is accepted and ranked first: %s %s" % (status, answer))
    first_id = answer.get("id")
    status, _, body = board.request("GET", "/api/replays/%s" % first_id)
    check(status == 200 and body == first, "its replay is served back byte for byte")

    # Refusals, each with its reason.
    updates, score, digest = header(first)
    damaged = bytearray(replays[1])
    damaged[300] ^= 0x01
    others = bytearray(replays[1])
    others[192] ^= 0xff
    relabelled = bytearray(first)
    relabelled[200:224] = b"9.9.9".ljust(24, b"\0")
    cases = [
        ("the same file again", first, 409, "duplicate"),
        ("the same game under another build's name", reseal(relabelled), 409, "duplicate"),
        ("one changed byte", bytes(damaged), 422, "damaged"),
        ("a claimed score the game does not reach", claiming_more(replays[1]), 422, "score-mismatch"),
        ("a file of other rules", reseal(others), 422, "other-rules"),
        ("a game given lives by a host program", with_added_life(replays[1]), 422, "added-lives"),
        ("a version 1 file", version1(replays[1]), 422, "no-rules"),
        ("not a replay at all", b"<html>hello</html>", 422, "damaged"),
    ]
    for what, data, want_status, want_reason in cases:
        status, _, answer = board.submit("Bob", data)
        check(status == want_status and answer.get("reason") == want_reason,
              "%s: refused %s %s (got %s %s)" % (what, want_status, want_reason, status, answer))
        # The board page's own Japanese words come with it, for the game's page to show.
        check(answer.get("message_ja") == JAPANESE[want_reason],
              "%s: the answer has the page's Japanese words: %s" % (what, answer))

    # Unfinished: the first part of a game, carrying the very summary the
    # board's own play of it reaches, so only the missing game over tells.
    part = cut_to(replays[1], header(replays[1])[0] // 2)
    path = os.path.join(tempfile.gettempdir(), "kolo-board-part-%d.kolorep" % os.getpid())
    open(path, "wb").write(part)
    out = subprocess.run([BOARD, "--verify", path, "--max-cpu-seconds", "120"], stdout=subprocess.PIPE,
                         timeout=REQUEST_SECONDS).stdout.decode()
    os.unlink(path)
    m = re.search(r"reached: updates=(\d+) score=(\d+) digest=([0-9a-f]+) over=0", out)
    check(m is not None, "half a game plays without a game over: %r" % out)
    if m:
        part = with_summary(part, int(m.group(1)), int(m.group(2)), int(m.group(3), 16))
        status, _, answer = board.submit("Cy", part)
        check(status == 422 and answer.get("reason") == "unfinished",
              "an unfinished game is refused though its score and digest agree: %s %s" % (status, answer))

    # Names.
    for what, name in [("empty", "   "), ("17 characters", "a" * 17), ("a direction override", "a\u202eb"),
                       ("a control character", "a\x01b"), ("a slash", "a/b")]:
        status, _, answer = board.submit(name, replays[1])
        check(status == 400 and answer.get("reason") == "bad-name",
              "a name %s is refused: %s %s" % (what, status, answer))
    markup = "<b>Dee & 'Co'>"
    status, _, answer = board.submit("  " + markup + " ", replays[1])
    check(status == 201, "a name with markup is accepted, trimmed: %s %s" % (status, answer))
    status, headers, page = board.request("GET", "/")
    page = page.decode()
    check(status == 200 and "&lt;b&gt;Dee &amp; &#39;Co&#39;&gt;" in page and "<b>Dee" not in page,
          "the page shows the name escaped")
    csp = headers.get("content-security-policy", "")
    scripts = re.findall(r"<script[^>]*>", page, re.I)
    check("default-src 'none'" in csp and "script-src 'self'" in csp and "unsafe" not in csp and
          "form-action 'self'" in csp and scripts == ['<script src="/board.js" defer>'] and
          "</script>" in page and re.search(r"<script[^>]*>[^<]", page) is None,
          "the page has a strict Content-Security-Policy and no script but its own file: %r %r" % (csp, scripts))
    status, _, raw = board.request("GET", "/api/scores?period=all")
    check(b"<b>" not in raw and json.loads(raw)["scores"][0]["name"] in (markup, "Ann"),
          "the JSON carries the name without raw markup")
    status, _, answer = board.submit("e\u0301mile", replays[2])
    check(status == 201 and answer.get("name") == "\u00e9mile", "a name is stored in NFC: %s" % answer)

    # Every other replay, then the order against the game's ranking rule.
    for i, data in enumerate(replays[3:]):
        status, _, answer = board.submit("P%d" % i, data)
        check(status == 201, "replay %d accepted: %s %s" % (i + 3, status, answer))
    status, scores = board.scores("all")
    rows = scores["scores"] if status == 200 else []
    check(len(rows) == len(replays), "all %d games are on the board once: %d" % (len(replays), len(rows)))
    ranked = sorted(rows, key=lambda r: (-r["score"], -r["id"]))
    check([r["id"] for r in rows] == [r["id"] for r in ranked] and
          [r["rank"] for r in rows] == list(range(1, len(rows) + 1)),
          "the order is score descending, ties the most recent first")
    check(sorted(r["score"] for r in rows) == sorted(header(d)[1] for d in replays),
          "the scores are the ones the games reached")
    for period in ("week", "today"):
        status, s = board.scores(period)
        check(status == 200 and [r["id"] for r in s["scores"]] == [r["id"] for r in rows],
              "this %s's board holds the games just sent" % period)
    status, _, _ = board.request("GET", "/api/scores?period=year")
    check(status == 400, "an unknown period is refused")
    status, _, _ = board.request("GET", "/api/replays/999999")
    check(status == 404, "an unknown replay is not found")

    # Too large: refused before the body is read.
    try:
        status = board.submit("Ed", b"\0" * ((1 << 20) + 1))[0]
    except OSError as e:
        status = "cut off (%s)" % e.__class__.__name__
    check(status == 413 or str(status).startswith("cut off"), "a body over 1 MiB is refused: %s" % status)

    # Slow clients: each cut off after its time to send, none holding a
    # verifier; meanwhile the board answers.
    slow = []
    for _ in range(4):
        s = socket.create_connection(("127.0.0.1", board.port), timeout=60)
        s.sendall(b"POST /api/scores?name=Slow HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n" + b"K")
        slow.append(s)
    started = time.time()
    closed = [False] * len(slow)
    while not all(closed) and time.time() - started < 60:
        for i, s in enumerate(slow):
            if closed[i]:
                continue
            try:
                s.sendall(b"x")
            except OSError:
                closed[i] = True
        time.sleep(0.3)
    check(all(closed), "slow senders are cut off (after %.1f s)" % (time.time() - started))
    for s in slow:
        s.close()
    status, _, _ = board.request("GET", "/")
    check(status == 200, "the board answers after the slow senders")

    # A restart loses nothing.
    before = board.scores("all")
    check(board.stop() == 0, "the board stops cleanly on SIGTERM")
    again = Board(common)
    try:
        check(again.scores("all") == before, "after a restart the board holds the same scores")
        status, _, body = again.request("GET", "/api/replays/%s" % first_id)
        check(status == 200 and body == first, "and the same replays")
        status, _, answer = again.submit("Ann", first)
        check(status == 409, "and still knows the games it has: %s" % status)
    finally:
        again.stop()

    # The rate limit per address.
    limited = Board(rate_limited(common))
    try:
        answers = [limited.submit("Fay", b"junk")[:2] for _ in range(3)]
        check([a[0] for a in answers] == [422, 422, 429] and int(answers[2][1].get("retry-after", "0")) > 0,
              "the third submission in a minute is refused with Retry-After: %s" % [a[0] for a in answers])
        status, _, page = limited.send_file("Fay", replays[0])
        check(status == 429 and "送信が多すぎます" in page and "too many submissions" in page and
              re.search(r"\d+ 秒たってから", page) and re.search(r"send again in \d+ seconds", page),
              "the form counts against the same limit, and its page says so: %s %r" % (status, page[-400:]))
    finally:
        limited.stop()


def run_form_cases(board, replays):
    """The board page's form: the same checks as the API, answered in words."""
    status, headers, page = board.request("GET", "/")
    page = page.decode()
    check(re.search(r'<form method="post" action="/submit" enctype="multipart/form-data">', page) and
          'type="file" name="replay"' in page and 'name="name"' in page,
          "the board page has a form sending a replay file and a name")

    markup = "<i>Gil & 'Q'"
    score = header(replays[0])[1]
    status, headers, page = board.send_file(markup, replays[0])
    check(status == 201 and "全期間の 1 位" in page and "number 1 of all time" in page and
          ("スコア %d" % score) in page, "a replay sent through the form is ranked, in words: %s %r" % (status, page[-500:]))
    check("&lt;i&gt;Gil &amp; &#39;Q&#39;" in page and "<i>" not in page,
          "the answer page shows the name with markup escaped")
    sent_id = re.search(r'href="/play/#replay=(\d+)">観る / watch</a>', page)
    check("default-src 'none'" in headers.get("content-security-policy", ""),
          "the answer page has the page's Content-Security-Policy")
    status, scores = board.scores("all")
    rows = scores["scores"] if status == 200 else []
    check([(r["name"], r["score"]) for r in rows] == [(markup, score)],
          "the form's game is listed with its score: %s" % rows)
    check(sent_id is not None and rows and int(sent_id.group(1)) == rows[0]["id"],
          "the answer page links to the game under /play/")

    damaged = bytearray(replays[1])
    damaged[300] ^= 0x01
    for what, fields, want_status, words in [
        ("a damaged file", [("replay", "x.kolorep", bytes(damaged)), ("name", None, b"Hal")], 422,
         ["ファイルが読めるリプレイではありません", "the file is not a readable replay"]),
        ("the same game again", [("replay", "x.kolorep", replays[0]), ("name", None, b"Hal")], 409,
         ["このゲームはもうボードに載っています", "this game is on the board already"]),
        ("a name with a slash", [("replay", "x.kolorep", replays[1]), ("name", None, b"a/b")], 400,
         ["この名前は使えません", "the name may hold letters"]),
        ("no name", [("replay", "x.kolorep", replays[1])], 400, ["この名前は使えません", "the name is empty"]),
        ("no file chosen", [("replay", "", b""), ("name", None, b"Hal")], 400,
         ["リプレイのファイルが選ばれていません", "no replay file was chosen"]),
        ("a claimed score the game does not reach", [("replay", "x.kolorep", claiming_more(replays[1])),
                                                    ("name", None, b"Hal")], 422,
         ["ゲームがファイルの示すスコアになりません", "claimed %d" % (header(replays[1])[1] + 100)]),
    ]:
        status, _, page = board.form(fields)
        check(status == want_status and all(w in page for w in words) and 'href="/"' in page,
              "%s through the form: %s and the reason in words (got %s %r)" % (what, want_status, status, page[-400:]))
    status, _, page = board.form([("replay", "x.kolorep", b"\0" * ((1 << 20) + 1)), ("name", None, b"Hal")])
    check(status == 413 and "リプレイが大きすぎます" in page and "larger than 1 MiB" in page,
          "a file over 1 MiB through the form: %s %r" % (status, page[-300:]))
    status, scores = board.scores("all")
    check(status == 200 and len(scores["scores"]) == 1, "nothing refused is listed")
    status, _, page = board.form([("replay", "a.kolorep", replays[1]), ("replay", "b.kolorep", b"junk"),
                                  ("name", None, b"Ida")])
    check(status == 201 and ("スコア %d" % header(replays[1])[1]) in page,
          "of two files in one form the first is sent, the second not read into it: %s %r" % (status, page[-300:]))

    status, _, page = board.request("GET", "/")
    page = page.decode()
    first = rows[0]["id"] if rows else None
    check(('href="/play/#replay=%s">観る / watch</a>' % first) in page, "each row links to its game under /play/")
    stamp = time.strftime("%Y-%m-%dT%H:%M", time.gmtime(rows[0]["submitted"])) if rows else "?"
    check(re.search(r'<time datetime="%s:\d\dZ">[^<]* UTC</time>' % stamp, page) is not None,
          "dates are given in UTC, marked as such, in <time>")
    status, headers, script = board.request("GET", "/board.js")
    check(status == 200 and headers.get("content-type", "").startswith("text/javascript") and b"toLocale" in script,
          "the script that shows the dates in local time is served as JavaScript")


# Larger than the board reads whole: sent as it is read.
BIG = bytes(range(256)) * 6000


def make_web_build(folder):
    """A web build's folder, a secret beside it and a link leading out of it."""
    web = os.path.join(folder, "web")
    os.makedirs(os.path.join(web, "icons"))
    files = {"index.html": b"<!DOCTYPE html><title>kolo</title>", "kolo.js": b"var kolo;",
             "kolo.js.gz": b"GZIP COPY", "kolo.wasm": b"\0asm\1\0\0\0", "kolo.wasm.br": b"BROTLI COPY",
             "manifest.webmanifest": b"{}", "icons/icon-192.png": b"\x89PNG", "big.data": BIG}
    for name, data in files.items():
        open(os.path.join(web, name), "wb").write(data)
    open(os.path.join(folder, "secret.txt"), "wb").write(b"SECRET")
    os.symlink(os.path.join(folder, "secret.txt"), os.path.join(web, "link.txt"))
    os.symlink(folder, os.path.join(web, "up"))
    return web


def run_play_cases(board):
    for path, accept, want_type, want_body, want_encoding in [
        ("/play/", None, "text/html; charset=utf-8", b"<!DOCTYPE html><title>kolo</title>", None),
        ("/play/index.html", None, "text/html; charset=utf-8", b"<!DOCTYPE html><title>kolo</title>", None),
        ("/play/kolo.wasm", None, "application/wasm", b"\0asm\1\0\0\0", None),
        ("/play/kolo.wasm", "gzip, deflate, br", "application/wasm", b"BROTLI COPY", "br"),
        ("/play/kolo.wasm", "gzip", "application/wasm", b"\0asm\1\0\0\0", None),
        ("/play/kolo.wasm", "br;q=0, gzip", "application/wasm", b"\0asm\1\0\0\0", None),
        ("/play/kolo.js", "br, gzip", "text/javascript", b"GZIP COPY", "gzip"),
        ("/play/kolo.js", None, "text/javascript", b"var kolo;", None),
        ("/play/manifest.webmanifest", None, "application/manifest+json", b"{}", None),
        ("/play/icons/icon-192.png", None, "image/png", b"\x89PNG", None),
        ("/play/big.data", "br, gzip", "application/octet-stream", BIG, None),
    ]:
        status, headers, body = board.request("GET", path, headers={"Accept-Encoding": accept} if accept else {})
        got = (status, headers.get("content-type"), body, headers.get("content-encoding"))
        got_short = got[:2] + (got[2][:40] + (b"... %d bytes" % len(got[2]) if len(got[2]) > 40 else b""),) + got[3:]
        check(got == (200, want_type, want_body, want_encoding) and
              "accept-encoding" in headers.get("vary", "").lower(),
              "%s (Accept-Encoding %s) is served as %s%s: %s" % (path, accept, want_type,
                                                                 " in " + want_encoding if want_encoding else "", got_short))
    status, headers, _ = board.request("GET", "/play")
    check(status in (301, 302, 308) and headers.get("location", "").endswith("/play/"), "/play goes to /play/")
    escapes = ["/play/../secret.txt", "/play/%2e%2e/secret.txt", "/play/..%2fsecret.txt", "/play/%2E%2E%2Fsecret.txt",
               "/play/icons/..%2F..%2Fsecret.txt", "/play/icons/../../secret.txt", "/play/..%5csecret.txt",
               "/play/link.txt", "/play/up/secret.txt", "/play//etc/passwd",
               "/play/%2fetc%2fpasswd", "/play/icons/%2e%2e/%2e%2e/secret.txt"]
    for path in escapes:
        status, _, body = board.request("GET", path)
        check(status in (400, 403, 404) and b"SECRET" not in body and b"root:" not in body and b"var kolo" not in body,
              "%s is not served: %s" % (path, status))
    for path in ["/play/missing.js", "/play/icons/", "/play/kolo.wasm.gz.br"]:
        status, _, _ = board.request("GET", path)
        check(status == 404, "%s is not found: %s" % (path, status))


def with_added_life(data):
    """One life added in the first update (its record gains the lives flag and a count)."""
    data = bytearray(data)
    flags = data[256]
    at = 257 + (8 if flags & 4 else 0)
    data[256] = flags | 8
    data[at:at] = b"\x01"
    struct.pack_into("<I", data, 32, struct.unpack_from("<I", data, 32)[0] + 1)
    return reseal(data)


def claiming_more(data):
    updates, score, digest = header(data)
    return with_summary(data, updates, score + 100, digest)


def rate_limited(common):
    args = list(common)
    args[args.index("--submissions-per-minute") + 1] = "2"
    return args


def version1(data):
    data = bytearray(data)
    del data[192:256]
    struct.pack_into("<HH", data, 8, 1, 192)
    return reseal(data)


main()
