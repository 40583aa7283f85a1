#!/bin/bash
# kolo.exe's sound under Wine as the game plays it, from the ALSA file capture
# (float samples): the game's music loops on past its own length, and the
# tackle's sound, started again by each tackle, starts each time from its
# first sample (tests/common/sound_check.py reads the capture).
source "$(dirname "$0")/harness.sh"
source "$KOLO_ROOT/tests/common/kolo_player.sh"

audio_mark() { stat -c %s "$KOLO_AUDIO" 2>/dev/null || echo 0; }
wine_game sound
player_sound "$KOLO_WIN64/assets/sounds" 8 --float
