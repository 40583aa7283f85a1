#pragma once

#include <atomic>
#include <cstdint>

// What a host program asks of the running game through the exports
// (thread.h), from threads of its own; the frame loop reads it.

// The game's updates stand still while set; drawing goes on.
extern std::atomic<bool> g_paused;
// A frame-rate setting, only stored and returned: the game always runs at 60.
extern std::atomic<std::int32_t> g_fpsSetting;

// Lives the host adds reach the player through the game thread, which is the
// only one that touches the player: the exports only count requests, and the
// frame loop hands them over at the start of each pass. Requests count only
// between openAddedLives (the player exists) and closeAddedLives (shut-down).
void openAddedLives();
void applyAddedLives();
void closeAddedLives();
// One more life asked for; nothing while closed.
void requestAddedLife();
