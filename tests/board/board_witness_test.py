#!/usr/bin/env python3
"""Names that belong to their players and games the board witnessed, against
a real board on 127.0.0.1 with games the game recorded (the soak's roaming
player, about 25 s each, made here with kolo_soak):

1. Names: the first game under a name claims it and its answer carries the
   player key; the same name without the key, with another key, or spelled
   with a look-alike letter is refused (403, in both languages), with the key
   (header or the page's form field) taken; the operator's release-name
   frees it (audited in the board's log) and the next game claims it
   afresh. The key never appears in the board's log or its database.
2. Attempts: a game whose replay carries an attempt's nonce, told over at
   the game's own pace, is witnessed (on PostgreSQL the over told to a second
   board on the database, which takes the game) (in the answer and the JSON); told over
   too late (a game played slowed down) it is refused for timing, too soon
   refused too; a second game on a used attempt, or a game that is not the
   one the over was told of, is refused; a game whose over the board never
   heard of, with a nonce of another board, or without any, is taken and
   shown unwitnessed. Attempts are limited per address.

  board_witness_test.py BOARD KOLO_SOAK [--postgres]"""
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import urllib.parse
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from player.board import Board, check, report  # noqa: E402
from player.postgres import Postgres  # noqa: E402

BOARD, SOAK = sys.argv[1], sys.argv[2]
POSTGRES = "--postgres" in sys.argv[3:]
TAKEN_JA = "この名前は別のプレイヤーのものです"
TAKEN_EN = "This name belongs to another player"
SLOWED_EN = "played slower than the game runs"
KEYS = []  # every player key the board gave


def reseal(data):
    data = bytearray(data)
    data[-4:] = struct.pack("<I", zlib.crc32(bytes(data[:-4])))
    return bytes(data)


def summary(data):
    updates, score, digest = struct.unpack_from("<IqQ", data, 12)
    return updates, score, digest


def witnessed(data, nonce):
    """The replay as the browser writes it with an attempt: version 3, the nonce after the input."""
    out = bytearray(data[:-4])
    struct.pack_into("<H", out, 8, 3)
    out += bytes([len(nonce)]) + nonce.encode() + bytes(4)
    return reseal(out)


def games(folder):
    os.makedirs(folder)
    subprocess.run([SOAK, "--games", "18", "--seed", "1", "--player", "roamer", "--quiet", "--keep-replays", folder],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600, check=True)
    found = []
    for name in sorted(os.listdir(folder), key=lambda n: int(re.sub(r"\D", "", n) or 0)):
        with open(os.path.join(folder, name), "rb") as f:
            found.append(f.read())
    return found


def post_json(board, path, body):
    status, _, data = board.request("POST", path, json.dumps(body).encode() if body is not None else b"",
                                    {"Content-Type": "application/json"})
    try:
        return status, json.loads(data)
    except ValueError:
        return status, {"raw": data}


def submit(board, name, data, key=None):
    headers = {"Content-Type": "application/octet-stream"}
    if key is not None:
        headers["X-Player-Key"] = key
    status, _, body = board.request("POST", "/api/scores?name=" + urllib.parse.quote(name), data, headers)
    try:
        answer = json.loads(body)
    except ValueError:
        return status, {"raw": body}
    if answer.get("player_key"):
        KEYS.append(answer["player_key"])
    return status, answer


def names(board, replays, store, release, keys_seen):
    first = replays.pop(0)
    status, a = submit(board, "Bob", first)
    key = a.get("player_key", "")
    check(status == 201 and re.fullmatch(r"[0-9a-f]{32}", key) is not None,
          "the first game under Bob claims it and its answer carries a 128-bit key: %d %s"
          % (status, {k: v for k, v in a.items() if k != "player_key"}))
    status, a = submit(board, "Bob", replays[0])
    check(status == 403 and a.get("reason") == "name-taken" and a.get("message") == TAKEN_EN and
          a.get("message_ja") == TAKEN_JA, "the same name without the key: 403 with the reason: %d %s" % (status, a))
    status, a = submit(board, "Bob", replays[0], "0" * 32)
    check(status == 403 and a.get("reason") == "name-taken", "another key: 403: %d %s" % (status, a))
    status, a = submit(board, "b0b", replays[0])  # its 0 reads as O
    check(status == 403 and a.get("reason") == "name-taken", "a look-alike spelling: 403: %d %s" % (status, a))
    status, a = submit(board, "Bob", replays[0], key)
    check(status == 201 and "player_key" not in a, "with the key: taken, no new key: %d %s" % (status, a))
    replays.pop(0)
    status, a = submit(board, "b0b", replays[0], key)
    check(status == 201, "the look-alike spelling with the key: taken: %d %s" % (status, a))
    replays.pop(0)
    # The board page's form, with its key field (another device's browser, say).
    status, _, page = board.form([("replay", "g.kolorep", replays[0]), ("name", None, "Bob".encode())])
    check(status == 403 and TAKEN_JA in page and TAKEN_EN in page,
          "the form without the key: 403 with the reason in both languages: %d" % status)
    status, _, page = board.form([("replay", "g.kolorep", replays[0]), ("name", None, "Bob".encode()),
                                  ("key", None, key.encode())])
    check(status == 201, "the form with the key: taken: %d %s" % (status, page[-300:]))
    replays.pop(0)
    # Another name is its own: claimed by its first game, with another key.
    status, _, page = board.form([("replay", "g.kolorep", replays.pop(0)), ("name", None, "Yuki".encode())])
    shown = re.search(r'<code id="player-key" data-name="Yuki">([0-9a-f]{32})</code>', page)
    check(status == 201 and shown, "the form's answer shows the key of a name it claimed: %d" % status)
    keys_seen.append(shown.group(1) if shown else "")
    status, a = submit(board, "Hana", replays.pop(0), key)
    check(status == 201 and a.get("player_key") not in ("", None, key), "another name gets a key of its own: %s" % a)

    # The operator frees the name; the next game claims it afresh.
    code, out = release("Bob")
    check(code == 0, "release-name Bob: exit 0: %d %s" % (code, out))
    code, out = release("Bob")
    check(code == 1 and "not claimed" in out, "release-name of a name not claimed: exit 1: %d %s" % (code, out))
    status, a = submit(board, "Bob", replays.pop(0))
    new_key = a.get("player_key", "")
    check(status == 201 and new_key and new_key != key, "after the release the next game claims Bob: %d %s"
          % (status, {k: v for k, v in a.items() if k != "player_key"}))
    keys_seen += [key, new_key]


