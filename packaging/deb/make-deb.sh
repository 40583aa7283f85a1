#!/bin/sh
# Writes the Debian package of the Linux programs.
#   make-deb.sh PACKAGE VERSION KOLO STACKLE KOLO_BOARD
# The same inputs give the same bytes: files stripped, in a fixed order, owned
# by root, with fixed permissions and times (SOURCE_DATE_EPOCH, by default the
# time of the source tree's commit).
set -eu
package=$1 version=$2 kolo=$3 stackle=$4 board=$5
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
name=kolo
maintainer="kolo maintainers <maintainers@users.noreply.c-seed-2f403b02.example>"

for program in "$kolo" "$stackle" "$board"; do
  [ -f "$program" ] || { echo "make-deb.sh: $program is missing" >&2; exit 1; }
done
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 1767225600)
fi
export SOURCE_DATE_EPOCH

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage=$work/stage
doc=$stage/usr/share/doc/$name
umask 022
mkdir -p "$stage/DEBIAN" "$stage/usr/games" "$stage/usr/sbin" "$stage/usr/share/applications" \
  "$stage/usr/share/man/man6" "$stage/usr/share/man/man8" "$stage/lib/systemd/system" "$doc"

# Executables as dh_strip leaves them: no symbols, no .comment or .note.
for program in "$kolo" "$stackle"; do
  target=$stage/usr/games/$(basename "$program")
  strip --remove-section=.comment --remove-section=.note --strip-unneeded -o "$target" "$program"
done
# The score board: a service, off until enabled (its unit runs it as a user of its own).
strip --remove-section=.comment --remove-section=.note --strip-unneeded -o "$stage/usr/sbin/kolo-board" "$board"
cp "$here/kolo-board.service" "$stage/lib/systemd/system/"
# A site for the nginx in front of it, to copy into sites-available (not enabled).
cp "$here/nginx-kolo-board.conf" "$doc/"
sed "s/@VERSION@/$version/" "$here/kolo-board.8" | gzip -9n >"$stage/usr/share/man/man8/kolo-board.8.gz"
for program in kolo stackle; do
  cp "$here/$program.desktop" "$stage/usr/share/applications/"
  for size in 16 48; do
    mkdir -p "$stage/usr/share/icons/hicolor/${size}x$size/apps"
    cp "$here/$program-$size.png" "$stage/usr/share/icons/hicolor/${size}x$size/apps/$program.png"
  done
  sed "s/@VERSION@/$version/" "$here/$program.6" | gzip -9n >"$stage/usr/share/man/man6/$program.6.gz"
done

# The copyright file, the font's licence appended as its License paragraph.
{
  cat "$here/copyright.in"
  echo
  echo "License: OFL-1.1"
  sed -n '/^SIL OPEN FONT LICENSE/,$p' "$root/assets/font/LICENSE-NotoSansCJK.txt" |
    sed -e 's/[[:space:]]*$//' -e 's/^$/./' -e 's/^/ /'
} >"$doc/copyright"
cat >"$work/changelog" <<CHANGES
$name ($version) unstable; urgency=medium

  * kolo and stackle as Linux programs over SDL2; kolo-board, the score board.

 -- $maintainer  $(LC_ALL=C date -u -R -d "@$SOURCE_DATE_EPOCH")
CHANGES
gzip -9n <"$work/changelog" >"$doc/changelog.gz"

# Dependencies from the libraries the programs link, as Debian's tools find them.
mkdir -p "$work/src/debian"
printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$name" "$name" >"$work/src/debian/control"
depends=$(cd "$work/src" && dpkg-shlibdeps -O "$stage/usr/games/kolo" "$stage/usr/games/stackle" "$stage/usr/sbin/kolo-board" 2>/dev/null |
  sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "make-deb.sh: dpkg-shlibdeps found no dependencies" >&2; exit 1; }

find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
find "$stage" -type d -exec chmod 0755 {} +
find "$stage" -type f -exec chmod 0644 {} +
chmod 0755 "$stage/usr/games/kolo" "$stage/usr/games/stackle" "$stage/usr/sbin/kolo-board"
(cd "$stage" && find lib usr -type f | LC_ALL=C sort | xargs md5sum) >"$stage/DEBIAN/md5sums"
size=$(du -sk --exclude=DEBIAN "$stage" | cut -f1)
cat >"$stage/DEBIAN/control" <<CONTROL
Package: $name
Version: $version
Architecture: $(dpkg --print-architecture)
Maintainer: $maintainer
Installed-Size: $size
Depends: $depends
Recommends: xfonts-base
Section: games
Priority: optional
Description: arena action game and falling-block puzzle
 kolo: your box follows the mouse over a square floor, charges and tackles
 on a left click. Enemy boxes arrive in thirty adaptive wave patterns;
 knocks chain and score; three lives. The five best games are kept. Every
 line trembles: the game draws with its own software renderer.
 .
 stackle: pieces of four cells fall into a well ten cells wide; the arrow
 keys and Z/X move and turn them, full rows vanish. No score, no end.
 .
 kolo-board: a score board server for kolo that plays every submitted
 game again from its replay and keeps only the scores the game reaches
 (a systemd service, not enabled by default).
CONTROL
chmod 0644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"
touch -d "@$SOURCE_DATE_EPOCH" "$stage/DEBIAN" "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"

mkdir -p "$(dirname "$package")"
dpkg-deb --root-owner-group -Zxz --build "$stage" "$work/package.deb" >/dev/null
mv "$work/package.deb" "$package"
echo "Wrote $package"
