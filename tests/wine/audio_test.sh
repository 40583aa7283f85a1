#!/bin/bash
# kolo's sound bank under Wine: the title jingle played through XAudio2 reaches
# the ALSA device (captured as 32-bit float samples) within about a second, and
# the game itself starts and closes with its engine and voices without a crash.
source "$(dirname "$0")/../../tools/player/wine.sh"

probe=$KOLO_WIN64/audio_probe.exe
exe=$KOLO_WIN64/kolo.exe
[ -f "$probe" ] && [ -f "$exe" ] || fail "audio_probe.exe or kolo.exe is missing: build the win64 preset"

# peak FILE SKIP COUNT: largest absolute float sample among COUNT after SKIP bytes.
peak() {
  tail -c +$(($2 + 1)) "$1" | head -c $(($3 * 4)) | od -An -v -f |
    awk '{ for (i = 1; i <= NF; i++) { v = $i < 0 ? -$i : $i; if (v > m) m = v } } END { printf "%.3f\n", m + 0 }'
}

# Every program that opens the device starts the capture file anew.
wine_start "$probe" 0 2000
wine_wait_exit "$WINE_PID" 30 || { wine_kill "$WINE_PID"; fail "audio_probe did not end"; }
[ "$WINE_EXIT" = 0 ] || fail "audio_probe failed with $WINE_EXIT: $(tail -n 5 "$KOLO_WINE_RUN/last.out")"
[ -s "$KOLO_AUDIO" ] || fail "nothing reached the audio device"
# The first second of output (at most 48000 stereo frames) already sounds.
first=$(peak "$KOLO_AUDIO" 0 96000)
awk -v p="$first" 'BEGIN { exit !(p > 0.1 && p <= 1.0) }' || fail "first second peaks at $first"

# The game starts its engine with the bank and shuts it down cleanly.
kolo_run_and_close "engine start and shutdown"
echo "audio: jingle peaks at $first in its first second; kolo starts and closes its engine cleanly"
