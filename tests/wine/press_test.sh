#!/bin/bash
# A click in kolo.exe's game under Wine is a tackle toward the point clicked.
source "$(dirname "$0")/../../tools/player/wine.sh"

wine_game press
player tackles "a click"
echo "press: each click made a tackle toward its point"
