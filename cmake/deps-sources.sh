#!/bin/sh
# Fetches Debian's google-glog and sqlite3 source packages once into
# SOURCE_CACHE and makes SQLite's amalgamation there (sqlite3.c, sqlite3.h),
# for the builds that compile the libraries themselves (Windows, the browser).
# Usage: deps-sources.sh SOURCE_CACHE
set -eu
cache=$1
mkdir -p "$cache"
if [ ! -d "$cache/google-glog" ] || [ ! -d "$cache/sqlite3" ]; then
  tmp=$(mktemp -d "$cache/fetch.XXXXXX")
  (cd "$tmp" && apt-get source -qq google-glog sqlite3 >/dev/null 2>&1) || {
    echo "apt-get source failed: enable deb-src entries (make deps does) and run apt-get update" >&2
    rm -rf "$tmp"; exit 1; }
  rm -rf "$cache/google-glog" "$cache/sqlite3"
  mv "$tmp"/google-glog-*/ "$cache/google-glog"
  mv "$tmp"/sqlite3-*/ "$cache/sqlite3"
  rm -rf "$tmp"
fi

# The amalgamation is target independent; make it once per cache.
if [ ! -f "$cache/sqlite3.c" ]; then
  b=$(mktemp -d "$cache/sqlite-build.XXXXXX")
  (cd "$b" && "$cache/sqlite3/configure" --disable-tcl >/dev/null && make -s sqlite3.c >/dev/null)
  cp "$b/sqlite3.c" "$b/sqlite3.h" "$cache/"
  rm -rf "$b"
fi
