#!/bin/bash
# Packing the same files twice gives the same archive, whatever the files'
# times, the umask and the time zone of each run.
source "$(dirname "$0")/common.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
deps=${KOLO_DEPS_SOURCES:-$KOLO_ROOT/build/deps-src}

# pack N UMASK TZ MTIME: packs stand-ins of the programs into work/N.zip.
pack() {
  local dir=$work/in$1
  mkdir -p "$dir"
  for name in kolo.exe kolo.dll stackle.exe; do
    printf 'MZ stand-in for %s\n' "$name" >"$dir/$name"
    touch -d "$4" "$dir/$name"
  done
  (umask "$2" && TZ=$3 "$KOLO_ROOT/packaging/make-dist.sh" "$work/$1.zip" "$KOLO_VERSION" \
    x86_64-w64-mingw32 "$deps" "$dir/kolo.exe" "$dir/kolo.dll" "$dir/stackle.exe" >/dev/null) ||
    fail "make-dist.sh failed in run $1"
}

pack 1 022 UTC '2001-02-03 04:05:06'
pack 2 077 JST-9 '2030-12-31 23:59:58'
cmp "$work/1.zip" "$work/2.zip" || fail "two runs over the same files gave different archives"
[ "$(unzip -Z1 "$work/1.zip" | tr '\n' ' ')" = "README.txt THIRD-PARTY-NOTICES.txt kolo.exe kolo.dll stackle.exe " ] ||
  fail "entries out of order: $(unzip -Z1 "$work/1.zip" | tr '\n' ' ')"
echo "two runs, one archive ($(stat -c %s "$work/1.zip") bytes)"