def attempts(board, replays, second=None):
    """`second`: another board on the same database, told the live game's over and sent its game."""
    # Per address: a burst, then refused.
    pick = {name: replays.pop(0) for name in ("live", "late", "soon", "other", "unheard", "forged", "plain", "reuse")}
    started = {}
    for name in ("live", "late", "soon", "other", "unheard"):
        status, a = post_json(board, "/api/attempts", None)
        check(status == 201 and re.fullmatch(r"[0-9a-f]{16}", a.get("id", "")) is not None and
              a.get("nonce", "").startswith(a.get("id", "?") + ".") and len(a["nonce"]) <= 64,
              "an attempt begun: an id and a nonce: %d %s" % (status, a))
        started[name] = a
    t0 = time.monotonic()
    status, a = post_json(board, "/api/attempts", None)
    check(status == 429 and a.get("reason") == "rate-limited", "attempts are limited per address: %d %s" % (status, a))

    def over(name, data, at=board):
        return post_json(at, "/api/attempts/%s/over" % started[name]["id"], {"digest": "%016x" % summary(data)[2]})

    status, a = over("soon", pick["soon"])
    check(status == 200, "an over told: %d %s" % (status, a))
    status, a = over("soon", pick["soon"])
    check(status == 409, "an over told twice: 409: %d %s" % (status, a))
    status, a = post_json(board, "/api/attempts/0123456789abcdef/over", {"digest": "0" * 16})
    check(status == 404, "the over of no attempt: 404: %d %s" % (status, a))
    status, a = post_json(board, "/api/attempts/%s/over" % started["other"]["id"], {"digest": "xyz"})
    check(status == 400, "an over without a digest: 400: %d %s" % (status, a))
    over("other", pick["plain"])  # the over of another game than the one sent

    status, a = submit(board, "Soon", witnessed(pick["soon"], started["soon"]["nonce"]))
    check(status == 422 and a.get("reason") == "not-live",
          "a game told over sooner than it lasts: refused: %d %s" % (status, a))
    status, a = submit(board, "Other", witnessed(pick["other"], started["other"]["nonce"]))
    check(status == 422 and a.get("reason") == "attempt-mismatch",
          "a game that is not the one told over: refused: %d %s" % (status, a))

    # Told over at the game's own pace.
    live = pick["live"]
    length = summary(live)[0] / 60.0
    time.sleep(max(0.0, t0 + length - time.monotonic()))
    there = second or board
    status, a = over("live", live, there)
    check(status == 200, "the live game's over told%s: %d %s" % (" to another board" if second else "", status, a))
    status, a = submit(there, "Live", witnessed(live, started["live"]["nonce"]))
    check(status == 201 and a.get("witnessed") is True, "a game played live: witnessed%s: %d %s"
          % (" by the other board" if second else "", status, {k: v for k, v in a.items() if k != "player_key"}))
    live_key = a.get("player_key")
    status, a = submit(board, "Live", witnessed(pick["reuse"], started["live"]["nonce"]), live_key)
    check(status == 409 and a.get("reason") == "attempt-used", "a second game on that attempt: refused: %d %s"
          % (status, a))

    # Unwitnessed but taken: never told over, another board's nonce, no nonce.
    status, a = submit(board, "Unheard", witnessed(pick["unheard"], started["unheard"]["nonce"]))
    check(status == 201 and a.get("witnessed") is False, "a game whose over was never told: taken unwitnessed: %d %s"
          % (status, a))
    forged = started["late"]["nonce"][:-1] + ("0" if started["late"]["nonce"][-1] != "0" else "1")
    status, a = submit(board, "Forged", witnessed(pick["forged"], forged))
    check(status == 201 and a.get("witnessed") is False, "a nonce not signed by the board: unwitnessed: %d %s"
          % (status, a))
    status, a = submit(board, "Plain", pick["plain"])
    check(status == 201 and a.get("witnessed") is False, "a version 2 file: taken unwitnessed: %d %s" % (status, a))

    # Played at half speed: told over at twice the game's length.
    late = pick["late"]
    slow = 2 * summary(late)[0] / 60.0
    time.sleep(max(0.0, t0 + slow - time.monotonic()))
    over("late", late)
    status, a = submit(board, "Late", witnessed(late, started["late"]["nonce"]))
    check(status == 422 and a.get("reason") == "slowed" and SLOWED_EN in a.get("message", ""),
          "a game played at half speed: refused for timing: %d %s" % (status, a))

    status, listed = board.scores()
    marks = {s["name"]: s.get("witnessed") for s in listed["scores"]} if status == 200 else {}
    check(marks.get("Live") is True and marks.get("Unheard") is False and marks.get("Plain") is False,
          "the JSON marks the witnessed game and only it: %s" % marks)
    yuki = [s for s in listed["scores"] if s["name"] == "Yuki"] if status == 200 else []
    check(len(yuki) == 1 and yuki[0]["platform"] == "linux-x86_64" and yuki[0]["witnessed"] is False,
          "a Linux game uploaded through the board's page: unwitnessed: %s" % yuki)
    status, only = board.scores("all&witnessed=1")
    check(status == 200 and [s["name"] for s in only["scores"]] == ["Live"],
          "witnessed games only, in the JSON: %s" % (only if status != 200 else [s["name"] for s in only["scores"]]))
    status, _, page = board.request("GET", "/")
    page = page.decode()
    row = re.search(r"<tr><td class=\"n\">\d+</td><td>Live(.*?)</td>", page)
    plain = re.search(r"<tr><td class=\"n\">\d+</td><td>Plain(.*?)</td>", page)
    check(row and 'class="w"' in row.group(1) and "title=" in row.group(1) and plain and 'class="w"' not in plain.group(1),
          "the page marks the witnessed game beside its name, with its meaning: %s / %s"
          % (row and row.group(1), plain and plain.group(1)))
    status, _, page = board.request("GET", "/?witnessed=1")
    page = page.decode()
    check(status == 200 and "<td>Live" in page and "<td>Plain" not in page and "<td>Unheard" not in page,
          "the page's witnessed games only: %d" % status)


