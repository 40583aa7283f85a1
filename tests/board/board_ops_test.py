#!/usr/bin/env python3
"""A board run as an operator runs it: two boards serving one store while the
moderation commands change it. A hidden game, and the games of a banned name
and its look-alikes, leave the page, the JSON and the replay route of both
boards within 1 s, and come back when shown again; a bad id or name changes
nothing and exits non-zero; the audit lists each change. The store starts as
boards of the first schema left it, and its game is kept and can be banned.
On SQLite, a backup
taken during a burst of submissions passes its integrity check, holds every
game answered 201 before it began, and a board started on it after a restore
serves them; on PostgreSQL the same of pg_dump and pg_restore, as the README
gives them.

  board_ops_test.py BOARD REPLAY_DIR [--postgres]"""
import calendar
import glob
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from player.board import Board, check, report  # noqa: E402
from player.postgres import PG_BIN, Postgres  # noqa: E402

BOARD, REPLAYS = sys.argv[1], sys.argv[2]
POSTGRES = "--postgres" in sys.argv[3:]
# How soon every board follows a command (from the command's end to the start
# of the request that shows the change).
FOLLOW_SECONDS = 1.0
COMMAND_SECONDS = 120
BURST = 12
PG_BIN_PSQL = os.path.join(PG_BIN, "psql")

files = [open(p, "rb").read() for p in sorted(glob.glob(os.path.join(REPLAYS, "*.kolorep")))]
if len(files) < 5 + BURST:
    raise SystemExit("%d replays in %s; this test needs %d" % (len(files), REPLAYS, 5 + BURST))


def run(store, *args):
    """A command on the store: its exit code, standard output and error."""
    r = subprocess.run([BOARD] + list(args) + store, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       timeout=COMMAND_SECONDS)
    return r.returncode, r.stdout.decode(), r.stderr.decode()


def table(text):
    """A command's tab-separated listing as dicts by its header."""
    lines = text.rstrip("\n").split("\n")
    head = lines[0].split("\t")
    return [dict(zip(head, line.split("\t"))) for line in lines[1:] if line]


def seen(board, game_id):
    """Where game `game_id` shows on a board: page, JSON, replay route."""
    _, _, page = board.request("GET", "/")
    _, scores = board.scores()
    status, _, _ = board.request("GET", "/api/replays/%d" % game_id)
    return {"page": ('href="/api/replays/%d"' % game_id) in page.decode("utf-8", "replace"),
            "json": game_id in [s["id"] for s in scores["scores"]],
            "replay": status == 200}


def follows(boards, game_ids, shown, what):
    """Every board shows (or hides) every game everywhere within FOLLOW_SECONDS."""
    deadline = time.time() + FOLLOW_SECONDS
    while True:
        started = time.time()
        views = [(b.port, g, seen(b, g)) for b in boards for g in game_ids]
        wrong = [(port, g, v) for port, g, v in views if any(x != shown for x in v.values())]
        if not wrong:
            check(True, "%s: every board follows within %.1f s" % (what, FOLLOW_SECONDS))
            return
        if started > deadline:
            check(False, "%s: after %.1f s still %s (port, game, where it is seen)" % (what, FOLLOW_SECONDS, wrong))
            return
        time.sleep(0.05)


# The store as boards of the first schema left it, with a game of theirs.
FIRST_SCHEMA = {
    "sqlite": "CREATE TABLE board_score (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL,"
              " score INTEGER NOT NULL, updates INTEGER NOT NULL, platform TEXT NOT NULL, build TEXT NOT NULL,"
              " submitted_at INTEGER NOT NULL, game BLOB NOT NULL UNIQUE, replay BLOB NOT NULL);",
    "postgres": "CREATE TABLE board_score (id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY, name TEXT NOT NULL,"
                " score BIGINT NOT NULL, updates BIGINT NOT NULL, platform TEXT NOT NULL, build TEXT NOT NULL,"
                " submitted_at BIGINT NOT NULL, game BYTEA NOT NULL UNIQUE, replay BYTEA NOT NULL);",
}
OLD_GAME = ("INSERT INTO board_score (name, score, updates, platform, build, submitted_at, game, replay)"
            " VALUES ('Old Timer', 777, 600, 'windows-x86', '1.0.0', 1700000000, %s, %s);")


