#!/bin/bash
# kolo's score database under Wine: a first start creates data.db with the
# record table and a close leaves it readable; stored games survive a start;
# a data.db that is not a database stops the start-up, is logged and stays
# byte for byte as it was.
source "$(dirname "$0")/../../tools/player/wine.sh"

exe=$KOLO_WIN64/kolo.exe
[ -f "$exe" ] || fail "$exe is missing: build the win64 preset"
command -v sqlite3 >/dev/null || fail "the sqlite3 command-line tool is missing"
home=$(wine_appdata)/quillmoth/tumblox
db=$home/data.db
schema="CREATE TABLE record_t (id INTEGER PRIMARY KEY ASC AUTOINCREMENT,  score INTEGER,  insert_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP);"

# The run's log, as text (glog writes kolo's Shift-JIS lines as they are).
log_text() { find "$home/logs" -type f -name '*INFO*' -exec cat {} + | iconv -f CP932 -t UTF-8; }

# A fresh start creates the database with its table, empty.
rm -rf "$home"
kolo_run_and_close "fresh start"
[ -f "$db" ] || fail "no data.db after a start"
got=$(sqlite3 "$db" ".schema record_t")
[ "$got" = "$schema" ] || fail "schema is: $got"
[ "$(sqlite3 "$db" "SELECT count(*) FROM record_t")" = 0 ] || fail "rows in a new table"
[ "$(sqlite3 "$db" "PRAGMA integrity_check")" = ok ] || fail "data.db fails its integrity check"
log_text | grep -qF 'DBファイルパス: C:\users\' || fail "database path not logged"
log_text | grep -qF '\AppData\Roaming\quillmoth\tumblox\data.db' || fail "database path not logged in full"

# Games already stored are kept by a start.
sqlite3 "$db" "INSERT INTO record_t (score) VALUES (120); INSERT INTO record_t (score) VALUES (340);"
before=$(sqlite3 "$db" "SELECT id, score, insert_at FROM record_t ORDER BY id")
kolo_run_and_close "start with stored games"
[ "$(sqlite3 "$db" "SELECT id, score, insert_at FROM record_t ORDER BY id")" = "$before" ] || fail "stored games changed"

# Not a database (one byte too: the Windows file layer must not take it for an
# empty database): no window, exit 0, the failure logged, the file untouched.
# Later tests share the prefix: leave them no bad data.db.
trap 'rm -rf "$home"' EXIT
for contents in 'my notes, not a database' 'x'; do
  rm -rf "$home"
  mkdir -p "$home"
  printf '%s' "$contents" > "$db"
  sum=$(md5sum < "$db")
  wine_start "$exe"
  wine_wait_exit "$WINE_PID" 30 || { wine_kill "$WINE_PID"; fail "kolo kept running on a bad data.db ('$contents')"; }
  [ "$WINE_EXIT" = 0 ] || fail "exit code $WINE_EXIT on a bad data.db"
  [ "$(md5sum < "$db")" = "$sum" ] || fail "data.db ('$contents') was changed"
  [ "$(ls "$home")" = "$(printf 'data.db\nlogs')" ] || fail "files left beside data.db: $(ls "$home")"
  log=$(log_text)
  for line in "file is not a database" "Createクエリのprepareに失敗しました" "テーブルの生成に失敗しました" \
      "アプリケーションの初期化に失敗しました"; do
    grep -qF "$line" <<<"$log" || fail "'$line' not logged for '$contents'"
  done
done
echo "records: data.db created with record_t, stored games kept, a non-database left untouched"
