#!/bin/bash
# One game on every build: the native kolo_soak, the 64-bit and the 32-bit
# Windows ones under Wine and the browser one in node play the same seeded games
# and must print the same: per game its updates, score and fingerprint, and the
# trace of --trace (score and fingerprint every 60 game updates, a digest of
# every drawn frame).
#   cross_build_test.sh NATIVE_SOAK WIN64_SOAK_EXE BROWSER_SOAK_JS WIN32_SOAK_EXE
# The 32-bit one runs under the i386 loader in the prefix of the win32 tests
# (KOLO_WINE32_RUN); on a kernel that runs no 32-bit programs the other three
# are compared and the test ends as skipped (exit code 77).
# The outputs are kept in build/wine-run/cross_build.
source "$(dirname "$0")/../../tools/player/wine.sh"

native=$1
windows=$2
browser=$3
windows32=$4
for f in "$native" "$windows" "$browser" "$windows32"; do
  [ -f "$f" ] || fail "$f is missing: build the native, win64, web and win32 presets"
done
loader32=/usr/lib/wine/wine
[ -x "$loader32" ] || fail "no 32-bit Wine loader $loader32: run make deps"
builds="windows windows32 browser"
if ! out=$("$loader32" --version 2>&1); then
  grep -qi 'exec format error' <<<"$out" || fail "$loader32 --version failed: $out"
  echo "the 32-bit build is left out: this kernel runs no 32-bit x86 programs ($out)"
  builds="windows browser"
fi
run=$KOLO_WINE_RUN/cross_build
# The results screen shows the stored time (the driver fixes SQLite's clock) in
# local time: one zone for all three.
export TZ=UTC
rm -rf "$run"
mkdir -p "$run"

# A handful of games: the bot and the random player in turn, then the roamer
# of the end-to-end tests; a frame drawn every 8 passes.
plays=("--games 4 --seed 1" "--player roamer --games 2 --seed 21")
# Each program gets this long per play on a loaded machine (the native one runs
# under the sanitizers, the slowest of the three).
LIMIT=200

# play NAME INDEX COMMAND...: runs one play to its end, its output without
# carriage returns or the timing line in $run/NAME-INDEX.txt.
play() {
  local name=$1 index=$2 started=$SECONDS
  shift 2
  "$@" >"$run/$name-$index.raw" 2>"$run/$name-$index.err" &
  local pid=$!
  if ! process_wait_exit "$pid" "$LIMIT"; then
    kill "$pid" 2>/dev/null
    fail "$name: no end after $LIMIT s; its output ends with: $(tail -n 5 "$run/$name-$index.raw")"
  fi
  [ "$PROCESS_EXIT" -eq 0 ] ||
    fail "$name ended with $PROCESS_EXIT: $(tail -n 5 "$run/$name-$index.raw") $(tail -n 5 "$run/$name-$index.err")"
  tr -d '\r' <"$run/$name-$index.raw" | grep -v '^time: ' >"$run/$name-$index.txt"
  echo "$name play $index: $((SECONDS - started)) s"
}

for i in "${!plays[@]}"; do
  read -r -a args <<<"${plays[$i]} --draw-every 8 --trace"
  play native "$i" "$native" "${args[@]}"
  play windows "$i" "$WINE_LOADER" "$windows" "${args[@]}"
  if [[ " $builds " == *" windows32 "* ]]; then
    play windows32 "$i" env WINEARCH=win32 WINEPREFIX="${KOLO_WINE32_RUN:?}/prefix" "$loader32" "$windows32" "${args[@]}"
  fi
  play browser "$i" node "$browser" "${args[@]}"
  grep -q '^soak passed$' "$run/native-$i.txt" || fail "the native play ${plays[$i]} failed: see $run/native-$i.txt"
  traced=$(grep -c '^  update ' "$run/native-$i.txt")
  frames=$(grep -c '^  pass ' "$run/native-$i.txt")
  [ "$traced" -gt 10 ] && [ "$frames" -gt 100 ] || fail "only $traced traced updates and $frames frames natively"
  for other in $builds; do
    if ! cmp -s "$run/native-$i.txt" "$run/$other-$i.txt"; then
      echo "The $other build plays ${plays[$i]} otherwise; first differences (native <, $other >):" >&2
      diff "$run/native-$i.txt" "$run/$other-$i.txt" | head -n 12 >&2
      exit 1
    fi
  done
  echo "play $i (${plays[$i]}): $(grep -c '^game ' "$run/native-$i.txt") games, $traced updates traced, $frames frames: the same on native, ${builds// /, }"
done
[[ " $builds " == *" windows32 "* ]] || exit 77
