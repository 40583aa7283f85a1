#pragma once

#include <cstddef>

// What the integration tests read of a running game, to check the platform
// layers as a player would notice them: whether the game advanced, where it
// sees the cursor, where the player's box is, the score, the lives and the
// enemies. Nothing is made unless asked for: the windowed programs rewrite the
// file named by the environment variable KOLO_TEST_STATE once a pass, the
// browser page asks for the line.

// Counts a pass of the frame loop, and the game's update when it had one;
// when a file is named, rewrites it. The frame loop calls it once a pass,
// after the update.
void noteTestPass(bool updated);

// One line: "passes P updates U cursor X Y player X Z ANGLE STATE LIFE POWER
// score S enemies N SUMX SUMZ" (the cursor over the picture as the player's
// pick takes it, -1 to 1; the enemies' count and the sums of their places).
void formatTestState(char* buffer, std::size_t size);
