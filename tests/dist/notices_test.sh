#!/bin/bash
# THIRD-PARTY-NOTICES.txt in each archive has a section for everything the
# link maps show went into the programs: every archive member or start-up
# object the linker took must belong to a known library, and that library's
# section must be there with its licence text.
source "$(dirname "$0")/common.sh"

# Which section covers a linked file (extended regex on its path). A file that
# matches none is a library nobody has written notices for yet.
sections='/deps/[^/]+/lib/libglog\.a$	glog, the Google logging library	Neither the name of Google Inc.
/deps/[^/]+/lib/libsqlite3\.a$	SQLite	The author disclaims copyright to this source code.
/lib/lib(win)?pthread\.a$	winpthreads	Files: mingw-w64-libraries/winpthreads/*
/gcc/[^/]+/[^/]+/(libstdc\+\+|libgcc|libgcc_eh|libssp)\.a$|/crt(begin|end)\.o$	GCC runtime libraries: libstdc++ and libgcc	GCC RUNTIME LIBRARY EXCEPTION
-w64-mingw32/lib/[^/]+\.(a|o)$	MinGW-w64 runtime	License: ZPL-2.1
^assets/libkolo_archive\.a$	Noto Sans CJK JP font	SIL OPEN FONT LICENSE Version 1.1
^(src|stackle|assets)/	-	-'

# linked MAP: the libraries and objects the linker used, one per line, with
# the compiler's dir/../ taken out.
linked() {
  awk '/^Archive member included/ { on = 1; next }
       /^(Discarded input sections|Memory Configuration)/ { on = 0 }
       on && /^[^ \t]/ { sub(/\(.*$/, ""); print }
       /^LOAD .*\.o$/ { print $2 }' "$1" | sed -E ':a; s#/[^/.][^/]*/\.\./#/#; ta' | sort -u
}

for arch in win64 win32; do
  build=$KOLO_ROOT/build/$arch
  folder=$(dist_unpack "$arch") || exit 1
  trap 'rm -rf "$folder"' EXIT
  notices=$(sed $'1s/^\xef\xbb\xbf//; s/\r$//' "$folder/THIRD-PARTY-NOTICES.txt")
  needed=
  for name in $(dist_entries); do
    case $name in *.txt) continue ;; esac
    map=$build/$name.map
    [ -f "$map" ] || fail "$map is missing: the $arch build writes a link map beside each program"
    files=$(linked "$map")
    [ -n "$files" ] || fail "$map lists nothing linked"
    while read -r file; do
      section=$(while IFS=$'\t' read -r pattern title _; do
        if grep -Eq -e "$pattern" <<<"$file"; then echo "$title"; break; fi
      done <<<"$sections")
      [ -n "$section" ] || fail "$arch $name links $file, which no notice covers"
      [ "$section" = - ] || needed+="$section"$'\n'
    done <<<"$files"
  done
  while IFS=$'\t' read -r _ title marker; do
    [ "$title" = - ] && continue
    grep -qxF "$title" <<<"$needed" || fail "$arch: nothing linked needs '$title'; update the table"
    # A section runs from its numbered title between two rules to the next one.
    body=$(awk -v title="$title" '
      rule && /^[0-9]+\. / { on = (substr($0, index($0, " ") + 1) == title) }
      { rule = /^=+$/ && length($0) == 80 }
      on' <<<"$notices")
    [ -n "$body" ] || fail "$arch notices have no section '$title'"
    grep -qF "$marker" <<<"$body" || fail "$arch notices: section '$title' lacks '$marker'"
  done <<<"$sections"
  rm -rf "$folder"
  trap - EXIT
done
echo "both archives: a notice for every linked library"
