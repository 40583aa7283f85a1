#!/bin/sh
# Writes THIRD-PARTY-NOTICES.txt (UTF-8, Unix lines) to standard output: the
# licence texts of everything built into the Windows programs (or the browser
# build), taken from the Debian packages they were built from.
#   notices.sh TRIPLET DEPS_SOURCES
# TRIPLET is the mingw-w64 target or wasm32-emscripten; DEPS_SOURCES the folder holding Debian's
# google-glog and sqlite3 source packages that the build compiled.
set -eu
triplet=$1 deps=$2
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")

case $triplet in
  x86_64-w64-mingw32) arch=x86-64 ;;
  i686-w64-mingw32) arch=i686 ;;
  wasm32-emscripten) arch=web ;;
  *) echo "notices.sh: unknown target $triplet" >&2; exit 2 ;;
esac
mingw_copyright=/usr/share/doc/mingw-w64-$arch-dev/copyright
gcc_copyright=/usr/share/doc/g++-mingw-w64-$arch-posix/copyright
font_licence=$root/assets/font/LICENSE-NotoSansCJK.txt
emscripten_copyright=/usr/share/doc/emscripten/copyright
page_font_copyright=/usr/share/doc/fonts-noto-cjk/copyright
if [ $arch = web ]; then
  mingw_copyright=$emscripten_copyright gcc_copyright=$emscripten_copyright
  [ -f "$page_font_copyright" ] || { echo "notices.sh: $page_font_copyright is missing" >&2; exit 1; }
fi
for f in "$deps/google-glog/COPYING" "$deps/google-glog/debian/changelog" "$deps/sqlite3/LICENSE.md" \
  "$deps/sqlite3/debian/copyright" "$mingw_copyright" "$gcc_copyright" "$font_licence"; do
  [ -f "$f" ] || { echo "notices.sh: $f is missing" >&2; exit 1; }
done

package_version() { dpkg-query -W -f '${Version}' "$1"; }
changelog_version() { sed -n '1s/^[^ ]* (\([^)]*\)).*/\1/p' "$1"; }
# between FILE FIRST NEXT: the lines from the one starting with FIRST up to the
# one before the next line starting with NEXT; fails when FIRST is not there.
between() {
  awk -v first="$2" -v next_="$3" '
    index($0, first) == 1 { on = 1; found = 1 }
    on && index($0, next_) == 1 && !(index($0, first) == 1) { on = 0 }
    on { print }
    END { exit found ? 0 : 1 }' "$1"
}
# source LINE...: where the text below comes from, between empty lines.
source() {
  echo
  printf 'Source: %s\n' "$1"; shift
  for line in "$@"; do printf '        %s\n' "$line"; done
  echo
}
heading() {
  printf '\n\n%s\n%s\n%s\n\n' "================================================================================" "$1" \
    "================================================================================"
}

sqlite_section() {
  heading "$1. SQLite"
  echo "SQLite is in the public domain: its authors disclaim copyright to its"
  echo "source code."
  source "Debian source package sqlite3 $(changelog_version "$deps/sqlite3/debian/changelog"), files LICENSE.md and" \
    "debian/copyright"
  cat "$deps/sqlite3/LICENSE.md"
  echo
  awk -v include='^\*$' -f "$here/dep5.awk" "$deps/sqlite3/debian/copyright"
}
font_section() {
  heading "$1. Noto Sans CJK JP font"
  echo "kolo's stroke font is traced from Noto Sans CJK JP Thin."
  source "Debian package fonts-noto-cjk-extra, by way of" "assets/font/LICENSE-NotoSansCJK.txt in kolo's sources"
  cat "$font_licence"
}

if [ $arch = web ]; then
  cat <<EOF
THIRD-PARTY NOTICES

