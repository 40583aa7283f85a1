#!/bin/bash
# Each archive holds the programs of its own build, in a fixed order, without
# debug sections and with the project's version in their version resources,
# and texts that Notepad shows as written.
source "$(dirname "$0")/common.sh"

# arch  mingw-w64 target   PE format
cases='win64 x86_64-w64-mingw32 pei-x86-64
win32 i686-w64-mingw32 pei-i386'

while read -r arch triplet format; do
  archive=$KOLO_ROOT/dist/kolo-$KOLO_VERSION-$arch.zip
  folder=$(dist_unpack "$arch") || exit 1
  trap 'rm -rf "$folder"' EXIT
  entries=$(unzip -Z1 "$archive" | tr '\n' ' ')
  [ "$entries" = "$(dist_entries) " ] || fail "$arch archive holds '$entries', expected '$(dist_entries)'"

  for name in $(dist_entries); do
    file=$folder/$name
    case $name in
      *.txt)
        [ "$(head -c 3 "$file" | od -An -tx1 | tr -d ' ')" = efbbbf ] || fail "$arch $name has no UTF-8 byte-order mark"
        [ "$(grep -c $'\r$' "$file")" = "$(wc -l <"$file")" ] || fail "$arch $name has lines without CRLF"
        ;;
      *)
        headers=$("$triplet-objdump" -h "$file") || fail "$arch $name is not a program objdump reads"
        grep -q "file format $format\$" <<<"$headers" || fail "$arch $name is not $format"
        if grep -q ' \.debug' <<<"$headers"; then fail "$arch $name has debug sections"; fi
        resources=$("$triplet-windres" -i "$file" -J coff -O rc) || fail "$arch $name: no resources"
        version=${KOLO_VERSION//./, }
        for want in "FILEVERSION $version" "PRODUCTVERSION $version" \
          "VALUE \"FileVersion\", \"$KOLO_VERSION\"" "VALUE \"ProductVersion\", \"$KOLO_VERSION\"" \
          "VALUE \"OriginalFilename\", \"$name\"" 'VALUE "ProductName"' 'VALUE "FileDescription"'; do
          grep -qF "$want" <<<"$resources" || fail "$arch $name: version resource lacks $want"
        done
        ;;
    esac
  done
  grep -q "kolo $KOLO_VERSION for Windows, ${arch#win}-bit" "$folder/README.txt" || fail "$arch README.txt names another version"
  rm -rf "$folder"
  trap - EXIT
done <<<"$cases"
echo "both archives: $(dist_entries)"
