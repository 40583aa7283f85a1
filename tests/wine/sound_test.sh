#!/bin/bash
# kolo.exe's sound under Wine as the game plays it, from the ALSA file capture
# (float samples): the game's music loops on past its own length, and the
# tackle's sound, started again by each tackle, starts each time from its
# first sample (tests/common/sound_check.py reads the capture).
source "$(dirname "$0")/../../tools/player/wine.sh"

wine_game sound
export PLAYER_AUDIO=$KOLO_AUDIO PLAYER_AUDIO_FORMAT=f32
# The start of the music, then three tackles (in bytes captured).
marks=$(player_asks sound-marks 8) || exit 1
read -r from tackles <<<"$marks"
# shellcheck disable=SC2086
/usr/bin/python3 "$KOLO_ROOT/tests/common/sound_check.py" --float "$KOLO_AUDIO" "$KOLO_WIN64/assets/sounds" "$from" suberi.wav $tackles ||
  fail "the sound as played is wrong (above)"
