// Contact rules and shared behaviour of the enemies, and the active-enemy list.
#include "enemy.h"

#include <algorithm>

#include "audio.h"
#include "float_math.h"
#include "particle.h"
#include "record.h"

EnemyList g_enemyList;

namespace {

constexpr float FLY_SPEED = 300.0f;
constexpr std::uint32_t DYING_FRAMES = 90;

const char GHOST_CONTACT[] = "ゆうれい状態のときは当たり判定がないのでonCollideに来ないはず";

}  // namespace

std::int32_t Enemy::collStat() const
{
    switch (m_stat) {
    case E_ST_NORMAL:
        return C_COL_ST_NORMAL;
    case E_ST_DASH:
        return C_COL_ST_ATTACK;
    case E_ST_FUTTOBI:
        return C_COL_ST_FUTTOBI;
    default:
        return C_COL_ST_NONE;
    }
}

void Enemy::onCollide(Cube* pCube)
{
    CHECK(pCube->collStat() != C_COL_ST_NONE) << GHOST_CONTACT;
    CHECK(collStat() != C_COL_ST_NONE) << GHOST_CONTACT;
    if (pCube->m_kind == C_KIND_PLAYER) {
        // What happens to the player is the player's own business.
        if (pCube->collStat() == C_COL_ST_ATTACK && collStat() == C_COL_ST_NORMAL) {
            onHit(*pCube);
        }
        return;
    }
    // Knocks travel from a flying enemy to an ordinary one; anything else pushes apart.
    if (collStat() == C_COL_ST_NORMAL && pCube->collStat() == C_COL_ST_FUTTOBI) {
        onHit(*pCube);
    } else {
        repel(*pCube);
    }
}

void Enemy::onHit(const Cube& other)
{
    playSound(SND_HIT4);
    m_life -= 1;
    // Each knock of a chain is worth more than the one that caused it.
    const std::int32_t gain = other.m_point + m_point + 1;
    g_score += gain;
    m_point = gain;
    m_statCount = 0;
    m_stat = E_ST_FUTTOBI;
    m_color = 0xffa0a0a0u;
    m_angle = floatAtan2(m_pos.z - other.m_pos.z, m_pos.x - other.m_pos.x);
    m_collidable = true;
}

void Enemy::spawnBody(float x, float z, float heading, std::int32_t life, float size)
{
    m_pos = FieldVec{x, z};
    m_angle = heading;
    m_life = life;
    m_size = size;
    m_speed = 0.0f;
    m_color = 0xffffffffu;
    m_stat = E_ST_APPEAR;
    m_statCount = 0;
    m_collidable = false;
}

void Enemy::updateGhost()
{
    // A new enemy stands for 61 updates, a revived one for 121, then chases from rest.
    const std::uint32_t frames = m_stat == E_ST_APPEAR ? 60 : 120;
    if (m_statCount > frames) {
        m_stat = E_ST_NORMAL;
        m_speed = 0.0f;
        m_collidable = true;
    }
}

void Enemy::updateFlying()
{
    m_speed = FLY_SPEED;
    g_pParticleGroup->emit(3, Vec3{m_pos.x, m_size, m_pos.z}, PI - m_angle, 0.4f, 0.0f, 0.4f, 50.0f, 50.0f, 50, 50,
                           Vec3{}, Vec3{40.0f, 20.0f, 40.0f}, 0xff404040u);
    if (!isOutOfField()) {
        return;
    }
    m_speed = 0.0f;
    m_collidable = false;
    if (m_life > 0) {
        m_stat = E_ST_REVIVE;
        m_color = 0xffffffffu;
        playSound(SND_REVIRTH);
    } else {
        m_stat = E_ST_DYING;
        playSound(SND_FIRE);
    }
}

void Enemy::updateDying(float shrink)
{
    m_size -= m_size * shrink;
    // Six sparks a frame at first, two at the end.
    const std::int64_t left = std::max<std::int64_t>(static_cast<std::int64_t>(DYING_FRAMES) - m_statCount, 0);
    const std::uint32_t count = static_cast<std::uint32_t>(left / 20 + 2);
    g_pParticleGroup->emit(count, Vec3{m_pos.x, 0.0f, m_pos.z}, 0.0f, 0.2f, PI / 2.0f, 0.2f, 100.0f, 100.0f, 50, 50,
                           Vec3{0.0f, -100.0f, 0.0f}, Vec3{150.0f, 0.0f, 150.0f}, 0xffff0000u);
    if (m_statCount > DYING_FRAMES) {
        m_stat = E_ST_DEAD;
    }
}

bool Enemy::blinkShown() const
{
    if (m_stat != E_ST_APPEAR && m_stat != E_ST_REVIVE) {
        return true;
    }
    return (m_statCount & 2u) != 0;
}

void EnemyList::removeDead()
{
    std::size_t kept = 0;
    for (Enemy* e : m_enemies) {
        if (e->m_stat == E_ST_DEAD) {
            delete e;
        } else {
            m_enemies[kept++] = e;
        }
    }
    m_enemies.resize(kept);
}

void EnemyList::clear()
{
    for (Enemy* e : m_enemies) {
        delete e;
    }
    m_enemies.clear();
}
