// The enemy waves: the command queue, wave grading and pattern choice, and the
// wave script of thirty patterns.
#include "enemy_generator.h"

#include <glog/logging.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#include "dash_enemy.h"
#include "math.h"
#include "normal_enemy.h"
#include "player.h"

namespace {

Xorshift128 s_random;

// Single-precision 2 pi and pi, widened where the arithmetic is double.
constexpr float kTwoPi = 6.2831855f;
constexpr double kPi = 3.1415927410125732;

// Frames of the pause that opens every fourth wave, from the first on.
constexpr std::int32_t kCyclePause = 210;

constexpr float kDashSpeed = 180.0f;

// Every spawn draws its own heading, before the enemy is made.
float drawHeading()
{
    return static_cast<float>(s_random.fraction() * kTwoPi);
}

// A negative count would never reach 0 and stall the queue for good.
std::int32_t countOf(std::int32_t n)
{
    return std::max(n, 0);
}

void spawnNormalEnemy(float x, float z, float heading, std::int32_t life, float speed, float size)
{
    std::unique_ptr<NormalEnemy> enemy(new NormalEnemy());
    enemy->spawn(x, z, heading, life, speed, size, 0);
    g_enemyList.push_back(enemy.get());
    enemy.release();
}

class SleepCommand : public IEnemyGeneratorCommand {
public:
    explicit SleepCommand(std::int32_t count) : m_count(countOf(count)) {}
    bool isFinished() override { return m_count == 0; }
    void execute(float) override
    {
        if (m_count > 0) m_count -= 1;
    }

    std::int32_t m_count;
};

class NormalEnemyAtPointCommand : public IEnemyGeneratorCommand {
public:
    NormalEnemyAtPointCommand(std::int32_t count, std::int32_t life, FieldVec pos, float speed, float size)
        : m_count(countOf(count)), m_life(life), m_pos(pos), m_speed(speed), m_size(size)
    {
    }
    bool isFinished() override { return m_count == 0; }
    void execute(float) override
    {
        if (isFinished()) return;
        const float heading = drawHeading();
        spawnNormalEnemy(m_pos.x, m_pos.z, heading, m_life, m_speed, m_size);
        m_count = std::max(m_count - 1, 0);
    }

    std::int32_t m_count;
    std::int32_t m_life;
    FieldVec m_pos;
    float m_speed;
    float m_size;
};

// On a circle around wherever the player is at the time; the body clamps
// itself into the arena on its first update.
class NormalEnemyAtNearPlayerCommand : public IEnemyGeneratorCommand {
public:
    NormalEnemyAtNearPlayerCommand(float radius, std::int32_t count, std::int32_t life, float speed,
                                   float size)
        : m_radius(radius), m_count(countOf(count)), m_life(life), m_speed(speed), m_size(size)
    {
    }
    bool isFinished() override { return m_count == 0; }
    void execute(float) override
    {
        if (isFinished()) return;
        const float heading = drawHeading();
        CHECK(g_pPlayer != nullptr) << "プレイヤーがいないのに敵を出そうとした";
        const Vec3 offset = fromPolar(m_radius, heading);
        const float x = g_pPlayer->m_pos.x + offset.x;
        const float z = g_pPlayer->m_pos.z + offset.z;
        spawnNormalEnemy(x, z, heading, m_life, m_speed, m_size);
        m_count = std::max(m_count - 1, 0);
    }

    float m_radius;
    std::int32_t m_count;
    std::int32_t m_life;
    float m_speed;
    float m_size;
};

class DashEnemyAtPointCommand : public IEnemyGeneratorCommand {
public:
    DashEnemyAtPointCommand(std::int32_t life, float x, float z, float size)
        : m_count(1), m_life(life), m_pos{x, z}, m_size(size)
    {
    }
    bool isFinished() override { return m_count == 0; }
    void execute(float) override
    {
        if (isFinished()) return;
        const float heading = drawHeading();
        std::unique_ptr<DashEnemy> enemy(new DashEnemy());
        enemy->spawn(m_pos.x, m_pos.z, heading, m_life, kDashSpeed, m_size, 0);
        g_enemyList.push_back(enemy.get());
        enemy.release();
        m_count = std::max(m_count - 1, 0);
    }

