// Showing a replay in place of the user's game, and the digest of the world
// that both a recording and a replay shown keep.
#include "app_replay.h"

#include <utility>

#include <glog/logging.h>

#include "dib_section.h"
#include "enemy.h"
#include "app_replay_hooks.h"
#include "enemy_generator.h"
#include "game_random.h"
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

void putState(Xorshift128& random, const std::uint32_t (&words)[4])
{
    random.m_x = words[0];
    random.m_y = words[1];
    random.m_z = words[2];
    random.m_w = words[3];
    // Marked as seeded, or the first draw would replace the restored words with a clock seed.
    random.m_seeded = true;
}

// Builds the summary from what the replay really did and logs any difference from the recorded
// one. Without a game over there is no final score, so the current g_score stands in.
void endShowing(ReplayHooks& h)
{
    h.m_result = ReplaySummary{h.m_shown, h.m_shownSaved ? h.m_shownScore : g_score, h.m_shownDigest};
    LOG(INFO) << "リプレイ終了: " << replaySummaryText(h.m_result);
    const ReplaySummary& recorded = h.m_replay.recorded;
    if (!h.m_shownSaved) {
        LOG(ERROR) << "リプレイがゲームオーバーに届きませんでした";
    }
    if (h.m_result.updates != recorded.updates || h.m_result.score != recorded.score ||
        h.m_result.digest != recorded.digest) {
        LOG(ERROR) << "リプレイが記録と一致しません: 記録 " << replaySummaryText(recorded);
    }
}

}  // namespace

// Recording and showing both fold through here, so fields and their order must stay the same for
// the digests to agree. A changed order would make replays already stored report a mismatch.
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
    // Releases the pointer that recordReplayInput or feedReplayInput held for this update,
    // whichever of the two ran.
    g_pMouse->m_held = false;
    ReplayHooks* h = g_pReplayHooks;
    if (!h || !h->m_showing) {
        recordingAfterUpdate();
        return;
    }
    // m_shown counts the inputs fed, so nothing is folded before the first one. With 3 recorded
    // updates, the worlds after updates 1, 2 and 3 are folded, and the third then closes the
    // result.
    if (h->m_shown > 0 && h->m_shown <= h->m_replay.recorded.updates) {
        h->m_shownDigest = mixWorldDigest(h->m_shownDigest);
        if (h->m_shown == h->m_replay.recorded.updates) {
            endShowing(*h);
        }
    }
}

void shownGameOver(std::int64_t score)
{
    ReplayHooks* h = g_pReplayHooks;
    if (!h) {
        return;
    }
    // Only the first game over sets the update number; a later call still replaces the score.
    if (!h->m_shownSaved) {
        h->m_shownOverAt = h->m_shown;
    }
    h->m_shownSaved = true;
    h->m_shownScore = score;
}

bool replayShowing()
{
    return g_pReplayHooks && g_pReplayHooks->m_showing;
}

// The hooks, game process, camera, renderer and DIB section must all exist: none is checked here.
void beginReplay(Replay&& replay, void (*ended)())
{
    dropRecording();
    // The screen shown until now goes first: what it leaves must not touch the start.
    g_pGameProcess->changeState(nullptr);
    ReplayHooks& h = *g_pReplayHooks;
    h.m_replay = std::move(replay);
    // Made anew after the move, so that it reads the input now kept in the hooks, from its start.
    h.m_reader = ReplayReader(h.m_replay.input);
    h.m_showing = true;
    h.m_shown = 0;
    h.m_held = 0;
    h.m_shownSaved = false;
    h.m_shownOverAt = 0;
    h.m_shownDigest = DIGEST_START;
    h.m_ended = ended;
    LOG(INFO) << "リプレイを再生します: " << replaySummaryText(h.m_replay.recorded);

    const ReplayStart& start = h.m_replay.start;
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
    h.m_pickView = start.pickView;
    // The start holds no projection, so it is rebuilt from the current picture size. The casts
    // keep the fraction: 640 by 480 gives 1.33, not 1.
    g_pRenderer->setProjection(perspective(static_cast<float>(g_pDIBSection->m_width) /
                                           static_cast<float>(g_pDIBSection->m_height)));
}

bool feedReplayInput()
{
    if (!replayShowing()) {
        return false;
    }
    ReplayHooks& h = *g_pReplayHooks;
    ReplayInput input;
    if (h.m_shown < h.m_replay.recorded.updates && h.m_reader.next(input)) {
        g_pMouse->m_held = true;
        g_pMouse->m_heldPosition = Point2{input.x, input.y};
        g_pMouse->m_clicked = input.clicked;
        // The recorded game had drawn a frame before this update, so its pick view was new.
        // Otherwise the previous view stays, even if the camera has moved since, and clicks pick
        // through the same matrix as when recorded.
        if (input.viewFresh) {
            h.m_pickView = g_pCamera->viewMatrix();
        }
        g_pRenderer->m_view = h.m_pickView;
        // Lives the recording saw appear between two updates; no input explains them, so they are
        // added by hand before the update runs.
        g_pPlayer->m_life += static_cast<std::int32_t>(input.addedLives);
        h.m_shown += 1;
        return true;
    }
    // With no recorded updates replayAfterUpdate never reaches its end case, so the result is made
    // here, on the first pass held.
    if (h.m_held == 0 && h.m_replay.recorded.updates == 0) {
        endShowing(h);
    }
    h.m_held += 1;
    if (h.m_held == HOLD_PASSES) {
        // Cleared before the callback, so that `ended` already finds no replay showing and may
        // begin another.
        h.m_showing = false;
        if (h.m_ended) {
            h.m_ended();
        }
    }
    return false;
}

void stopReplay()
{
    if (!replayShowing()) {
        return;
    }
    ReplayHooks& h = *g_pReplayHooks;
    h.m_showing = false;
    g_pMouse->m_held = false;
    LOG(INFO) << "リプレイを途中で終えました: " << h.m_shown << " / " << h.m_replay.recorded.updates << " 更新";
}

const ReplaySummary& replayResult()
{
    // Stands in while there are no hooks, so the returned reference is always valid.
    static const ReplaySummary none;
    return g_pReplayHooks ? g_pReplayHooks->m_result : none;
}

std::uint32_t replayGameOverUpdate()
{
    const ReplayHooks* h = g_pReplayHooks;
    return h && h->m_shownSaved ? h->m_shownOverAt : 0;
}
