#pragma once

// The game is over: its score is stored (not while a replay is shown, which
// stores nothing) and the replays hear how it ended. A failed save has logged
// itself. The player's fall calls it through Player::m_gameOver, which App::setup
// points here.
void endGame();
