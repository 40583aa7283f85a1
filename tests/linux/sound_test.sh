#!/bin/bash
# The native kolo's sound as the game plays it, from SDL's disk audio
# capture: the game's music loops on past its own length, and the tackle's
# sound, started again by each tackle, starts each time from its first sample
# (tests/common/sound_check.py reads the capture).
source "$(dirname "$0")/harness.sh"
source "$KOLO_ROOT/tests/common/kolo_player.sh"

rm -f "$KOLO_AUDIO"
linux_game sound
player_sound "$KOLO_LINUX/assets/sounds" 1
