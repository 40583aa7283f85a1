#pragma once

#include <cstdint>

#include "cube.h"

// Player states (m_stat).
constexpr std::int32_t P_ST_MUTEKI = 1;            // invincible after a start or a blow-away
constexpr std::int32_t P_ST_NORMAL = 2;            // steering, gaining power
constexpr std::int32_t P_ST_TACKLE = 3;            // tackling
constexpr std::int32_t P_ST_FUTTOBI = 4;           // blown away by an enemy
constexpr std::int32_t P_ST_FUTTOBI_NOMUTEKI = 5;  // blown away by a clash with a dash
constexpr std::int32_t P_ST_FALL = 6;              // no life left: shrinking
constexpr std::int32_t P_ST_GAMEOVER = 7;

constexpr std::int32_t PLAYER_MAX_POWER = 120;

// The centre message once the game is over.
constexpr char16_t GAME_OVER_MESSAGE[] = u"game over";

// The player's box: follows the floor point under the cursor, tackles on a
// click, drives the camera, saves the score when the game is over.
class Player : public Cube {
public:
    void update(float dt) override;
    void onCollide(Cube* pCube) override;
    void draw() override;
    std::int32_t collStat() const override;
    // The start of a game: centre, three lives, invincible.
    virtual void reset();

    // Frames a tackle lasts with the current power; 0 below power 30.
    std::uint32_t tackleDuration() const;
    void addPower(std::int32_t delta);

private:
    // Steering toward the cursor, gaining power; a click with power starts a tackle.
    void steer(float aim, float dist);
    // The end of a blow-away: invincible again, or the fall when no life is left.
    void endBlowAway();
    void emitTackleTrail();

public:

    float m_tackleSize = 0.0f;
    std::uint32_t m_tackleFrames = 0;
    std::int32_t m_power = 0;
    // Called once when the fall ends the game, before the game-over message:
    // the world knows nothing of scores and replays (game_end.h).
    void (*m_gameOver)() = nullptr;
};

extern Player* g_pPlayer;