def first_schema(pg, folder):
    if pg:
        pg.run([PG_BIN_PSQL, "-v", "ON_ERROR_STOP=1", pg.uri, "-c",
                FIRST_SCHEMA["postgres"] + OLD_GAME % ("'\\x01'::bytea", "'\\x02'::bytea")])
    else:
        with sqlite3.connect(os.path.join(folder, "board.db")) as db:
            db.executescript("PRAGMA journal_mode=WAL;" + FIRST_SCHEMA["sqlite"] + OLD_GAME % ("x'01'", "x'02'"))


def main():
    pg = Postgres() if POSTGRES else None
    folder = tempfile.mkdtemp(prefix="kolo-board-ops-")
    store = ["--database", pg.uri] if pg else ["--data", folder]
    serving = store + ["--verifiers", "2", "--queue", "32", "--submissions-per-minute", "600"]
    boards = []
    try:
        # Boards of today started on it: the store upgraded, its game kept.
        first_schema(pg, folder)
        boards = [Board(BOARD, serving), Board(BOARD, serving)]
        moderation(store, boards)
        if pg:
            code, _, err = run([], "backup", "--database", pg.uri, os.path.join(folder, "copy.db"))
            check(code == 2 and "usage" in err, "backup is for SQLite: on PostgreSQL a usage error (%d)" % code)
            dump_during_burst(pg, boards)
        else:
            backup_during_burst(store, boards, folder)
    finally:
        for b in boards:
            b.stop()
        if pg:
            pg.remove()
        shutil.rmtree(folder, ignore_errors=True)
    report()