    std::int32_t m_count;
    std::int32_t m_life;
    FieldVec m_pos;
    float m_size;
};

// ---- The wave script ----

// A coordinate of the script: a fixed value, or (width > 0) one drawn with
// randomInRange(value, width) when the pattern is built.
struct Coord {
    float value;
    float width;
};
constexpr Coord R150{0.0f, 300.0f};  // -150 .. 150
constexpr Coord R300{0.0f, 600.0f};  // -300 .. 300
constexpr Coord C0{0.0f, 0.0f};      // the arena centre

struct Step {
    enum Kind { SLEEP, POINT, NEAR_PLAYER, DASH, BOUNCING_PATH, RAISE_WINDOW, REPEAT };
    Kind kind = SLEEP;
    std::int32_t count = 0;  // frames (sleep), enemies, drops (bouncing path) or repetitions
    std::int32_t life = 0;
    Coord x{}, z{};
    float length = 0.0f;  // radius around the player, or the bouncing path's step
    float speed = 0.0f;
    float size = 0.0f;
    std::int32_t wait = 0;  // bouncing path: frames after each drop, 0 for none
    std::uint32_t low = 0, up = 0;
    std::vector<Step> steps;  // repeated
};

// The script's vocabulary:
// S(frames): wait.  P(count, life, x, z, speed, size): normal enemies on one point.
// N(radius, count, life, speed, size): normal enemies around the player.
// D(life, x, z, size): one dash enemy.
// bounce(step, drops, wait): stationary enemies dropped along a path that
// reflects on the walls.  raise(low, up): widen the clearing window.
// repeat(k, {...}): the steps appended k times, each copy drawing its own positions.
Step S(std::int32_t frames)
{
    Step s;
    s.kind = Step::SLEEP;
    s.count = frames;
    return s;
}
Step P(std::int32_t count, std::int32_t life, Coord x, Coord z, float speed, float size)
{
    Step s;
    s.kind = Step::POINT;
    s.count = count;
    s.life = life;
    s.x = x;
    s.z = z;
    s.speed = speed;
    s.size = size;
    return s;
}
Step N(float radius, std::int32_t count, std::int32_t life, float speed, float size)
{
    Step s;
    s.kind = Step::NEAR_PLAYER;
    s.length = radius;
    s.count = count;
    s.life = life;
    s.speed = speed;
    s.size = size;
    return s;
}
Step D(std::int32_t life, Coord x, Coord z, float size)
{
    Step s;
    s.kind = Step::DASH;
    s.life = life;
    s.x = x;
    s.z = z;
    s.size = size;
    return s;
}
Step bounce(float step, std::int32_t drops, std::int32_t wait)
{
    Step s;
    s.kind = Step::BOUNCING_PATH;
    s.length = step;
    s.count = drops;
    s.wait = wait;
    return s;
}
Step raise(std::uint32_t low, std::uint32_t up)
{
    Step s;
    s.kind = Step::RAISE_WINDOW;
    s.low = low;
    s.up = up;
    return s;
}
Step repeat(std::int32_t times, std::vector<Step> steps)
{
    Step s;
    s.kind = Step::REPEAT;
    s.count = times;
    s.steps = std::move(steps);
    return s;
}

struct Pattern {
    std::uint32_t low;  // clearing window added by the pattern, in frames
    std::uint32_t up;
    std::vector<Step> steps;
};

// Speed 75 and size 10 make the ordinary enemy, size 30 at speed 60 a large
// slow one, speed 225 a fast one, speed 0 a stationary one.
const std::vector<Pattern>& waveScript()
{
    // clang-format off
    static const std::vector<Pattern> script = {
        /*  0 */ {330, 810, {N(200, 1, 1, 75, 10)}},
        /*  1 */ {510, 810, {N(200, 1, 1, 75, 10), P(5, 1, R150, R150, 75, 10), S(20), N(200, 3, 1, 75, 10)}},
        /*  2 */ {600, 930, {N(200, 1, 1, 75, 10), repeat(2, {P(5, 1, R150, R150, 75, 10), S(20)}),
                             N(200, 3, 1, 75, 10)}},
        /*  3 */ {600, 930, {N(200, 1, 1, 75, 10), repeat(3, {P(5, 1, R150, R150, 75, 10), S(20)}),
                             N(200, 3, 1, 75, 10)}},
        /*  4 */ {960, 1350, {N(200, 1, 1, 75, 10), repeat(8, {P(5, 1, R150, R150, 75, 10), S(15)}),
                              N(200, 3, 1, 75, 10)}},
        /*  5 */ {1080, 1530, {N(200, 1, 2, 75, 10), repeat(8, {P(5, 2, R150, R150, 75, 10), S(15)}),
                               N(200, 3, 2, 75, 10)}},
        /*  6 */ {720, 1200, {repeat(3, {P(1, 1, R150, R150, 75, 10), S(120)})}},
        /*  7 */ {780, 1200, {repeat(5, {P(1, 1, R150, R150, 75, 10), S(100)})}},
        /*  8 */ {960, 1500, {repeat(5, {P(2, 1, R150, R150, 75, 10), S(100)})}},
        /*  9 */ {720, 1080, {repeat(20, {P(3, 1, R300, R300, 75, 10), S(2)})}},
        /* 10 */ {1080, 1320, {repeat(20, {P(3, 2, R300, R300, 75, 10), S(2)})}},
        /* 11 */ {600, 780, {repeat(3, {P(50, 1, C0, C0, 75, 10), S(60)})}},
        /* 12 */ {1200, 1500, {repeat(3, {P(50, 2, C0, C0, 75, 10), S(60)})}},
        /* 13 */ {480, 840, {N(200, 3, 1, 75, 10)}},
        /* 14 */ {480, 840, {N(200, 10, 1, 75, 10)}},
        /* 15 */ {630, 930, {repeat(2, {N(120, 20, 1, 75, 10), S(60)})}},
        // Rings close and far in turn, a longer rest after every fourth.
        /* 16 */ {900, 1500, {repeat(2, {repeat(2, {N(120, 10, 1, 75, 10), S(30), N(245, 10, 1, 75, 10), S(30)}),
                                         S(100)})}},
        /* 17 */ {540, 840, {P(5, 1, R150, R150, 225, 10)}},
        /* 18 */ {540, 840, {P(5, 1, R150, R150, 225, 10), S(30), P(5, 1, R150, R150, 225, 10)}},
        /* 19 */ {600, 1080, {repeat(8, {P(5, 1, R150, R150, 225, 10), S(30)})}},
        /* 20 */ {480, 780, {P(1, 2, R150, R150, 60, 30)}},
        /* 21 */ {1080, 1800, {P(1, 2, R150, R150, 60, 30), P(1, 2, R150, R150, 90, 10), S(120),
                               P(1, 2, R150, R150, 60, 30), P(1, 2, R150, R150, 90, 10)}},
        /* 22 */ {1020, 1980, {P(2, 2, R150, R150, 60, 30), P(2, 2, R150, R150, 90, 10), S(120),
                               P(2, 2, R150, R150, 60, 30), P(2, 2, R150, R150, 90, 10)}},
        /* 23 */ {1200, 1860, {bounce(30, 90, 3)}},
        /* 24 */ {1320, 1980, {bounce(40, 140, 2)}},
        /* 25 */ {1020, 1320, {bounce(30, 200, 0), S(120), N(250, 30, 1, 75, 10)}},
        /* 26 */ {900, 1320, {D(2, C0, C0, 15)}},
        /* 27 */ {1200, 1800, {D(2, C0, C0, 15), S(90), D(2, C0, C0, 15)}},
        // The window grows with each of the last three rings: 3 x (1500, 1800) in all.
        /* 28 */ {0, 0, {D(2, C0, C0, 15), repeat(3, {N(200, 3, 1, 75, 10), S(30)}), D(2, C0, C0, 20),
                         repeat(3, {N(200, 2, 1, 75, 10), S(80), raise(1500, 1800)})}},
        /* 29 */ {1500, 1800, {repeat(3, {D(3, R150, R150, 18)})}},
    };
    // clang-format on
    return script;
}

float drawCoord(const Coord& c)
{
    return c.width > 0.0f ? randomInRange(c.value, c.width) : c.value;
}

// Walks `drops` steps from a random start along one of the eight diagonal-ish
// headings (22.5 degrees + k 45, a little jittered), reflecting on the walls,
// and hands each point after a step to drop(x, z). The start gets nothing.
template <class Drop>
void walkBouncingPath(float step, std::int32_t drops, Drop drop)
{
    const std::int32_t k = randomOctant();
    const double jitter = randomInRangeD(0.39269909262657166, 0.03);
    const float heading = static_cast<float>(jitter + k * 0.25 * kPi);
    const Vec3 v = fromPolar(step, heading);
    float vx = v.x;
    float vz = v.z;
    float z = randomInRange(0.0f, 600.0f);
    float x = randomInRange(0.0f, 600.0f);
    for (std::int32_t i = 0; i < drops; ++i) {
        x = x + vx;
        z = z + vz;
        if (x < -FIELD_HALF) {
            x = -FIELD_HALF;
            vx = -vx;
        } else if (x > FIELD_HALF) {
            x = FIELD_HALF;
            vx = -vx;
        }
        if (z < -FIELD_HALF) {
            z = -FIELD_HALF;
            vz = -vz;
        } else if (z > FIELD_HALF) {
            z = FIELD_HALF;
            vz = -vz;
        }
        drop(x, z);
    }
}

}  // namespace

