#pragma once

#include "replay.h"

// Shows a replay on the game screen: the world set as the recording began it
// (beginReplay, app_replay.h), then a new game screen installed. `ended` is
// called once the replay has run out and its last picture has stayed up.
void startReplay(Replay&& replay, void (*ended)());
