#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "util.h"

// One queued step of the wave generator. The destructor comes last so the two
// operations keep their slots.
class IEnemyGeneratorCommand {
public:
    virtual bool isFinished() = 0;
    // One frame of the command; dt is handed down but no command needs it.
    virtual void execute(float dt) = 0;
    virtual ~IEnemyGeneratorCommand() = default;
};

// Queues the waves of enemies: runs one command per frame, and when the queue
// and the field are both empty grades the wave just cleared, picks the next
// pattern and queues it. The constructor queues the first wave.
class EnemyGenerator {
public:
    EnemyGenerator();
    virtual ~EnemyGenerator();
    EnemyGenerator(const EnemyGenerator&) = delete;
    EnemyGenerator& operator=(const EnemyGenerator&) = delete;

    // Once per game frame.
    void update(float dt);

    std::uint32_t m_tick = 0;  // frames since the current wave was queued
    // The current wave's clearing window, in frames: cleared before m_low is
    // fast, from m_up on slow.
    std::uint32_t m_up = 0;
    std::uint32_t m_low = 0;
    std::uint32_t m_slowCount = 0;  // waves graded so far, by grade
    std::uint32_t m_onTimeCount = 0;
    std::uint32_t m_fastCount = 0;
    std::uint32_t m_waveCount = 0;  // waves started, the current one included
    float m_slowness = 0.0f;        // 0 (always fast) .. 2 (always slow)
    std::deque<std::unique_ptr<IEnemyGeneratorCommand>> m_commands;  // run from the front

protected:
    // Grades the wave just cleared and queues the next one.
    void nextWave();
    // The next pattern's number among the candidates for this wave and score.
    std::int32_t selectPattern(std::uint32_t waveCount, float slowness);
    // Appends pattern 0 .. 29 of the wave script and raises the window by its amounts.
    void buildPattern(std::int32_t pattern);

    // The wave script's four commands; their classes are private to the generator.
    void appendSleep(std::int32_t frames);
    void appendNormalEnemyAtPoint(std::int32_t count, std::int32_t life, float x, float z, float speed,
                                  float size);
    void appendNormalEnemyAtNearPlayer(float radius, std::int32_t count, std::int32_t life, float speed,
                                       float size);
    void appendDashEnemyAtPoint(std::int32_t life, float x, float z, float size);
};

// The waves' own random source: spawn headings, pattern choice and positions
// all draw from it, so seeding it replays the same waves.
Xorshift128& waveRandom();

// One draw each. centre -/+ width / 2, both ends included.
float randomInRange(float center, float width);
double randomInRangeD(double center, double width);
// 0 .. 8; 8 only for the largest draw (the same direction as 0).
std::int32_t randomOctant();
