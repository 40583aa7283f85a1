#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cube.h"

// Enemy states (m_stat).
constexpr std::int32_t E_ST_APPEAR = 11;   // just spawned: blinking, no contact
constexpr std::int32_t E_ST_REVIVE = 12;   // back from the edge: blinking, no contact
constexpr std::int32_t E_ST_NORMAL = 13;   // chasing or aiming
constexpr std::int32_t E_ST_DASH = 14;     // dashing
constexpr std::int32_t E_ST_FUTTOBI = 15;  // knocked away, flying
constexpr std::int32_t E_ST_DYING = 16;    // shrinking before removal
constexpr std::int32_t E_ST_DEAD = 17;     // to be removed

// The contact rules shared by both enemy kinds.
class Enemy : public Cube {
public:
    void onCollide(Cube* pCube) override;
    std::int32_t collStat() const override;
    virtual void spawn(float x, float z, float heading, std::int32_t life, float speed, float size,
                       std::int32_t point) = 0;

    // Knocked away by the other body: scores the chain and starts flying.
    void onHit(const Cube& other);

protected:
    // Both kinds' common start of spawn.
    void spawnBody(float x, float z, float heading, std::int32_t life, float size);
    // E_ST_APPEAR / E_ST_REVIVE: a ghost until its time is up, then E_ST_NORMAL.
    void updateGhost();
    // E_ST_FUTTOBI: flies at 300 until the edge, then revives or starts dying.
    void updateFlying();
    // E_ST_DYING: shrinks by `shrink` of its size per update, sparking.
    void updateDying(float shrink);
    // E_ST_APPEAR / E_ST_REVIVE: shown on updates with bit 2 of the count set.
    bool blinkShown() const;
};

// The active enemies in spawn order. Owns them: whoever removes one deletes it.
class EnemyList {
public:
    EnemyList() = default;
    ~EnemyList() { clear(); }
    EnemyList(const EnemyList&) = delete;
    EnemyList& operator=(const EnemyList&) = delete;

    void push_back(Enemy* enemy) { m_enemies.push_back(enemy); }
    bool empty() const { return m_enemies.empty(); }
    std::size_t size() const { return m_enemies.size(); }
    Enemy* operator[](std::size_t i) const { return m_enemies[i]; }
    std::vector<Enemy*>::const_iterator begin() const { return m_enemies.begin(); }
    std::vector<Enemy*>::const_iterator end() const { return m_enemies.end(); }

    // Deletes the enemies in E_ST_DEAD; the others keep their order.
    void removeDead();
    // Deletes every enemy. The storage is kept for the next game.
    void clear();

private:
    std::vector<Enemy*> m_enemies;
};

extern EnemyList g_enemyList;