def moderation(store, boards):
    a, b = boards
    names = ["Ann", "Bob", "B0b", "Cat"]
    ids = {}
    for i, name in enumerate(names):
        status, _, answer = boards[i % 2].submit(name, files[i])
        check(status == 201, "%s's game accepted (%d %s)" % (name, status, answer))
        ids[name] = answer.get("id")
    follows(boards, list(ids.values()), True, "four games sent to two boards")

    code, out, err = run(store, "games", "--recent", "10")
    games = table(out)
    old = games[-1:]
    check(old and old[0]["name"] == "Old Timer" and old[0]["address"] == "-" and old[0]["shown"] == "shown",
          "the game from before the upgrade listed last, with no sender kept: %r" % old)
    games = games[:-1]
    check(code == 0 and [g["id"] for g in games] == [str(ids[n]) for n in reversed(names)],
          "games lists the four, newest first (%d %r %r)" % (code, [g.get("id") for g in games], err))
    check([g["name"] for g in games] == list(reversed(names)) and all(g["shown"] == "shown" for g in games),
          "each with its name, shown: %r" % [(g.get("name"), g.get("shown")) for g in games])
    hashes = set(g.get("address") for g in games)
    check(len(hashes) == 1 and re.fullmatch(r"[0-9a-f]{16}", hashes.pop() or "") is not None and "127.0.0.1" not in out,
          "one sender, one address hash, and no address in the clear: %r" % [g.get("address") for g in games])
    check(all(g.get("platform") == "linux-x86_64" and re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", g["submitted"])
              for g in games), "with platform and time: %r" % games[:1])
    code, out, _ = run(store, "games", "--recent", "2")
    check(code == 0 and len(table(out)) == 2, "--recent 2 lists two (%d)" % len(table(out)))

    # Nothing changes for a bad id or name, or with nothing to do.
    before = [run(store, "games")[1], run(store, "audit")[1]]
    for args, code_wanted, said in [(("hide", "999999"), 1, "no game 999999"),
                                    (("unhide", "999999"), 1, "no game 999999"),
                                    (("hide", "12abc"), 1, "not a game's id"),
                                    (("hide", "-3"), 1, "not a game's id"),
                                    (("hide",), 2, "usage"),
                                    (("hide", "1", "2"), 2, "usage"),
                                    (("unban-name", "Nobody"), 1, "is not banned"),
                                    (("ban-name", " "), 1, "not a name"),
                                    (("ban-name", "a\u200bb"), 1, "not a name"),
                                    (("unhide", str(ids["Ann"])), 0, "is not hidden"),
                                    (("games", "--recent", "0"), 2, "usage")]:
        code, out, err = run(store, *args)
        check(code == code_wanted and said in out + err,
              "%s: exit %d, says %r (%d %r)" % (" ".join(args), code_wanted, said, code, (out + err).strip()))
    check([run(store, "games")[1], run(store, "audit")[1]] == before, "and the games and the audit are as they were")

    code, out, _ = run(store, "hide", str(ids["Ann"]))
    check(code == 0 and "hidden" in out, "hide %d: %r" % (ids["Ann"], out))
    follows(boards, [ids["Ann"]], False, "Ann's game hidden")
    follows(boards, [ids["Bob"], ids["Cat"]], True, "the others kept")
    code, out, _ = run(store, "hide", str(ids["Ann"]))
    check(code == 0 and "already" in out, "hide again: nothing to do (%d %r)" % (code, out))
    status, _, answer = a.submit("Ann", files[0])
    check(status == 409, "a hidden game sent again is still a duplicate (%d)" % status)
    code, out, _ = run(store, "unhide", str(ids["Ann"]))
    check(code == 0 and "shown again" in out, "unhide: %r" % out)
    follows(boards, [ids["Ann"]], True, "Ann's game shown again")
    _, _, replay = b.request("GET", "/api/replays/%d" % ids["Ann"])
    check(replay == files[0], "and its replay is the file as it was sent")

    code, out, _ = run(store, "ban-name", "bob")
    check(code == 0 and "2 games hidden" in out, "ban-name bob hides Bob's and B0b's games: %r" % out)
    follows(boards, [ids["Bob"], ids["B0b"]], False, "the games of a banned name and its look-alike")
    follows(boards, [ids["Ann"], ids["Cat"]], True, "the other names kept")
    shown = {g["name"]: g["shown"] for g in table(run(store, "games")[1])}
    check(shown == {"Ann": "shown", "Bob": "banned", "B0b": "banned", "Cat": "shown", "Old Timer": "shown"},
          "games says which: %r" % shown)
    for name in ["BOB", "b0B", "\u0412ob"]:  # the last with a Cyrillic В
        status, _, answer = boards[len(name) % 2].submit(name, files[4])
        check(status == 400 and answer.get("reason") == "bad-name",
              "a game under %r refused while bob is banned (%d %s)" % (name, status, answer))
    code, out, _ = run(store, "ban-name", "BoB")
    check(code == 0 and "already" in out and '"bob"' in out, "ban-name BoB: banned already as bob (%r)" % out)
    code, out, _ = run(store, "unban-name", "B0B")
    check(code == 0 and "2 games shown again" in out, "unban-name B0B lifts the ban of bob: %r" % out)
    follows(boards, [ids["Bob"], ids["B0b"]], True, "the games the ban hid")
    status, _, answer = b.submit("BOB", files[4])
    check(status == 201, "a game under BOB taken again (%d %s)" % (status, answer))

    code, out, _ = run(store, "audit")
    entries = table(out)
    got = [(e.get("action"), e.get("target")) for e in entries]
    want = [("hide", str(ids["Ann"])), ("unhide", str(ids["Ann"])), ("ban-name", "bob"), ("unban-name", "B0B")]
    check(code == 0 and got == want, "the audit lists each change, and only those: %r" % got)
    check(all(e["command"].startswith("kolo-board %s %s (user " % w) for e, w in zip(entries, want)),
          "each with the command that made it: %r" % [e.get("command") for e in entries])
    check(all(abs(calendar.timegm(time.strptime(e["when"], "%Y-%m-%dT%H:%M:%SZ")) - time.time()) < 600
              for e in entries), "and when: %r" % [e.get("when") for e in entries])
    code, out, _ = run(store, "audit", "--last", "1")
    check([e.get("action") for e in table(out)] == ["unban-name"], "audit --last 1: the last change")

    # The upgrade gave the old game its name's key: a ban reaches it.
    old_id = int(old[0]["id"]) if old else 0
    follows(boards, [old_id], True, "the game from before the upgrade")
    code, out, _ = run(store, "ban-name", "old timer")
    check(code == 0 and "1 game hidden" in out, "ban-name old timer: %r" % out)
    follows(boards, [old_id], False, "the old game under a banned name")
    code, out, _ = run(store, "unban-name", "Old Timer")
    check(code == 0 and "1 game shown again" in out, "unban-name Old Timer: %r" % out)