Xorshift128& waveRandom()
{
    return s_random;
}

float randomInRange(float center, float width)
{
    return s_random.range(center, width);
}

double randomInRangeD(double center, double width)
{
    const double lo = center - width * 0.5;
    const double hi = center + width * 0.5;
    return lo + s_random.fraction() * (hi - lo);
}

std::int32_t randomOctant()
{
    return static_cast<std::int32_t>(s_random.fraction() * 8.0);
}

EnemyGenerator::EnemyGenerator()
{
    nextWave();
}

EnemyGenerator::~EnemyGenerator() = default;

void EnemyGenerator::update(float dt)
{
    m_tick += 1;
    if (m_commands.empty() && g_enemyList.empty()) {
        nextWave();
        return;
    }
    if (m_commands.empty()) return;  // the wave waits for its last enemy
    IEnemyGeneratorCommand& command = *m_commands.front();
    command.execute(dt);
    if (command.isFinished()) m_commands.pop_front();
}

void EnemyGenerator::nextWave()
{
    m_waveCount += 1;
    LOG(INFO) << "cleared. tick:" << m_tick;
    LOG(INFO) << "low:" << m_low << " up:" << m_up;

    std::uint32_t grade = 0;
    if (m_waveCount != 1) {
        if (m_tick < m_low) {
            grade = 0;
            m_fastCount += 1;
        } else if (m_tick < m_up) {
            grade = 1;
            m_onTimeCount += 1;
        } else {
            grade = 2;
            m_slowCount += 1;
        }
    }
    if (m_waveCount <= 1) {
        m_slowness = 1.0f;
    } else {
        // Integer mean on purpose: the score takes only the values 0, 0.5 .. 2.
        const std::uint32_t mean = (m_onTimeCount + 2 * m_slowCount) / (m_waveCount - 1);
        m_slowness = (static_cast<float>(mean) + static_cast<float>(grade)) * 0.5f;
    }

    m_tick = 0;
    m_low = 0;
    m_up = 0;
    const std::int32_t pattern = selectPattern(m_waveCount, m_slowness);
    if (m_waveCount % 4 == 1) {
        appendSleep(kCyclePause);
        m_low += kCyclePause;
        m_up += kCyclePause;
    }
    buildPattern(pattern);
}

