#pragma once

// What the frame benchmarks (natively and in the browser) share: the fixed
// random states of every module a scene touches, and the wave script's
// pattern with the most enemies put in place of a new game's first wave.

#include <cstddef>
#include <cstdint>

#include "enemy_generator.h"
#include "game_state.h"
#include "particle.h"
#include "util.h"

// 200 stationary drops along a bouncing path, then 30 chasers around the player.
constexpr std::int32_t DENSEST_PATTERN = 25;
constexpr std::size_t DENSEST_ENEMIES = 230;

inline void seedAll()
{
    crtSeed(44);
    particleRandom().seed(11);
    waveRandom().seed(22);
    gameRandom().seed(33);
}

inline void openDensestPattern(GameState& game)
{
    struct Opener : EnemyGenerator {
        using EnemyGenerator::buildPattern;
    };
    game.m_generator.m_commands.clear();
    game.m_generator.m_low = 0;
    game.m_generator.m_up = 0;
    (game.m_generator.*(&Opener::buildPattern))(DENSEST_PATTERN);
}
