#!/bin/bash
# The native kolo's sound as the game plays it, from SDL's disk audio
# capture: the game's music loops on past its own length, and the tackle's
# sound, started again by each tackle, starts each time from its first sample
# (tests/common/sound_check.py reads the capture).
source "$(dirname "$0")/../../tools/player/linux.sh"

rm -f "$KOLO_AUDIO"
linux_game sound
export PLAYER_AUDIO=$KOLO_AUDIO
# The start of the music, then three tackles (in bytes captured).
marks=$(player_asks sound-marks 1) || exit 1
read -r from tackles <<<"$marks"
# shellcheck disable=SC2086
/usr/bin/python3 "$KOLO_ROOT/tests/common/sound_check.py" "$KOLO_AUDIO" "$KOLO_LINUX/assets/sounds" "$from" suberi.wav $tackles ||
  fail "the sound as played is wrong (above)"
