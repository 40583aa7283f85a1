// The headless core: the game's screens and world on the null platform
// (src/platform/null), with nothing drawn.
#include "verifier.h"

#include <time.h>

#include <cmath>

#include <glog/logging.h>

#include "app.h"
#include "app_replay.h"
#include "frame_step.h"
#include "math.h"
#include "particle.h"
#include "platform/null/null_platform.h"
#include "record.h"
#include "platform/null/null_platform.h"
#include "renderer.h"
#include "replay_screen.h"
#include "screen_host.h"
#include "title_state.h"
#include "window.h"

namespace {

// Updates between two looks at the CPU clock (about a millisecond's worth).
constexpr std::uint32_t CLOCK_EVERY = 64;

bool s_ended = false;

// The floor point the coming update's player picks (getMouseFieldPos), found
// here first: where it is not a number the core's check would end the
// process, as it would have ended the game that recorded such a file.
bool pickable()
{
    const Point2 cursor = g_pMouse->position();
    const Vec3 pos = floorUnder(g_pRenderer->m_view, g_pRenderer->m_projection, cursor.x, cursor.y);
    return !std::isnan(pos.x) && !std::isnan(pos.z);
}

}  // namespace

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

Verifier::Verifier()
{
    resetNullPlatform();
    m_ready = App::setup(":memory:");
    if (m_ready) {
        g_pGameProcess->changeState(new TitleState());
    }
}

Verifier::~Verifier()
{
    if (g_pGameProcess) {
        g_pGameProcess->changeState(nullptr);
    }
    App::teardown();
}

PlayResult Verifier::play(Replay&& replay, const VerifyLimits& limits)
{
    PlayResult result;
    if (!m_ready) {
        return result;
    }
    if (replay.recorded.updates > limits.maxUpdates) {
        result.outcome = PlayOutcome::TOO_LONG;
        return result;
    }
    const double start = threadCpuSeconds();
    const std::uint32_t recordedUpdates = replay.recorded.updates;
    s_ended = false;
    startReplay(std::move(replay), [] { s_ended = true; });
    // The frame loop's passes without the drawing: what the game decides does
    // not depend on the pictures (the view a pick goes through is the replay's,
    // and every update played is the game screen's, whose player picks).
    result.outcome = PlayOutcome::PLAYED;
    std::uint32_t done = 0;
    for (; feedReplayInput(); ++done) {
        if (!pickable()) {
            result.outcome = PlayOutcome::IMPOSSIBLE;
            break;
        }
        g_pGameProcess->update(FRAME_STEP);
        replayAfterUpdate();
        if (replayGameOverUpdate() != 0) {
            // The first update after the game over is where play stops.
            done += 1;
            break;
        }
        if (done % CLOCK_EVERY != CLOCK_EVERY - 1) {
            continue;
        }
        // The particles the game emits age as the frame loop's passes would
        // age them, a stretch at a time: nothing the game decides looks at
        // them, and never retired they would grow the worker with every game.
        g_pParticleGroup->update(CLOCK_EVERY);
        if (threadCpuSeconds() - start > limits.maxCpuSeconds) {
            result.outcome = PlayOutcome::TOO_SLOW;
            break;
        }
    }
    result.cpuSeconds = threadCpuSeconds() - start;
    if (result.outcome == PlayOutcome::IMPOSSIBLE) {
        result.reached.updates = done + 1;
    } else if (result.outcome == PlayOutcome::PLAYED) {
        result.gameOverAt = replayGameOverUpdate();
        result.reached = done == recordedUpdates ? replayResult() : ReplaySummary{done, g_score, 0};
    }
    stopReplay();
    // The next replay starts from a screen of its own; none is left running.
    g_pGameProcess->changeState(new TitleState());
    return result;
}