def found_by_name(board):
    status, _, page = board.request("GET", "/?player=" + urllib.parse.quote("Bob"))
    page = page.decode()
    names = set(re.findall(r"<tr><td class=\"n\">\d+</td><td>([^<]*)", page))
    check(status == 200 and names == {"Bob"}, "a player's own games found by name on the page: %s" % names)
    status, mine = board.scores("all&player=Bob")
    check(status == 200 and len(mine["scores"]) >= 3 and {s["name"] for s in mine["scores"]} == {"Bob"},
          "and in the JSON: %s" % (mine if status != 200 else [s["name"] for s in mine["scores"]]))


def main():
    scratch = tempfile.mkdtemp(prefix="kolo-witness-")
    pg = Postgres() if POSTGRES else None
    board = None
    board_logs = []
    try:
        replays = games(os.path.join(scratch, "games"))
        store = ["--database", pg.uri] if pg else ["--data", os.path.join(scratch, "data")]

        def release(name):
            r = subprocess.run([BOARD, "release-name", name] + store, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, timeout=120)
            return r.returncode, r.stdout.decode(errors="replace")

        board = Board(BOARD, store + ["--verifiers", "2", "--submissions-per-minute", "600",
                                      "--attempts-per-minute", "5"])
        keys = []
        names(board, replays, store, release, keys)
        if pg:
            second = Board(BOARD, store + ["--verifiers", "1", "--submissions-per-minute", "600"])
            try:
                attempts(board, replays, second)
            finally:
                second.stop()
                second.log.seek(0)
                board_logs.append(second.log.read())
        else:
            attempts(board, replays)
        found_by_name(board)
        board.stop()
        board.log.seek(0)
        log = board.log.read() + b"".join(board_logs)
        keys += KEYS
        check(len(keys) > 5 and all(k and k.encode() not in log for k in keys), "no player key in the board's log")
        if not pg:
            kept = b""
            for f in os.listdir(os.path.join(scratch, "data")):
                with open(os.path.join(scratch, "data", f), "rb") as g:
                    kept += g.read()
            check(all(k.encode() not in kept and bytes.fromhex(k) not in kept for k in keys),
                  "no player key in the board's database, as text or as bytes")
        else:
            dump = subprocess.run(pg.user + ["/usr/lib/postgresql/15/bin/pg_dump", "-d", pg.uri],
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120).stdout
            check(b"board_name_claim" in dump and all(k.encode() not in dump for k in keys),
                  "no player key in the database's dump")
    finally:
        if board:
            board.stop()
        if pg:
            pg.remove()
        shutil.rmtree(scratch, ignore_errors=True)
    report()


if __name__ == "__main__":
    main()