def burst_with_backup(boards, backup):
    """Games sent as fast as two boards take them, `backup` run once a few
    are in and others are still on their way: the ids answered 201 before it
    began, and what it said."""
    answered = []  # (id, the time its 201 came)
    lock = threading.Lock()
    burst = files[5:5 + BURST]

    def send(i):
        status, _, answer = boards[i % 2].submit("Burst%d" % i, burst[i])
        with lock:
            if status == 201:
                answered.append((answer["id"], time.time()))
            else:
                answered.append((None, time.time(), status, answer))

    threads = [threading.Thread(target=send, args=(i,)) for i in range(BURST)]
    for t in threads:
        t.start()
    deadline = time.time() + 120
    while len(answered) < BURST // 3 and time.time() < deadline:
        time.sleep(0.01)
    began = time.time()
    said = backup()
    ended = time.time()
    for t in threads:
        t.join(timeout=300)
    refused = [a for a in answered if a[0] is None]
    check(not refused and len(answered) == BURST, "the burst's %d games all accepted: %r" % (BURST, refused))
    before = set(a[0] for a in answered if a[0] is not None and a[1] < began)
    during = [a for a in answered if a[0] is not None and began <= a[1] <= ended]
    check(len(before) >= BURST // 3, "%d games answered 201 before the backup began, %d while it ran"
          % (len(before), len(during)))
    return before, said


def restored_board(boards, store, kept, before):
    """A board on the restored store lists what the backup kept."""
    restored = Board(BOARD, store)
    boards.append(restored)
    _, scores = restored.scores()
    listed = set(s["id"] for s in scores["scores"])
    check(kept <= listed, "a board started on the restored copy lists its games (missing %r)" % sorted(kept - listed))
    status, _, _ = restored.request("GET", "/api/replays/%d" % max(before))
    check(status == 200, "and serves their replays (%d)" % status)


def stop_all(boards):
    for board in boards:
        board.stop()
    boards.clear()


def backup_during_burst(store, boards, folder):
    copy = os.path.join(folder, "copy.db")
    before, (code, out, err) = burst_with_backup(boards, lambda: run(["--data", folder], "backup", copy))
    check(code == 0 and "integrity ok" in out, "backup during the burst: %r %r" % (out, err))
    check(oct(os.stat(copy).st_mode & 0o777) == "0o600", "the copy is the owner's alone")
    with sqlite3.connect("file:%s?mode=ro" % copy, uri=True) as db:
        integrity = db.execute("PRAGMA integrity_check").fetchall()
        kept = set(r[0] for r in db.execute("SELECT id FROM board_score"))
        version = db.execute("SELECT value FROM board_meta WHERE key = 'schema'").fetchone()
    check(integrity == [("ok",)], "the copy passes integrity_check when read again: %r" % integrity)
    check(before <= kept, "it holds every game answered 201 before it began (missing %r)" % sorted(before - kept))
    check(version == ("2",), "with the schema's version: %r" % (version,))
    check(not os.path.exists(copy + "-wal") and glob.glob(copy + "*") == [copy], "and nothing beside it: %r"
          % glob.glob(copy + "*"))

    # Restore: stop, copy, start.
    stop_all(boards)
    for leftover in glob.glob(os.path.join(folder, "board.db*")):
        os.remove(leftover)
    shutil.copyfile(copy, os.path.join(folder, "board.db"))
    restored_board(boards, store, kept, before)


def dump_during_burst(pg, boards):
    """The README's pg_dump while the boards run, pg_restore into a new database."""
    dump = os.path.join(pg.dir, "board.dump")
    bin_dir = os.path.dirname(PG_BIN_PSQL)

    def pg_dump():
        pg.run([os.path.join(bin_dir, "pg_dump"), "--format=custom", "--file=" + dump, pg.uri])
        return True

    before, _ = burst_with_backup(boards, pg_dump)
    stop_all(boards)
    pg.run([PG_BIN_PSQL, pg.uri, "-c", "CREATE DATABASE restored"])
    restored = pg.uri.replace("postgresql:///postgres?", "postgresql:///restored?")
    pg.run([os.path.join(bin_dir, "pg_restore"), "--no-owner", "--dbname=" + restored, dump])
    out = subprocess.run(pg.user + [PG_BIN_PSQL, "-At", restored, "-c", "SELECT id FROM board_score"],
                         stdout=subprocess.PIPE, timeout=COMMAND_SECONDS).stdout.decode()
    kept = set(int(line) for line in out.split())
    check(before <= kept, "pg_dump during the burst holds every game answered 201 before it began (missing %r)"
          % sorted(before - kept))
    restored_board(boards, ["--database", restored], kept, before)


main()
