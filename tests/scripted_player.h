#pragma once

// A scripted player for the game screen on the null platform: the cursor goes
// for the oldest enemy (or circles while there is none), and the player clicks
// when that enemy is within reach, and every 97th update anyway.

#include <cmath>

#include "enemy.h"
#include "float_math.h"
#include "player.h"
#include "world_fixture.h"

// Puts the cursor for the game screen's update `frame`; returns whether it clicks.
inline bool scriptedInput(int frame)
{
    if (g_enemyList.empty()) {
        const float a = static_cast<float>(frame) * 0.02f;
        WorldTest::aimAt(150.0f * floatCos(a), 150.0f * floatSin(a));
        return frame % 97 == 0;
    }
    const Enemy& oldest = *g_enemyList[0];
    WorldTest::aimAt(oldest.m_pos.x, oldest.m_pos.z);
    const float dx = oldest.m_pos.x - g_pPlayer->m_pos.x;
    const float dz = oldest.m_pos.z - g_pPlayer->m_pos.z;
    return dx * dx + dz * dz < 60.0f * 60.0f || frame % 97 == 0;
}
