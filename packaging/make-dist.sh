#!/bin/sh
# Writes a player's archive: the programs, README.txt and THIRD-PARTY-NOTICES.txt.
#   make-dist.sh ARCHIVE VERSION TRIPLET DEPS_SOURCES PROGRAM...
# TRIPLET wasm32-emscripten: the browser build, whose "programs" are the
# files of its page; "--in FOLDER" puts the files after it into that folder
# of the archive (stackle's page beside tumblox's).
# The same inputs give the same bytes: fixed entry order, permissions and
# times (SOURCE_DATE_EPOCH, by default the time of the source tree's commit).
set -eu
archive=$1 version=$2 triplet=$3 deps=$4
shift 4
# @LIST: the programs named in LIST, a line each (the web build's files,
# whose names carry their hashes).
expanded=
for arg in "$@"; do
  case $arg in @*) expanded="$expanded $(cat "${arg#@}")" ;; *) expanded="$expanded $arg" ;; esac
done
# shellcheck disable=SC2086
set -- $expanded
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")

case $triplet in
  x86_64-w64-mingw32) bits=64 ;;
  i686-w64-mingw32) bits=32 ;;
  wasm32-emscripten) bits= ;;
  *) echo "make-dist.sh: unknown target $triplet" >&2; exit 2 ;;
esac

folder=
for program in "$@"; do
  [ "$folder" = next ] && { folder=; continue; }
  [ "$program" = --in ] && { folder=next; continue; }
  [ -f "$program" ] || { echo "make-dist.sh: $program is missing" >&2; exit 1; }
done

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 1767225600)
fi

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
# Notepad on any Windows reads UTF-8 with a byte-order mark and CRLF lines.
windows_text() { printf '\357\273\277'; sed 's/$/\r/'; }

readme=$here/README.txt text=windows_text
# The web server's files stay as any server's do.
[ -n "$bits" ] || { readme=$here/README-web.txt text=cat; }
sed -e "s/@VERSION@/$version/g" -e "s/@BITS@/$bits/g" "$readme" | $text >"$stage/README.txt"
"$here/notices.sh" "$triplet" "$deps" | $text >"$stage/THIRD-PARTY-NOTICES.txt"
names="README.txt THIRD-PARTY-NOTICES.txt"
folder=
for program in "$@"; do
  if [ "$folder" = next ]; then
    folder=$program/
    mkdir -p "$stage/$folder"
    continue
  fi
  [ "$program" = --in ] && { folder=next; continue; }
  name=$folder$(basename "$program")
  cp "$program" "$stage/$name"
  names="$names $name"
  # A web server sends these as they are to browsers that take them
  # (Content-Encoding: br or gzip), without compressing anything itself.
  # settings.json stays plain: the host edits it.
  if [ -z "$bits" ] && [ "$name" != settings.json ]; then
    gzip -9 -n -c "$program" >"$stage/$name.gz"
    brotli -q 11 -c "$program" >"$stage/$name.br"
    names="$names $name.br $name.gz"
  fi
done

cd "$stage"
for name in $names; do
  case $name in *.exe | *.dll) chmod 755 "$name" ;; *) chmod 644 "$name" ;; esac
  touch -d "@$SOURCE_DATE_EPOCH" "$name"
done
# -X: no owner or extra time fields; zip stores local times, so UTC.
TZ=UTC zip -q -X -D -9 archive.zip $names
mkdir -p "$(dirname "$archive")"
mv archive.zip "$archive"
echo "Wrote $archive"