namespace {

// Waves come in cycles of four, the fourth bringing the dash enemies. The
// candidates by place in the cycle (n mod 4) and stage (waves 1-4, 5-8, 9 on):
// those always offered, those added for a player who is fast on average and
// was fast last time (score below 0.5), and, where given, the ones offered
// instead to a slow player (score above 0.5).
struct Candidates {
    std::vector<std::int32_t> always{};
    std::vector<std::int32_t> ifFast{};
    std::vector<std::int32_t> ifSlow{};
};

// clang-format off
const Candidates kCandidates[4][3] = {
    /* n mod 4 = 0 */ {{{26}}, {{27}}, {{28, 29}}},
    /* n mod 4 = 1 */ {{{0}}, {{1, 2}, {3}}, {{4}, {5}}},
    /* n mod 4 = 2 */ {{{6, 7}}, {{8, 13, 17}, {14}}, {{15, 18}, {16, 19}}},
    /* n mod 4 = 3 */ {{{21, 23}, {}, {20}}, {{23, 21}, {9, 11}}, {{9, 11, 22, 25}, {10, 12}}},
};
// clang-format on

}  // namespace

std::int32_t EnemyGenerator::selectPattern(std::uint32_t waveCount, float slowness)
{
    const std::size_t stage = waveCount <= 4 ? 0 : waveCount <= 8 ? 1 : 2;
    const Candidates& cell = kCandidates[waveCount % 4][stage];
    std::array<std::int32_t, 6> candidates{};
    std::size_t count = 0;
    auto offer = [&](const std::vector<std::int32_t>& patterns) {
        for (std::int32_t p : patterns)
            if (count < candidates.size()) candidates[count++] = p;
    };
    if (!cell.ifSlow.empty() && slowness > 0.5f) {
        offer(cell.ifSlow);
    } else {
        offer(cell.always);
        if (slowness < 0.5f) offer(cell.ifFast);
    }

    LOG(INFO) << "kouho:";
    for (std::size_t i = 0; i < count; ++i)
        LOG(INFO) << "\t" << candidates[i];
    std::int32_t chosen = 1;  // no row is empty; pattern 1 should one ever be
    if (count == 1) {
        chosen = candidates[0];
    } else if (count > 1) {
        chosen = candidates[s_random.next() % count];
    }
    LOG(INFO) << "selected " << chosen;
    return chosen;
}

