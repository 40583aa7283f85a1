#!/bin/bash
# The browser build's archive: the page's files exactly as build/web has them
# (the page, the service worker, then the others by name: its program, its
# modules, icons, manifest, most named by their content's hash), in a fixed
# order, a README for web servers with the project's version, and the notices
# of what went into kolo.wasm and kolo.js.
source "$(dirname "$0")/common.sh"

web=$KOLO_ROOT/build/web
page="index.html sw.js $(cd "$web" && ls -p | grep -v -e / | grep -v -e '[.]br$' -e '[.]gz$' -e '^index[.]html$' -e '^sw[.]js$' \
  -e '^settings[.]json$' | LC_ALL=C sort | tr '\n' ' ')"
built() { (cd "$web" && ls "$1".[0-9a-f]*."$2"); }
wasm=$(built kolo wasm) js=$(built kolo js)
entries="README.txt THIRD-PARTY-NOTICES.txt"
for name in $page; do entries="$entries $name $name.br $name.gz"; done
# The score board's address, for the host to edit: plain, no part of the build's id.
entries="$entries settings.json"
# stackle's page in a folder of its own, with its own worker.
stackle="index.html sw.js manifest.webmanifest icon-192.png icon-512.png"
for name in $stackle; do entries="$entries stackle/$name stackle/$name.br stackle/$name.gz"; done
archive=$KOLO_ROOT/dist/kolo-$KOLO_VERSION-web.zip
folder=$(dist_unpack web) || exit 1
trap 'rm -rf "$folder"' EXIT
[ "$(unzip -Z1 "$archive" | tr '\n' ' ')" = "$entries " ] || fail "web archive holds '$(unzip -Z1 "$archive" | tr '\n' ' ')'"
for name in $page; do
  cmp -s "$folder/$name" "$KOLO_ROOT/build/web/$name" || fail "$name differs from build/web/$name"
  # The precompressed copies beside each file hold that file.
  gzip -dc "$folder/$name.gz" | cmp -s - "$folder/$name" || fail "$name.gz does not hold $name"
  brotli -dc "$folder/$name.br" | cmp -s - "$folder/$name" || fail "$name.br does not hold $name"
done
# The service worker keeps every other file of the page as it is, by its
# SHA-256, but the page, which the host may edit.
for name in $page; do
  case $name in sw.js | index.html) continue ;; esac
  grep -qF "\"$name\": \"$(sha256sum <"$folder/$name" | cut -d' ' -f1)\"" "$folder/sw.js" ||
    fail "sw.js does not keep $name as the archive has it"
done
for name in $stackle; do
  cmp -s "$folder/stackle/$name" "$KOLO_ROOT/build/web/stackle/$name" || fail "stackle/$name differs from build/web's"
  gzip -dc "$folder/stackle/$name.gz" | cmp -s - "$folder/stackle/$name" || fail "stackle/$name.gz does not hold it"
  brotli -dc "$folder/stackle/$name.br" | cmp -s - "$folder/stackle/$name" || fail "stackle/$name.br does not hold it"
  [ "$name" = sw.js ] || grep -qF "\"$name\": \"$(sha256sum <"$folder/stackle/$name" | cut -d' ' -f1)\"" \
    "$folder/stackle/sw.js" || fail "stackle/sw.js does not keep $name as the archive has it"
done
grep -q 'href="stackle/"' "$folder/index.html" || fail "tumblox's page has no link to stackle"
grep -q 'href="../"' "$folder/stackle/index.html" || fail "stackle's page has no link to tumblox"
cmp -s "$folder/settings.json" "$KOLO_ROOT/build/web/settings.json" || fail "settings.json differs from build/web's"
# None: a plain static host has no board (the host names one, README.txt).
if grep -q '"board"' "$folder/settings.json"; then fail "settings.json names a board: $(cat "$folder/settings.json")"; fi
grep -q "settings.json" "$folder/README.txt" || fail "README.txt does not say how to set the board"
if grep -qF '"settings.json":' "$folder/sw.js"; then fail "sw.js keeps settings.json by its hash"; fi
grep -q "served from any folder" "$folder/README.txt" || fail "README.txt does not say the page works from any folder"
[ "$(head -c 4 "$folder/$wasm" | od -An -tx1 | tr -d ' ')" = 0061736d ] || fail "$wasm is not WebAssembly"
grep -q "kolo $KOLO_VERSION for web browsers" "$folder/README.txt" || fail "README.txt names another version"
notices=$folder/THIRD-PARTY-NOTICES.txt
for want in "1. SQLite" "2. Emscripten's runtime" "3. Noto Sans CJK JP font" \
  "4. Noto Sans CJK JP font, the page's words" "Debian package fonts-noto-cjk" "system/lib/libc/musl/*" \
  "system/lib/libcxx/*" "system/lib/libcxxabi/*" "system/lib/compiler-rt/*" "SIL OPEN FONT LICENSE"; do
  grep -qF "$want" "$notices" || fail "the web notices lack '$want'"
done
# Built from the same tree wherever it lies: no source paths in the program.
if grep -qaF "$KOLO_ROOT" "$folder/$wasm" "$folder/$js"; then fail "the program holds the build's source path"; fi
echo "web archive: $entries"
