#pragma once

#include <cstdint>

#include "enemy_generator.h"
#include "game_random.h"
#include "screen_host.h"
#include "util.h"

// The screen on which the game is played: advances the camera, the player, the
// waves and the enemies, runs the contact passes and removes the dead.
class GameState : public IState {
public:
    void onInit() override;
    void onExit() override;
    void update(float dt) override;
    void draw() override;
    IState* nextState() override;
    ScreenKind kind() const override { return ScreenKind::GAME; }
    std::uint32_t frameCount() const override { return m_frameCount; }

    std::uint32_t m_frameCount = 0;
    EnemyGenerator m_generator;  // queues the first wave when built
};


// How much the lines tremble for the player's lives: more as lives run out.
float trembleForLives(std::int32_t life);

// The contact passes of one update: the player against every collidable enemy
// (then the player is clamped into the arena), then every pair of collidable
// enemies, the earlier one in the list first.
void runContactPasses();
