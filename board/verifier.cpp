// The headless core: the game's screens and world on the null platform
// (src/platform/null), with nothing drawn.
#include "verifier.h"

#include <time.h>

#include <glog/logging.h>

#include "app.h"
#include "app_replay.h"
#include "frame_step.h"
#include "platform/null/null_platform.h"
#include "replay_screen.h"
#include "screen_host.h"
#include "title_state.h"

namespace {

// Updates between two looks at the CPU clock (about a millisecond's worth).
constexpr std::uint32_t CLOCK_EVERY = 64;

bool s_ended = false;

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
    s_ended = false;
    startReplay(std::move(replay), [] { s_ended = true; });
    // The frame loop's passes without the drawing: what the game decides does
    // not depend on the pictures (the view a pick goes through is the replay's).
    result.outcome = PlayOutcome::PLAYED;
    for (std::uint32_t done = 0; feedReplayInput(); ++done) {
        g_pGameProcess->update(FRAME_STEP);
        replayAfterUpdate();
        if (done % CLOCK_EVERY == CLOCK_EVERY - 1 && threadCpuSeconds() - start > limits.maxCpuSeconds) {
            result.outcome = PlayOutcome::TOO_SLOW;
            break;
        }
    }
    result.cpuSeconds = threadCpuSeconds() - start;
    if (result.outcome == PlayOutcome::PLAYED) {
        result.reached = replayResult();
        result.gameOverAt = replayGameOverUpdate();
    }
    // The next replay starts from a screen of its own; none is left running.
    g_pGameProcess->changeState(new TitleState());
    return result;
}
