#pragma once

// Plays a submitted replay with the game's own core, headless: no window, no
// sound, no file. The core keeps its world in process-wide singletons, so a
// process holds one Verifier and plays one replay at a time (the board runs
// several such processes, see VerifierPool).

#include <cstddef>
#include <cstdint>
#include <string>

#include "replay.h"

struct VerifyLimits {
    // A game longer than this is refused before it is played: an hour of play.
    std::uint32_t maxUpdates = 60 * 60 * 60;
    // CPU time of the playing thread: at the rate of 3-minute games an hour of
    // play takes some 1.2 s in a Release build; later waves are denser.
    double maxCpuSeconds = 10.0;
};

enum class PlayOutcome {
    PLAYED,      // to the file's last update, or to its game over when the file goes on after it
    TOO_LONG,    // more updates than the limit
    TOO_SLOW,    // the CPU budget ran out first
    FAILED,      // the core could not be brought up
    IMPOSSIBLE,  // an update's pointer picks no floor point (reached.updates says which)
};

// What playing a replay reached.
struct PlayResult {
    PlayOutcome outcome = PlayOutcome::FAILED;
    ReplaySummary reached;
    std::uint32_t gameOverAt = 0;  // the update of the game over, 0 for none
    double cpuSeconds = 0.0;
};

class Verifier {
public:
    // Brings up the core over the headless platform, the scores in memory.
    Verifier();
    ~Verifier();
    Verifier(const Verifier&) = delete;
    Verifier& operator=(const Verifier&) = delete;

    bool ready() const { return m_ready; }
    // Plays a parsed replay to its last update, within the limits. Play stops
    // at the game over (what comes after it proves nothing), and before an
    // update the game itself could not survive (its pick's fatal check): no
    // game recorded such a file.
    PlayResult play(Replay&& replay, const VerifyLimits& limits);

private:
    bool m_ready = false;
};

// CPU seconds the calling thread has used.
double threadCpuSeconds();
