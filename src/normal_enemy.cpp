// The chasing enemy.
#include "normal_enemy.h"

#include "float_math.h"
#include "math.h"
#include "player.h"

// spawn stores the settings on top of what spawnBody sets up, and each update then counts, acts on
// the current state, clamps to the field and moves, in that order.
void NormalEnemy::spawn(float x, float z, float heading, std::int32_t life, float speed, float size,
                        std::int32_t point)
{
    spawnBody(x, z, heading, life, size);
    m_kind = C_KIND_NORMAL_ENEMY;
    m_point = point;
    m_maxSpeed = speed;
}

void NormalEnemy::update(float dt)
{
    m_statCount += 1;
    const FieldVec dv{g_pPlayer->m_pos.x - m_pos.x, g_pPlayer->m_pos.z - m_pos.z};
    const float aim = floatAtan2(dv.z, dv.x);
    CHECK_NOT_NAN(dv.x) << "IS NOT NAN!";

    const std::int32_t old = m_stat;
    switch (m_stat) {
    case E_ST_APPEAR:
    case E_ST_REVIVE:
        updateGhost();
        break;
    case E_ST_NORMAL:
        // Both factors apply per update, not scaled by dt: with m_maxSpeed 10, a speed of 0
        // becomes 0.3, then 0.591.
        m_angle += angleDifference(aim, m_angle) * 0.02f;
        m_speed += (m_maxSpeed - m_speed) * 0.03f;
        break;
    case E_ST_FUTTOBI:
        updateFlying();
        break;
    case E_ST_DYING:
        updateDying(0.03f);
        break;
    default:
        break;
    }
    // The handlers above may change m_stat; since the count rises before the switch, a new state's
    // first update sees 1.
    if (m_stat != old) {
        m_statCount = 0;
    }

    CHECK_NOT_NAN(m_pos.x) << "IS NOT NAN!";
    // Clamped before the move: a flying enemy is found beyond the edge next update.
    clampToField();
    move(dt);
    CHECK_NOT_NAN(m_pos.x) << "IS NOT NAN!";
}

void NormalEnemy::draw()
{
    if (blinkShown()) {
        Cube::draw();
    }
}
