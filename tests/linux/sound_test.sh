#!/bin/bash
# The native kolo's sound as the game plays it, from SDL's disk audio
# capture: the game's music loops on past its own length, and the tackle's
# sound, started again by each tackle, starts each time from its first sample
# (tests/linux/sound_check.py reads the capture).
source "$(dirname "$0")/harness.sh"
source "$KOLO_ROOT/tests/common/kolo_player.sh"

rm -f "$KOLO_AUDIO"
linux_game sound
# The music began a moment before the game was seen.
from=$(($(audio_mark) - 3 * 22100))
can_tackle() { steering && [ "$STATE_POWER" -gt 40 ]; }
marks=()
for _ in 1 2 3 4 5 6; do
  player_point 256 192
  wait_until 10 can_tackle || fail "the box did not gather power; $(state_seen)"
  # The sound of power regained (after a tackle) has ended.
  sleep 1
  mark=$(audio_mark)
  player_click 440 192
  # Only tackles count (an enemy may have blown the box away).
  wait_until 2 tackling 3.1416 && marks+=("$mark")
  [ ${#marks[@]} -lt 3 ] || break
done
[ ${#marks[@]} = 3 ] || fail "three tackles could not be made; $(state_seen)"
player_point 256 192
# The longest track lasts 55 s: the capture must run on past it.
long_enough() { [ "$(audio_mark)" -gt $((from + 65 * 22100)) ]; }
wait_until 100 long_enough || fail "the capture stopped growing at $(audio_mark) bytes"
/usr/bin/python3 "$KOLO_ROOT/tests/linux/sound_check.py" "$KOLO_AUDIO" "$KOLO_LINUX/assets/sounds" "$from" suberi.wav \
  "${marks[@]}" || fail "the sound as played is wrong (above)"
