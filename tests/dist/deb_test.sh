#!/bin/bash
# The Debian package: unpacked into a scratch root it holds exactly the
# programs, desktop entries, icons, manual pages and documents it should, its
# programs start (and, without a display, end at once with exit code 1), it
# depends on the SDL2 runtime, lintian finds no error in it, and packing the
# same programs twice gives the same bytes whatever the umask, time zone and
# file times.
source "$(dirname "$0")/common.sh"

arch=$(dpkg --print-architecture)
deb=$KOLO_ROOT/dist/kolo_${KOLO_VERSION}_$arch.deb
[ -f "$deb" ] || fail "$deb is missing: run make dist"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

dpkg-deb -x "$deb" "$work/root" || fail "dpkg-deb cannot unpack $deb"
expected="lib/systemd/system/kolo-board.service
usr/games/kolo
usr/games/stackle
usr/sbin/kolo-board
usr/share/applications/kolo.desktop
usr/share/applications/stackle.desktop
usr/share/doc/kolo/changelog.gz
usr/share/doc/kolo/copyright
usr/share/doc/kolo/nginx-kolo-board.conf
usr/share/icons/hicolor/16x16/apps/kolo.png
usr/share/icons/hicolor/16x16/apps/stackle.png
usr/share/icons/hicolor/48x48/apps/kolo.png
usr/share/icons/hicolor/48x48/apps/stackle.png
usr/share/man/man6/kolo.6.gz
usr/share/man/man6/stackle.6.gz
usr/share/man/man8/kolo-board.8.gz"
files=$(cd "$work/root" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$files" = "$expected" ] || fail "unexpected files: $(diff <(echo "$expected") <(echo "$files") | tr '\n' ' ')"
for program in kolo stackle; do
  file "$work/root/usr/games/$program" | grep -q 'ELF.*executable.*, stripped' ||
    fail "$program is not a stripped executable: $(file "$work/root/usr/games/$program")"
  [ "$(stat -c %a "$work/root/usr/games/$program")" = 755 ] || fail "$program is not executable by everyone"
  grep -qx "Exec=$program" "$work/root/usr/share/applications/$program.desktop" || fail "$program.desktop does not start $program"
  for size in 16 48; do
    [ "$(identify -format %wx%h "$work/root/usr/share/icons/hicolor/${size}x$size/apps/$program.png")" = "${size}x$size" ] ||
      fail "the ${size}x$size icon of $program has another size"
  done
done
grep -q '^License: OFL-1.1$' "$work/root/usr/share/doc/kolo/copyright" &&
  grep -q 'SIL OPEN FONT LICENSE Version 1.1' "$work/root/usr/share/doc/kolo/copyright" ||
  fail "the copyright file lacks the font's licence"

# The unpacked programs find their libraries and start; with no display they
# say so and end.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME="$work/data" "$work/root/usr/games/kolo" 2>&1)
code=$?
[ $code = 1 ] && grep -q 'ディスプレイに接続できません' <<<"$out" || fail "the packaged kolo without a display: exit $code, $out"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$work/root/usr/games/stackle" 2>&1)
code=$?
[ $code = 1 ] || fail "the packaged stackle without a display: exit $code, $out"
# The board's service: the program it starts, as a user of its own, sandboxed.
out=$("$work/root/usr/sbin/kolo-board" 2>&1)
code=$?
[ $code = 2 ] && grep -q '^usage: kolo-board' <<<"$out" || fail "the packaged kolo-board without options: exit $code, $out"
unit=$work/root/lib/systemd/system/kolo-board.service
for line in 'ExecStart=/usr/sbin/kolo-board --data /var/lib/kolo-board --listen 127.0.0.1:8080 --trusted-proxy 127.0.0.1 --trusted-proxy ::1' DynamicUser=yes \
  StateDirectory=kolo-board ProtectSystem=strict NoNewPrivileges=yes; do
  grep -qx -- "$line" "$unit" || fail "the service lacks $line"
done
# systemd reads every line of it (in the unpacked root, whose targets it lacks).
if command -v systemd-analyze >/dev/null; then
  out=$(systemd-analyze verify --man=no --root="$work/root" /lib/systemd/system/kolo-board.service 2>&1 |
    grep -v 'Unit sysinit.target not found')
  [ -z "$out" ] || fail "systemd-analyze on the service: $out"
fi

depends=$(dpkg-deb -f "$deb" Depends)
for library in libsdl2-2.0-0 libsdl2-mixer-2.0-0 libgoogle-glog0v6 libsqlite3-0; do
  grep -q "\\b$library\\b" <<<"$depends" || fail "no dependency on $library: $depends"
done
[ "$(dpkg-deb -f "$deb" Section)" = games ] && [ "$(dpkg-deb -f "$deb" Version)" = "$KOLO_VERSION" ] ||
  fail "wrong section or version: $(dpkg-deb -f "$deb" Section Version)"

lintian --fail-on error "$deb" >"$work/lintian.txt" 2>&1 ||
  fail "lintian: $(grep '^E:' "$work/lintian.txt" | tr '\n' ' ')"

# pack N UMASK TZ MTIME: the packaged programs packed again into work/N.deb.
pack() {
  local dir=$work/in$1
  mkdir -p "$dir"
  cp "$work/root/usr/games/kolo" "$work/root/usr/games/stackle" "$work/root/usr/sbin/kolo-board" "$dir/"
  touch -d "$4" "$dir/kolo" "$dir/stackle" "$dir/kolo-board"
  (umask "$2" && TZ=$3 "$KOLO_ROOT/packaging/deb/make-deb.sh" "$work/$1.deb" "$KOLO_VERSION" \
    "$dir/kolo" "$dir/stackle" "$dir/kolo-board" >/dev/null) || fail "make-deb.sh failed in run $1"
}
pack 1 022 UTC '2001-02-03 04:05:06'
pack 2 077 JST-9 '2030-12-31 23:59:58'
cmp "$work/1.deb" "$work/2.deb" || fail "two runs over the same programs gave different packages"
echo "deb: $(wc -l <<<"$files") files, depends on $depends; lintian clean; two packings, one package ($(stat -c %s "$work/1.deb") bytes)"
