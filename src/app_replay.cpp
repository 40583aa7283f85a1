// Showing a replay in place of the user's game, and the digest of the world
// that both a recording and a replay shown keep.
#include "app_replay.h"

#include <utility>

#include <glog/logging.h>

#include "dib_section.h"
#include "enemy.h"
#include "enemy_generator.h"
#include "game_state.h"
#include "particle.h"
#include "player.h"
#include "record.h"
#include "renderer.h"
#include "screen_host.h"
#include "util.h"
#include "window.h"

namespace {

// Passes the last picture of a replay stays up before it ends.
constexpr std::uint32_t HOLD_PASSES = 60;

bool s_showing = false;
Replay s_replay;
ReplayReader s_reader(s_replay.input);
std::uint32_t s_shown = 0;
std::uint32_t s_held = 0;
bool s_shownSaved = false;
std::uint32_t s_shownOverAt = 0;
std::int64_t s_savedScore = 0;
std::uint64_t s_digest = DIGEST_START;
Matrix4 s_pickView{1};
void (*s_ended)() = nullptr;
ReplaySummary s_result;

void putState(Xorshift128& random, const std::uint32_t (&words)[4])
{
    random.m_x = words[0];
    random.m_y = words[1];
    random.m_z = words[2];
    random.m_w = words[3];
    random.m_seeded = true;
}

void endShowing()
{
    s_result = ReplaySummary{s_shown, s_shownSaved ? s_savedScore : g_score, s_digest};
    LOG(INFO) << "リプレイ終了: " << replaySummaryText(s_result);
    const ReplaySummary& recorded = s_replay.recorded;
    if (!s_shownSaved) {
        LOG(ERROR) << "リプレイがゲームオーバーに届きませんでした";
    }
    if (s_result.updates != recorded.updates || s_result.score != recorded.score ||
        s_result.digest != recorded.digest) {
        LOG(ERROR) << "リプレイが記録と一致しません: 記録 " << replaySummaryText(recorded);
    }
}

}  // namespace

std::uint64_t mixWorldDigest(std::uint64_t hash)
{
    const Player& p = *g_pPlayer;
    mixDigest(hash, p.m_pos.x);
    mixDigest(hash, p.m_pos.z);
    mixDigest(hash, p.m_angle);
    mixDigest(hash, p.m_stat);
    mixDigest(hash, p.m_life);
    mixDigest(hash, p.m_power);
    mixDigest(hash, g_score);
    mixDigest(hash, static_cast<std::uint64_t>(g_enemyList.size()));
    for (const Enemy* e : g_enemyList) {
        mixDigest(hash, e->m_pos.x);
        mixDigest(hash, e->m_pos.z);
        mixDigest(hash, e->m_angle);
        mixDigest(hash, e->m_stat);
    }
    return hash;
}

void replayAfterUpdate()
{
    g_pMouse->m_held = false;
    if (!s_showing) {
        recordingAfterUpdate();
        return;
    }
    if (s_shown > 0 && s_shown <= s_replay.recorded.updates) {
        s_digest = mixWorldDigest(s_digest);
        if (s_shown == s_replay.recorded.updates) {
            endShowing();
        }
    }
}

void shownGameOver(std::int64_t score)
{
    if (!s_shownSaved) {
        s_shownOverAt = s_shown;
    }
    s_shownSaved = true;
    s_savedScore = score;
}

bool replayShowing()
{
    return s_showing;
}

void startReplay(Replay&& replay, void (*ended)())
{
    dropRecording();
    // The screen shown until now goes first: what it leaves must not touch the start.
    g_pGameProcess->changeState(nullptr);
    s_replay = std::move(replay);
    s_reader = ReplayReader(s_replay.input);
    s_showing = true;
    s_shown = 0;
    s_held = 0;
    s_shownSaved = false;
    s_shownOverAt = 0;
    s_digest = DIGEST_START;
    s_ended = ended;
    LOG(INFO) << "リプレイを再生します: " << replaySummaryText(s_replay.recorded);

    const ReplayStart& start = s_replay.start;
    putState(particleRandom(), start.particle);
    putState(waveRandom(), start.wave);
    putState(gameRandom(), start.game);
    crtSeed(start.crt);
    Camera& camera = *g_pCamera;
    camera.m_eye = start.eye;
    camera.m_target = start.target;
    camera.m_height = start.height;
    camera.m_distance = start.distance;
    camera.m_orbitAngle = start.orbitAngle;
    camera.m_orbit = start.orbit;
    s_pickView = start.pickView;
    g_pRenderer->setProjection(perspective(static_cast<float>(g_pDIBSection->m_width) /
                                           static_cast<float>(g_pDIBSection->m_height)));
    g_pGameProcess->changeState(new GameState());
}

bool feedReplayInput()
{
    if (!s_showing) {
        return false;
    }
    ReplayInput input;
    if (s_shown < s_replay.recorded.updates && s_reader.next(input)) {
        g_pMouse->m_held = true;
        g_pMouse->m_heldPosition = Point2{input.x, input.y};
        g_pMouse->m_clicked = input.clicked;
        if (input.viewFresh) {
            s_pickView = g_pCamera->viewMatrix();
        }
        g_pRenderer->m_view = s_pickView;
        g_pPlayer->m_life += static_cast<std::int32_t>(input.addedLives);
        s_shown += 1;
        return true;
    }
    if (s_held == 0 && s_replay.recorded.updates == 0) {
        endShowing();
    }
    s_held += 1;
    if (s_held == HOLD_PASSES) {
        s_showing = false;
        if (s_ended) {
            s_ended();
        }
    }
    return false;
}

void stopReplay()
{
    if (!s_showing) {
        return;
    }
    s_showing = false;
    g_pMouse->m_held = false;
    LOG(INFO) << "リプレイを途中で終えました: " << s_shown << " / " << s_replay.recorded.updates << " 更新";
}

const ReplaySummary& replayResult()
{
    return s_result;
}

std::uint32_t replayGameOverUpdate()
{
    return s_shownSaved ? s_shownOverAt : 0;
}
