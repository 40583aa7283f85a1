// The game screen.
#include "game_state.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <glog/logging.h>

#include "app_hud.h"
#include "audio.h"
#include "enemy.h"
#include "player.h"
#include "record.h"
#include "record_state.h"
#include "renderer.h"
#include "window.h"

namespace {

const Sound MUSIC[] = {SND_NE4, SND_SAKURA, SND_TT};

}  // namespace

float trembleForLives(std::int32_t life)
{
    return static_cast<float>(std::max(5 - life, 0)) * 0.2f;
}

void runContactPasses()
{
    Player& player = *g_pPlayer;
    if (player.m_collidable) {
        for (Enemy* enemy : g_enemyList) {
            if (enemy->m_collidable && isOverlap(player.m_size, player.m_angle, enemy->m_size, enemy->m_angle,
                                                 player.m_pos, enemy->m_pos)) {
                player.onCollide(enemy);
                enemy->onCollide(&player);
            }
        }
    }
    player.clampToField();

    // No contact between enemies moves or resizes one (a push is a force, used
    // by the next move; a knock turns it), so their places and corner radii are
    // read once into an array, and the far pairs, most of them, are settled
    // there instead of through every enemy's object. Headings and states are
    // read as the pairs come, since a knock changes them.
    struct Reach {
        float x;
        float z;
        float r;
    };
    static std::vector<Reach> reach;
    const std::size_t count = g_enemyList.size();
    reach.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
        const Enemy* e = g_enemyList[k];
        reach[k] = Reach{e->m_pos.x, e->m_pos.z, cornerRadius(e->m_size)};
    }
    for (std::size_t i = 0; i < count; ++i) {
        Enemy* a = g_enemyList[i];
        if (!a->m_collidable) {
            continue;
        }
        const Reach ra = reach[i];
        for (std::size_t j = i + 1; j < count; ++j) {
            const Reach& rb = reach[j];
            if (!withinReach(ra.r, rb.r, rb.x - ra.x, rb.z - ra.z)) {
                continue;
            }
            Enemy* b = g_enemyList[j];
            if (b->m_collidable && cornersOverlap(ra.r, a->m_angle, rb.r, b->m_angle, a->m_pos, b->m_pos)) {
                a->onCollide(b);
                b->onCollide(a);
            }
        }
    }
}

void GameState::onInit()
{
    LOG(INFO) << "GameState::onInit()";
    m_frameCount = 0;
    g_lastRecordId = -1;
    g_score = 0;
    g_pPlayer->reset();
    setMessage(u"");
    const Sound music = MUSIC[gameRandom().next() % 3];
    playSound(music, true);
    g_pCamera->m_orbitAngle = ORBIT_START;
    g_pCamera->m_orbit = false;
    g_showScore = true;
    g_showLife = true;
}

void GameState::onExit()
{
    g_pPlayer->reset();
    g_enemyList.clear();
    setMessage(u"");
    g_pRenderer->m_shake = 0.0f;
    for (Sound music : MUSIC) {
        stopSound(music);
    }
    // The score stays on for the results screen.
    g_showLife = false;
}

void GameState::update(float dt)
{
    g_pCamera->update();
    m_frameCount += 1;
    g_pPlayer->update(dt);
    m_generator.update(dt);
    if (m_frameCount % 10 % 2 == 0) {
        // Keeps the line jitter's sequence moving as it always has.
        (void)crtRand();
    }
    for (Enemy* enemy : g_enemyList) {
        enemy->update(dt);
    }
    runContactPasses();
    g_enemyList.removeDead();
    if (g_pPlayer->m_stat == P_ST_GAMEOVER) {
        g_pRenderer->m_shake += 0.001f;
    } else {
        g_pRenderer->m_shake = trembleForLives(g_pPlayer->m_life);
    }
}

void GameState::draw() {}

IState* GameState::nextState()
{
    if (g_pPlayer->m_stat == P_ST_GAMEOVER && g_pMouse->m_clicked) {
        return new RecordState();
    }
    return nullptr;
}
