#!/bin/sh
# Rebuilds assets/font/glyphs.mesh from Noto Sans CJK JP Thin.
#
#   tools/fontgen/regen.sh [build-dir]      (default build/h-font)
#
# Needs cmake, a C++17 compiler, libfreetype-dev and the font package
# fonts-noto-cjk-extra; it installs nothing itself. The output depends only
# on the font file and this tool, so running it twice gives the same file.
set -eu

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build/h-font}
case $build in
  /*) ;;
  *) build=$root/$build ;;
esac
font=${KOLO_FONT:-/usr/share/fonts/opentype/noto/NotoSansCJK-Thin.ttc}

if [ ! -f "$font" ]; then
  echo "regen.sh: $font not found (install fonts-noto-cjk-extra)" >&2
  exit 1
fi

cmake -S "$root/tools" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target fontgen -j2 >/dev/null

"$build/fontgen/fontgen" generate \
  --font "$font" --face 0 \
  --texts "$root/tools/fontgen/screen_texts.txt" \
  --hand "$root/tools/fontgen/hand_glyphs.mesh" \
  --out "$root/assets/font/glyphs.mesh"
"$build/fontgen/fontgen" check \
  --mesh "$root/assets/font/glyphs.mesh" \
  --texts "$root/tools/fontgen/screen_texts.txt"
