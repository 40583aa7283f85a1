#pragma once

#include "util.h"

// The game screen's own random source (the choice of music). Apart from the
// screen so that the replays, which take and set it, need not know the screen.
Xorshift128& gameRandom();
