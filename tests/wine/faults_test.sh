#!/bin/bash
# kolo under Wine when things go wrong around its score database: another
# program locking data.db while kolo starts, kolo killed while it runs, a
# directory where data.db should be, and a second instance started while the
# first runs. Nothing stored may be lost, every failure is logged, and kolo
# always ends with exit code 0 or runs on undisturbed.
source "$(dirname "$0")/../../tools/player/wine.sh"

exe=$KOLO_WIN64/kolo.exe
[ -f "$exe" ] || fail "$exe is missing: build the win64 preset"
command -v sqlite3 >/dev/null || fail "the sqlite3 command-line tool is missing"
home=$(wine_appdata)/quillmoth/tumblox
db=$home/data.db
notice='tumbloxからのおしらせ'
schema="CREATE TABLE record_t (id INTEGER PRIMARY KEY ASC AUTOINCREMENT,  score INTEGER,  insert_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP)"

# Later tests share the prefix: leave them a fresh folder, and no kolo running.
cleanup() {
  local p
  for p in $(jobs -p); do wine_kill "$p"; done  # only what this script started and has not reaped
  rm -rf "$home"
}
trap cleanup EXIT

log_text() { find "$home/logs" -type f -name '*INFO*' -exec cat {} + | iconv -f CP932 -t UTF-8; }
log_count() { find "$home/logs" -type f -name '*.log.INFO.*' 2>/dev/null | wc -l; }
rows() { sqlite3 "$db" "SELECT id, score, insert_at FROM record_t ORDER BY id"; }
expect_intact() {  # expect_intact ROWS LABEL
  [ "$(sqlite3 "$db" "PRAGMA integrity_check")" = ok ] || fail "data.db fails its integrity check ($2)"
  [ "$(rows)" = "$1" ] || fail "stored games changed ($2): $(rows)"
}

fresh_database() {
  rm -rf "$home"
  mkdir -p "$home"
  sqlite3 "$db" "$schema; INSERT INTO record_t (score) VALUES (120), (340), (560);"
}

# --- Another program holds data.db locked while kolo opens it. ---------------
# hold_lock: the sqlite3 tool takes an exclusive lock (nobody may even read)
# and keeps it until release_lock.
hold_lock() {
  coproc HOLDER { sqlite3 "$db"; }
  echo "BEGIN EXCLUSIVE; SELECT count(*) FROM record_t; SELECT 'held';" >&"${HOLDER[1]}"
  local line
  while read -r -t 10 line <&"${HOLDER[0]}"; do [ "$line" = held ] && return 0; done
  fail "the sqlite3 tool did not take the lock"
}
release_lock() {
  local pid=$HOLDER_PID
  echo "COMMIT;" >&"${HOLDER[1]}"
  eval "exec ${HOLDER[1]}>&-"  # end of input: the tool quits
  wait "$pid"
}

# A lock held for a moment: kolo waits for it and starts normally.
fresh_database
before=$(rows)
hold_lock
wine_start "$exe"
# Once kolo holds data.db open it is inside its wait for the lock (up to 5 s).
opened() { ls -l "/proc/$WINE_PID/fd" 2>/dev/null | grep -q '/data\.db$'; }
wait_until 30 opened || fail "kolo did not open data.db"
sleep 1
xdotool search --onlyvisible --name "^$KOLO_TITLE\$" >/dev/null && fail "kolo showed its window while data.db was locked"
release_lock
wid=$(wine_find_window "$KOLO_TITLE" 30) || fail "kolo did not start once the lock was released"
wine_close "$wid" "$WINE_PID" "kolo (lock released)"
[ "$WINE_EXIT" = 0 ] || fail "exit code $WINE_EXIT after waiting for the lock"
if log_text | grep -q '^E'; then fail "errors logged after waiting for the lock: $(log_text | grep '^E')"; fi
expect_intact "$before" "lock released"

