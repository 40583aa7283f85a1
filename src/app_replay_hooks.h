#pragma once

// What the replay hooks (app_replay.h) keep between passes, in one object that
// App::setup creates and App::teardown releases: the recording of the user's
// game and the replay shown in its place. Only the two halves of the hooks
// (app_replay.cpp, app_replay_recording.cpp) and the game's start-up see it.

#include <cstdint>

#include "math.h"
#include "replay.h"

class ReplayHooks {
public:
    // ---- Recording the user's game ----
    // Reserved ahead, so that recording allocates nothing while a game runs.
    ReplayRecorder m_recorder;
    bool m_viewFresh = false;  // a frame was drawn since the last recorded update
    bool m_noted = false;      // this update's input was recorded
    std::int32_t m_lastLife = 0;
    std::uint64_t m_recordedDigest = DIGEST_START;
    bool m_gameOver = false;
    std::int64_t m_savedId = -1;
    std::int64_t m_savedScore = 0;

    // ---- Showing a replay ----
    bool m_showing = false;
    Replay m_replay;
    ReplayReader m_reader{m_replay.input};
    std::uint32_t m_shown = 0;  // updates fed
    std::uint32_t m_held = 0;   // passes the last picture has stayed up
    bool m_shownSaved = false;  // the replay reached its game over
    std::uint32_t m_shownOverAt = 0;
    std::int64_t m_shownScore = 0;
    std::uint64_t m_shownDigest = DIGEST_START;
    Matrix4 m_pickView{1};
    void (*m_ended)() = nullptr;
    ReplaySummary m_result;
};

extern ReplayHooks* g_pReplayHooks;
