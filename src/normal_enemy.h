#pragma once

#include "enemy.h"

// Turns toward the player and chases it.
class NormalEnemy : public Enemy {
public:
    void update(float dt) override;
    void draw() override;
    void spawn(float x, float z, float heading, std::int32_t life, float speed, float size,
               std::int32_t point) override;

    float m_maxSpeed = 0.0f;  // the speed the chase eases toward
};
