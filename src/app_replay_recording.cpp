// Recording the game the user plays, from the tutorial's click to the game
// over, and keeping its replay beside the stored score.
#include "app_replay.h"

#include <string>
#include <vector>

#include <glog/logging.h>

#include "enemy_generator.h"
#include "game_state.h"
#include "particle.h"
#include "player.h"
#include "renderer.h"
#include "replay_files.h"
#include "util.h"
#include "window.h"

ReplayRecorder* g_pReplayRecorder = nullptr;

namespace {

bool s_viewFresh = false;  // a frame was drawn since the last recorded update
bool s_noted = false;      // this update's input was recorded
std::int32_t s_lastLife = 0;
std::uint64_t s_digest = DIGEST_START;
bool s_gameOver = false;
std::int64_t s_savedId = -1;
std::int64_t s_savedScore = 0;

bool recording()
{
    return g_pReplayRecorder && g_pReplayRecorder->active();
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
void keepRecording()
{
    const ReplaySummary summary{g_pReplayRecorder->updates(), s_savedScore, s_digest};
    const std::vector<std::uint8_t>& bytes = g_pReplayRecorder->finish(summary);
    const std::string name = replayName(s_savedId, s_savedScore);
    if (storeReplay(s_savedId, s_savedScore, bytes)) {
        LOG(INFO) << "リプレイを保存しました: " << name << " " << replaySummaryText(summary) << " (" << bytes.size()
                  << " バイト)";
    } else {
        LOG(ERROR) << "リプレイを保存できませんでした: " << name;
    }
}

}  // namespace

void replayGameStarting()
{
    if (replayShowing() || !g_pReplayRecorder) {
        return;
    }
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
    g_pReplayRecorder->begin(start);
    s_viewFresh = false;
    s_noted = false;
    s_digest = DIGEST_START;
    s_gameOver = false;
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
    input.viewFresh = s_viewFresh;
    input.addedLives = life > s_lastLife ? static_cast<std::uint32_t>(life - s_lastLife) : 0;
    s_viewFresh = false;
    s_noted = g_pReplayRecorder->add(input);
}

void recordingAfterUpdate()
{
    if (!recording()) {
        return;
    }
    s_lastLife = g_pPlayer->m_life;
    if (s_noted) {
        s_digest = mixWorldDigest(s_digest);
        s_noted = false;
    }
    if (s_gameOver) {
        keepRecording();
    }
}

void replayFrameDrawn()
{
    s_viewFresh = true;
}

void keepRecordedGame(std::int64_t id, std::int64_t score)
{
    if (!recording()) {
        return;
    }
    s_gameOver = true;
    s_savedId = id;
    s_savedScore = score;
}

void dropRecording()
{
    if (g_pReplayRecorder) {
        g_pReplayRecorder->stop();
    }
}
