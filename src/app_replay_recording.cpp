// Recording the game the user plays, from the tutorial's click to the game
// over, and keeping its replay beside the stored score.
#include "app_replay.h"

#include <string>
#include <vector>

#include <glog/logging.h>

#include "app_replay_hooks.h"
#include "enemy_generator.h"
#include "game_random.h"
#include "particle.h"
#include "player.h"
#include "renderer.h"
#include "replay_files.h"
#include "util.h"
#include "window.h"

ReplayHooks* g_pReplayHooks = nullptr;

namespace {

bool recording()
{
    return g_pReplayHooks && g_pReplayHooks->m_recorder.active();
}

void takeState(Xorshift128& random, std::uint32_t (&words)[4])
{
    // An instance that has not drawn yet takes its clock word now rather than
    // at its first draw, so that the start holds it.
    if (!random.m_seeded) {
        random.seed(timeNow());
    }
    words[0] = random.m_x;
    words[1] = random.m_y;
    words[2] = random.m_z;
    words[3] = random.m_w;
}

// Writes the finished recording; the platform decides which older replays stay
// beside it. Only logs: the score is stored already, whatever happens here.
void keepRecording(ReplayHooks& h)
{
    const ReplaySummary summary{h.m_recorder.updates(), h.m_savedScore, h.m_recordedDigest};
    const std::vector<std::uint8_t>& bytes = h.m_recorder.finish(summary);
    const std::string name = replayName(h.m_savedId, h.m_savedScore);
    if (storeReplay(h.m_savedId, h.m_savedScore, bytes)) {
        LOG(INFO) << "リプレイを保存しました: " << name << " " << replaySummaryText(summary) << " (" << bytes.size()
                  << " バイト)";
    } else {
        LOG(ERROR) << "リプレイを保存できませんでした: " << name;
    }
}

}  // namespace

void replayGameStarting()
{
    if (replayShowing() || !g_pReplayHooks) {
        return;
    }
    ReplayHooks& h = *g_pReplayHooks;
    ReplayStart start;
    takeState(particleRandom(), start.particle);
    takeState(waveRandom(), start.wave);
    takeState(gameRandom(), start.game);
    start.crt = crtState();
    const Camera& camera = *g_pCamera;
    start.eye = camera.m_eye;
    start.target = camera.m_target;
    start.height = camera.m_height;
    start.distance = camera.m_distance;
    start.orbitAngle = camera.m_orbitAngle;
    start.orbit = camera.m_orbit;
    start.pickView = g_pRenderer->m_view;
    h.m_recorder.begin(start);
    h.m_viewFresh = false;
    h.m_noted = false;
    h.m_recordedDigest = DIGEST_START;
    h.m_gameOver = false;
}

void recordReplayInput()
{
    if (!recording()) {
        return;
    }
    const Point2 pointer = g_pMouse->position();
    g_pMouse->m_held = true;
    g_pMouse->m_heldPosition = pointer;
    const std::int32_t life = g_pPlayer->m_life;
    ReplayInput input;
    input.x = pointer.x;
    input.y = pointer.y;
    input.clicked = g_pMouse->m_clicked;
    ReplayHooks& h = *g_pReplayHooks;
    input.viewFresh = h.m_viewFresh;
    input.addedLives = life > h.m_lastLife ? static_cast<std::uint32_t>(life - h.m_lastLife) : 0;
    h.m_viewFresh = false;
    h.m_noted = h.m_recorder.add(input);
}

void recordingAfterUpdate()
{
    if (!recording()) {
        return;
    }
    ReplayHooks& h = *g_pReplayHooks;
    h.m_lastLife = g_pPlayer->m_life;
    if (h.m_noted) {
        h.m_recordedDigest = mixWorldDigest(h.m_recordedDigest);
        h.m_noted = false;
    }
    if (h.m_gameOver) {
        keepRecording(h);
    }
}

void replayFrameDrawn()
{
    if (g_pReplayHooks) {
        g_pReplayHooks->m_viewFresh = true;
    }
}

void keepRecordedGame(std::int64_t id, std::int64_t score)
{
    if (!recording()) {
        return;
    }
    ReplayHooks& h = *g_pReplayHooks;
    h.m_gameOver = true;
    h.m_savedId = id;
    h.m_savedScore = score;
}

void dropRecording()
{
    if (g_pReplayHooks) {
        g_pReplayHooks->m_recorder.stop();
    }
}
