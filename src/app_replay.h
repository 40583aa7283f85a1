#pragma once

// Replays in the running game, beside the frame loop: the game the user plays
// is recorded (app_replay_recording.cpp) and a replay can be shown in its place
// (app_replay.cpp). The file they read and write is replay.h's; what they keep
// between passes is one object (app_replay_hooks.h). Before App::setup and after
// App::teardown nothing is recorded or shown.

#include <cstdint>

#include "replay.h"

// ---- Recording the user's game (app_replay_recording.cpp) ----

// The tutorial is about to start a game: the recording starts from here.
void replayGameStarting();
// Before an update the user's input drives: records it (the pointer is held
// for the update, so the game sees exactly what was recorded).
void recordReplayInput();
// A pass drew its frame (and so set the view the next pick goes through).
void replayFrameDrawn();
// The game recorded is over and its score stored as row `id`: the replay is
// kept beside it once this update is through.
void keepRecordedGame(std::int64_t id, std::int64_t score);
// The game recorded is not kept (no row to keep it beside, or a replay is shown
// in its place).
void dropRecording();
// The recording's share of replayAfterUpdate.
void recordingAfterUpdate();

// ---- Showing a replay (app_replay.cpp) ----

// Showing a replay: its input drives the game instead of the user's, and nothing
// is stored. beginReplay leaves no screen current and sets the world as the
// recording began it; the game screen is installed then (replay_screen.h's
// startReplay does both).
bool replayShowing();
void beginReplay(Replay&& replay, void (*ended)());
// Feeds the next update's input; false once the replay has run out (then,
// after a second of the last picture, `ended` is called once).
bool feedReplayInput();
// The game of the replay shown is over, with this score (nothing is stored).
void shownGameOver(std::int64_t score);
// Stops the replay shown before its end (the viewer left, or shut-down): its
// input drives nothing more and `ended` is not called; the caller puts up the
// next screen.
void stopReplay();
// What the replay shown last ended with.
const ReplaySummary& replayResult();
// The update (from 1) in which the replay shown last reached its game over; 0
// while it has not.
std::uint32_t replayGameOverUpdate();

// After every update: the digest, and the end of a recording or of a replay.
void replayAfterUpdate();

// The digest of the world after an update, folded into `hash`: the player, the
// score and every enemy, bit for bit.
std::uint64_t mixWorldDigest(std::uint64_t hash);