void EnemyGenerator::buildPattern(std::int32_t pattern)
{
    const std::vector<Pattern>& script = waveScript();
    CHECK(pattern >= 0 && static_cast<std::size_t>(pattern) < script.size())
        << "パターン番号が範囲外です: " << pattern;
    const Pattern& p = script[static_cast<std::size_t>(pattern)];

    auto append = [this](const auto& self, const std::vector<Step>& steps) -> void {
        for (const Step& s : steps) {
            switch (s.kind) {
                case Step::SLEEP:
                    appendSleep(s.count);
                    break;
                case Step::POINT: {
                    const float z = drawCoord(s.z);
                    const float x = drawCoord(s.x);
                    appendNormalEnemyAtPoint(s.count, s.life, x, z, s.speed, s.size);
                    break;
                }
                case Step::NEAR_PLAYER:
                    appendNormalEnemyAtNearPlayer(s.length, s.count, s.life, s.speed, s.size);
                    break;
                case Step::DASH: {
                    const float z = drawCoord(s.z);
                    const float x = drawCoord(s.x);
                    appendDashEnemyAtPoint(s.life, x, z, s.size);
                    break;
                }
                case Step::BOUNCING_PATH:
                    walkBouncingPath(s.length, s.count, [&](float x, float z) {
                        appendNormalEnemyAtPoint(1, 1, x, z, 0.0f, 10.0f);
                        if (s.wait > 0) appendSleep(s.wait);
                    });
                    break;
                case Step::RAISE_WINDOW:
                    m_low += s.low;
                    m_up += s.up;
                    break;
                case Step::REPEAT:
                    for (std::int32_t i = 0; i < s.count; ++i)
                        self(self, s.steps);
                    break;
            }
        }
    };
    append(append, p.steps);
    m_low += p.low;
    m_up += p.up;
}

void EnemyGenerator::appendSleep(std::int32_t frames)
{
    m_commands.push_back(std::make_unique<SleepCommand>(frames));
}

void EnemyGenerator::appendNormalEnemyAtPoint(std::int32_t count, std::int32_t life, float x, float z,
                                              float speed, float size)
{
    m_commands.push_back(
        std::make_unique<NormalEnemyAtPointCommand>(count, life, FieldVec{x, z}, speed, size));
}

void EnemyGenerator::appendNormalEnemyAtNearPlayer(float radius, std::int32_t count, std::int32_t life,
                                                   float speed, float size)
{
    m_commands.push_back(std::make_unique<NormalEnemyAtNearPlayerCommand>(radius, count, life, speed, size));
}

void EnemyGenerator::appendDashEnemyAtPoint(std::int32_t life, float x, float z, float size)
{
    m_commands.push_back(std::make_unique<DashEnemyAtPointCommand>(life, x, z, size));
}