kolo.wasm and kolo.js contain code of the libraries below, compiled in, kolo
draws its letters with a stroke font made from the Noto Sans CJK JP font, and
the page writes its own words with a part of that font. Their licences ask
that these notices accompany the game. Each text is reproduced as the Debian
package named with it carries it.

  1. SQLite (kolo.wasm)                                public domain
  2. Emscripten's runtime: the JavaScript that runs    MIT (expat) or NCSA;
     kolo.wasm (kolo.js) and the C and C++ libraries   musl libc (MIT), LLVM's
     linked into it: musl libc, libc++, libc++abi,     libraries (Apache-2.0
     compiler-rt (kolo.wasm)                           with LLVM exception,
                                                       MIT, NCSA)
  3. Noto Sans CJK JP font (kolo's letters)            SIL Open Font License 1.1
  4. Noto Sans CJK JP font, the page's words           SIL Open Font License 1.1
     (page-font.woff2)
EOF
  sqlite_section 1
  heading "2. Emscripten's runtime"
  echo "The JavaScript that loads and runs kolo.wasm, and the C and C++ runtime"
  echo "libraries linked into it."
  source "Debian package emscripten $(package_version emscripten), the parts of" \
    "$emscripten_copyright that cover them"
  awk -v include='^(\*|system/lib/)' -v exclude='(sanitizer|asan|lsan|solaris)' \
    -f "$here/dep5.awk" "$emscripten_copyright"
  font_section 3
  heading "4. Noto Sans CJK JP font, the page's words"
  echo "page-font.woff2 holds the characters of the page's own texts, cut out of"
  echo "Noto Sans CJK JP Regular (a modified version of the font, under its licence)."
  source "Debian package fonts-noto-cjk $(package_version fonts-noto-cjk)," "$page_font_copyright"
  awk -v include='^\*$' -f "$here/dep5.awk" "$page_font_copyright"
  exit 0
fi

glog_version=$(changelog_version "$deps/google-glog/debian/changelog")
sqlite_version=$(changelog_version "$deps/sqlite3/debian/changelog")
mingw_version=$(package_version mingw-w64-$arch-dev)
gcc_version=$(package_version g++-mingw-w64-$arch-posix)

cat <<EOF
THIRD-PARTY NOTICES

kolo.exe, kolo.dll and stackle.exe contain code of the libraries below, linked
in statically, and kolo draws its letters with a stroke font made from the
Noto Sans CJK JP font. Their licences ask that these notices accompany the
programs. Each text is reproduced as the Debian package named with it carries
it.

  1. glog, the Google logging library (kolo)          BSD-3-Clause
  2. SQLite (kolo)                                     public domain
  3. MinGW-w64 runtime (all programs)                  ZPL-2.1 and others
  4. winpthreads, MinGW-w64's POSIX threads (all)      MIT (expat) and others
  5. GCC runtime libraries libstdc++ and libgcc (all)  GPL-3.0+ with the
                                                       GCC Runtime Library
                                                       Exception 3.1
  6. Noto Sans CJK JP font (kolo's letters)            SIL Open Font License 1.1
EOF

heading "1. glog, the Google logging library"
echo "kolo's diagnostic log."
source "Debian source package google-glog $glog_version, file COPYING"
cat "$deps/google-glog/COPYING"

sqlite_section 2

heading "3. MinGW-w64 runtime"
echo "The C runtime's start-up code and support library, and the Windows import"
echo "libraries."
source "Debian package mingw-w64-$arch-dev $mingw_version, the parts of" \
  "$mingw_copyright that cover the runtime"
awk -v include='^(\*|mingw-w64-crt/)' -v exclude='^mingw-w64-crt/(testcases|profile)/' \
  -f "$here/dep5.awk" "$mingw_copyright"

heading "4. winpthreads"
echo "MinGW-w64's POSIX threads library, which std::thread and the C++ runtime use."
source "Debian package mingw-w64-$arch-dev $mingw_version, the parts of" \
  "$mingw_copyright that cover winpthreads"
awk -v include='^mingw-w64-libraries/winpthreads/' -v exclude='/tests_pthread/' \
  -f "$here/dep5.awk" "$mingw_copyright"

heading "5. GCC runtime libraries: libstdc++ and libgcc"
echo "GCC's copyright statement, the runtime libraries it covers, and the GCC"
echo "Runtime Library Exception, under which programs compiled by GCC may be"
echo "distributed on terms of their own."
source "Debian package g++-mingw-w64-$arch-posix $gcc_version," "$gcc_copyright"
between "$gcc_copyright" "GCC is Copyright" "The libbacktrace library"
between "$gcc_copyright" "GCC RUNTIME LIBRARY EXCEPTION" "libquadmath/"

font_section 6
