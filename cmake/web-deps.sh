#!/bin/sh
# Compiles the SQLite amalgamation with emcc for the browser build.
# Usage: web-deps.sh PREFIX SOURCE_CACHE; PREFIX/.done marks a finished build.
set -eu
prefix=$1 cache=$2
[ -f "$prefix/.done" ] && exit 0
"$(dirname "$0")/deps-sources.sh" "$cache"

rm -rf "$prefix" && mkdir -p "$prefix/include" "$prefix/lib"
cp "$cache/sqlite3.h" "$prefix/include/"
# One thread in a page; no extensions to load.
emcc -Os "-ffile-prefix-map=$cache/=" -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION \
  -DSQLITE_DEFAULT_MEMSTATUS=0 -c "$cache/sqlite3.c" -o "$prefix/sqlite3.o"
emar rcs "$prefix/lib/libsqlite3.a" "$prefix/sqlite3.o"
rm "$prefix/sqlite3.o"
touch "$prefix/.done"