# A lock that is never released in time: start-up gives up with its lines.
rm -rf "$home/logs"
hold_lock
wine_start "$exe"
wine_wait_exit "$WINE_PID" 60 || fail "kolo kept waiting for a locked data.db"
release_lock
[ "$WINE_EXIT" = 0 ] || fail "exit code $WINE_EXIT on a locked data.db"
log=$(log_text)
for line in "database is locked" "Createクエリのprepareに失敗しました" "テーブルの生成に失敗しました" \
    "アプリケーションの初期化に失敗しました"; do
  grep -qF "$line" <<<"$log" || fail "'$line' not logged for a locked data.db"
done
expect_intact "$before" "lock kept"

# --- kolo killed while it runs. ------------------------------------------------
# At once (still starting, perhaps inside its database work) and after its
# window came up; each time the next start must work (no stale single-instance
# lock) and the stored games stay as they were.
for delay in 0 0.3 2; do
  wine_start "$exe"
  if [ "$delay" != 0 ]; then
    wine_find_window "$KOLO_TITLE" 30 >/dev/null || fail "no kolo window before the kill ($delay s)"
    sleep "$delay"
  fi
  kill -KILL "$WINE_PID"
  wait "$WINE_PID" 2>/dev/null
  expect_intact "$before" "killed after $delay s"
done
kolo_run_and_close "start after the kills"
trap cleanup EXIT  # kolo_run_and_close used the trap for itself
expect_intact "$before" "start after the kills"

# --- A second instance while the first runs. ----------------------------------
rm -rf "$home/logs"
wine_start "$exe"
first=$WINE_PID
wid=$(wine_find_window "$KOLO_TITLE" 30) || fail "no kolo window for the first instance"
sum=$(md5sum <"$db")
logs=$(log_count)
wine_start "$exe"
second=$WINE_PID
box=$(wine_find_window "$notice" 20) || fail "the second instance showed no notice"
wine_key "$box" Tab Return  # No: the second notice follows
box=$(wine_next_window "$notice" "$box" 20) || fail "answering No showed no second notice"
wine_key "$box" Return
wine_wait_exit "$second" 15 || fail "the second instance did not end"
[ "$WINE_EXIT" = 0 ] || fail "second instance exit code $WINE_EXIT"
[ "$(md5sum <"$db")" = "$sum" ] || fail "the second instance changed data.db"
[ "$(log_count)" = "$logs" ] || fail "the second instance wrote a log"
# The first still answers its keys: full screen and back.
eval "$(xdotool getwindowgeometry --shell "$wid")"
windowed="$X,$Y,512,384"
read -r sw sh < <(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1], d[2] }')
wine_key "$wid" f
wait_geometry "$wid" "0,0,$sw,$sh" 10 || fail "the first instance no longer answers F"
wine_key "$wid" f
wait_geometry "$wid" "$windowed" 10 || fail "the first instance did not come back from full screen"
wine_close "$wid" "$first" "the first instance"
[ "$WINE_EXIT" = 0 ] || fail "first instance exit code $WINE_EXIT"
if log_text | grep -q '^E'; then fail "errors logged by the first instance: $(log_text | grep '^E')"; fi
expect_intact "$before" "second instance"

# --- A directory where data.db should be. --------------------------------------
rm -rf "$home"
mkdir -p "$db"
wine_start "$exe"
wine_wait_exit "$WINE_PID" 30 || fail "kolo kept running with a directory for data.db"
[ "$WINE_EXIT" = 0 ] || fail "exit code $WINE_EXIT with a directory for data.db"
[ -d "$db" ] && [ -z "$(ls -A "$db")" ] || fail "the directory data.db was changed"
log=$(log_text)
for line in "unable to open database file" "DBファイルのオープンに失敗しました" \
    "アプリケーションの初期化に失敗しました"; do
  grep -qF "$line" <<<"$log" || fail "'$line' not logged for a directory data.db"
done
xdotool search --onlyvisible --name "^$KOLO_TITLE\$" >/dev/null && fail "a window was shown"

echo "faults: waited for a short lock and gave up on a long one; kills lost nothing; second instance left the first and data.db alone; a directory data.db refused"
