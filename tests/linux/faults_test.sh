#!/bin/bash
# The native kolo when things around it go wrong: a second copy started while
# the first runs, a data.db it cannot use (not a database, a directory,
# read-only), SIGTERM, no audio device, no display, a data folder it cannot
# create.
# Nothing stored may change; each case is logged; data.db problems end the
# program with 0 as on Windows, a missing display or data folder with 1 and a
# line on standard error, and without audio the game runs silent.
source "$(dirname "$0")/../../tools/player/linux.sh"

exe=$KOLO_BIN/kolo
[ -x "$exe" ] || fail "$exe is missing: build the linux preset"
db=$KOLO_HOME/data.db
schema="CREATE TABLE record_t (id INTEGER PRIMARY KEY ASC AUTOINCREMENT,  score INTEGER,  insert_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP)"
cleanup() {
  local p
  for p in $(jobs -p); do linux_kill "$p"; done
  rm -rf "$KOLO_HOME"
}
trap cleanup EXIT

rows() { sqlite3 "$db" "SELECT id, score, insert_at FROM record_t ORDER BY id"; }
fresh_database() {
  rm -rf "$KOLO_HOME"
  mkdir -p "$KOLO_HOME"
  sqlite3 "$db" "$schema; INSERT INTO record_t (score) VALUES (120), (340), (560);"
}
# expect_logged LABEL LINE...: every line is in the log.
expect_logged() {
  local label=$1 log line; shift
  log=$(log_text)
  for line in "$@"; do
    grep -qF "$line" <<<"$log" || fail "'$line' not logged ($label); the log: $(tail -n 5 <<<"$log" | tr '\n' '|')"
  done
}
# run_to_end LABEL [env VAR=VALUE...]: kolo must end by itself within 30 s.
run_to_end() {
  local label=$1; shift
  linux_start "$@" "$exe"
  linux_wait_exit "$LINUX_PID" 30 || fail "kolo kept running ($label)"
}
no_window() { ! linux_find_window "$KOLO_TITLE" 0 >/dev/null; }

# --- A second copy while the first runs. -------------------------------------
fresh_database
before=$(rows)
linux_start "$exe"
first=$LINUX_PID
wid=$(linux_find_window "$KOLO_TITLE" 30) || fail "no kolo window for the first copy"
sum=$(md5sum <"$db")
logs=$(log_count)
linux_start "$exe"
second=$LINUX_PID
box=$(linux_find_window "$NOTICE" 20) || fail "the second copy showed no notice: $(cat "$KOLO_LINUX_RUN/last.out")"
sleep 0.5
linux_answer "$box" no  # the second notice follows
linux_wait_gone "$box" 10 || fail "the first notice did not close on No"
box=$(linux_find_window "$NOTICE" 20) || fail "answering No showed no second notice"
sleep 0.5
linux_answer "$box" ok
linux_wait_exit "$second" 15 || fail "the second copy did not end"
[ "$LINUX_EXIT" = 0 ] || fail "second copy exit code $LINUX_EXIT"
[ "$(md5sum <"$db")" = "$sum" ] || fail "the second copy changed data.db"
[ "$(log_count)" = "$logs" ] || fail "the second copy wrote a log"
# The first still answers its keys: desktop full screen and back.
eval "$(xdotool getwindowgeometry --shell "$wid")"
windowed="$X,$Y,512,384"
read -r sw sh < <(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1], d[2] }')
linux_key "$wid" f
wait_geometry "$wid" "0,0,$sw,$sh" 10 || fail "the first copy no longer answers F ($X,$Y,$WIDTH,$HEIGHT)"
linux_key "$wid" alt+Return
wait_geometry "$wid" "$windowed" 10 || fail "Alt+Enter did not bring the window back ($X,$Y,$WIDTH,$HEIGHT)"
linux_key "$wid" alt+F4
linux_wait_exit "$first" 20 || fail "the first copy did not exit after Alt+F4"
[ "$LINUX_EXIT" = 0 ] || fail "first copy exit code $LINUX_EXIT"
if log_text | grep -q '^E'; then fail "errors logged by the first copy: $(log_text | grep '^E')"; fi
[ "$(rows)" = "$before" ] || fail "stored games changed (second copy)"

# --- data.db that cannot be used. --------------------------------------------
# Not a database: the file is left as it was.
rm -rf "$KOLO_HOME"
mkdir -p "$KOLO_HOME"
printf 'my notes\nnot a database\n' >"$db"
sum=$(md5sum <"$db")
run_to_end "not a database"
[ "$LINUX_EXIT" = 0 ] || fail "exit code $LINUX_EXIT for a data.db that is not a database"
[ "$(md5sum <"$db")" = "$sum" ] || fail "the file that is not a database was changed"
expect_logged "not a database" "file is not a database" "Createクエリのprepareに失敗しました" \
  "テーブルの生成に失敗しました" "アプリケーションの初期化に失敗しました"
no_window || fail "a window was shown for a data.db that is not a database"

