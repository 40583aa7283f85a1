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

// One line of space-separated KEY=VALUE pairs, read by name (readers fail on a
// key they miss; new keys may be added, none renamed):
//   passes=P      passes of the frame loop
//   updates=U     of them, the passes the game updated in
//   screen=N      the updates the current screen has had
//   cursor=X,Y    the cursor over the picture as the player's pick takes it,
//                 -1 to 1 (y up)
//   player=X,Z    the player's box on the floor
//   angle=A       its heading, radians
//   state=S       its state (P_ST_*), life=L its lives, power=W its tackle power
//   tackles=T     tackles begun so far
//   score=S
//   enemies=N     the enemies' count, enemysum=X,Z the sums of their places
void formatTestState(char* buffer, std::size_t size);
