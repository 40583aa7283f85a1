#pragma once

// The game time one update advances: 1/60 s as the nearest float. Every
// update of the game, in play, in a replay and on the board's verifier, steps
// by exactly this much.
constexpr float FRAME_STEP = 0.016666668f;
