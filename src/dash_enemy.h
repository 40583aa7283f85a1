#pragma once

#include "enemy.h"

// Takes aim at the player, then charges in a straight line. Worth 50 more.
class DashEnemy : public Enemy {
public:
    void update(float dt) override;
    void draw() override;
    // The speed is not used: the dash enemy's speeds are fixed.
    void spawn(float x, float z, float heading, std::int32_t life, float speed, float size,
               std::int32_t point) override;

private:
    // E_ST_NORMAL: turns toward the player and dashes once aimed.
    void aimAndDash(float aim);
    void emitDashTrail();

public:

    float m_dashSize = 0.0f;  // half size grown toward during a dash
    float m_baseSize = 0.0f;  // half size given at spawn
};
