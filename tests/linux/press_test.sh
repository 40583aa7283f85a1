#!/bin/bash
# A click in the native kolo's game is a tackle toward the point clicked.
source "$(dirname "$0")/../../tools/player/linux.sh"

linux_game press
player tackles "a click"
echo "press: each click made a tackle toward its point"