# A directory where data.db should be.
rm -rf "$KOLO_HOME"
mkdir -p "$db"
run_to_end "a directory"
[ "$LINUX_EXIT" = 0 ] || fail "exit code $LINUX_EXIT with a directory for data.db"
[ -d "$db" ] && [ -z "$(ls -A "$db")" ] || fail "the directory data.db was changed"
expect_logged "a directory" "unable to open database file" "DBファイルのオープンに失敗しました" \
  "アプリケーションの初期化に失敗しました"

# Read-only (root writes anyway, so these run as nobody, who owns the folder).
# Empty: the table cannot be made and start-up fails. With stored games: the
# game starts and shows them; nothing is written.
rm -rf "$KOLO_HOME"
mkdir -p "$KOLO_HOME"
: >"$db"
chmod 0444 "$db"
chown -R nobody "$KOLO_DATA"
run_to_end "read-only, empty" setpriv --reuid=nobody --regid=nogroup --clear-groups
[ "$LINUX_EXIT" = 0 ] || fail "exit code $LINUX_EXIT for an empty read-only data.db"
[ ! -s "$db" ] || fail "the empty read-only data.db was written"
expect_logged "read-only, empty" "attempt to write a readonly database" "Createクエリの実行に失敗しました" \
  "テーブルの生成に失敗しました" "アプリケーションの初期化に失敗しました"

fresh_database
before=$(rows)
chmod 0444 "$db"
chown -R nobody "$KOLO_DATA"
sum=$(md5sum <"$db")
linux_start setpriv --reuid=nobody --regid=nogroup --clear-groups "$exe"
wid=$(linux_find_window "$KOLO_TITLE" 30) || fail "kolo did not start over a read-only data.db with games"
sleep 1
linux_key "$wid" alt+F4
linux_wait_exit "$LINUX_PID" 20 || fail "kolo did not exit (read-only with games)"
[ "$LINUX_EXIT" = 0 ] || fail "exit code $LINUX_EXIT (read-only with games)"
[ "$(md5sum <"$db")" = "$sum" ] && [ "$(rows)" = "$before" ] || fail "the read-only data.db changed"

# --- Asked to end by the system (SIGTERM, as at log-out): a normal shut-down. --
fresh_database
before=$(rows)
rm -rf "$KOLO_HOME/logs"
linux_start "$exe"
linux_find_window "$KOLO_TITLE" 30 >/dev/null || fail "no kolo window before SIGTERM"
sleep 1
kill -TERM "$LINUX_PID"
linux_wait_exit "$LINUX_PID" 20 || fail "kolo did not end on SIGTERM"
[ "$LINUX_EXIT" = 0 ] || fail "exit code $LINUX_EXIT on SIGTERM"
expect_logged "SIGTERM" "App::teardown()" "RecordTable::destroy()"
[ "$(rows)" = "$before" ] || fail "stored games changed (SIGTERM)"

# --- No audio device: the game runs silent and says so. ----------------------
fresh_database
linux_start env SDL_AUDIODRIVER=no-such-driver "$exe"
wid=$(linux_find_window "$KOLO_TITLE" 30) || fail "kolo did not start without an audio device"
sleep 1
linux_key "$wid" alt+F4
linux_wait_exit "$LINUX_PID" 20 || fail "kolo did not exit (no audio device)"
[ "$LINUX_EXIT" = 0 ] || fail "exit code $LINUX_EXIT without an audio device"
expect_logged "no audio device" "オーディオを初期化できないため、音なしで続けます"
if log_text | grep -q '^E'; then fail "errors logged without an audio device: $(log_text | grep '^E')"; fi

# --- No display: a line on standard error and in the log, exit code 1. -------
fresh_database
before=$(rows)
run_to_end "no display" env -u DISPLAY -u WAYLAND_DISPLAY
[ "$LINUX_EXIT" = 1 ] || fail "exit code $LINUX_EXIT without a display"
grep -q 'ディスプレイに接続できません' "$KOLO_LINUX_RUN/last.out" || fail "nothing on standard error without a display"
expect_logged "no display" "ディスプレイに接続できません"
[ "$(rows)" = "$before" ] || fail "stored games changed (no display)"

# --- A data folder that cannot be made: XDG_DATA_HOME is a file. --------------
blocker=$KOLO_LINUX_RUN/not-a-folder
: >"$blocker"
run_to_end "unusable data folder" env XDG_DATA_HOME="$blocker"
[ "$LINUX_EXIT" = 1 ] || fail "exit code $LINUX_EXIT for an unusable data folder"
grep -q "データフォルダを作れません: $blocker/quillmoth/tumblox/logs" "$KOLO_LINUX_RUN/last.out" ||
  fail "no clear line on standard error for an unusable data folder: $(cat "$KOLO_LINUX_RUN/last.out")"
[ -f "$blocker" ] && [ ! -s "$blocker" ] || fail "the file in the way was changed"
rm -f "$blocker"

echo "faults: second copy noticed twice and left the first alone; data.db not a database, a directory, read-only refused or kept as it was; silent without audio; exit 1 without display or data folder"
