/*
 * Tests the wave generator by running its command queue frame by frame and comparing what appears
 * in g_enemyList with tables and with a second random source kept in step. Building a pattern
 * appends commands and adds to the window m_low to m_up; update() then runs the commands, and an
 * empty queue with an empty enemy list ends the wave, which is graded by m_tick and followed by
 * the next. The tests share g_enemyList, g_pPlayer and waveRandom(), so the fixture resets them.
 * The order of draws matters: positions and paths are drawn while a pattern is built, headings
 * when each enemy spawns.
 */
#include "enemy_generator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "dash_enemy.h"
#include "float_math.h"
#include "log_capture.h"
#include "math.h"
#include "normal_enemy.h"
#include "player.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

constexpr float kDt = 1.0f / 60.0f;
// Both waveRandom() and the reference source start from this seed, so their states can be compared
// word for word.
constexpr std::uint32_t kSeed = 20261215u;
// Longer than any wave's queue; keeps a broken queue from looping forever.
constexpr std::uint32_t kFrameLimit = 20000;

// Exposes the generator's internal steps to the tests.
class Generator : public EnemyGenerator {
public:
    using EnemyGenerator::appendDashEnemyAtPoint;
    using EnemyGenerator::appendNormalEnemyAtNearPlayer;
    using EnemyGenerator::appendNormalEnemyAtPoint;
    using EnemyGenerator::appendSleep;
    using EnemyGenerator::buildPattern;
    using EnemyGenerator::selectPattern;

    // Drops the first wave the constructor queued, window included.
    void clearQueue()
    {
        // Patterns add to m_low and m_up, so zeroing them lets a test read one pattern's own
        // amounts. The wave count and tick are left as the constructor set them.
        m_commands.clear();
        m_low = 0;
        m_up = 0;
    }
};

// Comparing all four words shows how many draws were consumed: one draw too many or too few leaves
// a different state even if the visible results agree.
std::array<std::uint32_t, 4> stateOf(const Xorshift128& r)
{
    return {r.m_x, r.m_y, r.m_z, r.m_w};
}

// The wave source seeded with kSeed and advanced by `draws`.
Xorshift128 referenceAfter(std::uint32_t draws)
{
    Xorshift128 r;
    r.seed(kSeed);
    for (std::uint32_t i = 0; i < draws; ++i)
        r.next();
    return r;
}

// The w that makes a freshly seeded source's next draw come out as u.
std::uint32_t seedGiving(std::uint32_t u)
{
    // The first draw mixes the starting x with w, and y and z play no part in it. With x fixed, t
    // is known, which leaves w ^ (w >> 19) = c to solve.
    const std::uint32_t x = 123456789u;
    const std::uint32_t t = x ^ (x << 11);
    const std::uint32_t c = u ^ t ^ (t >> 8);
    // One xor undoes the shift by 19, because applying it twice leaves a shift by 38, which is
    // past the 32 bits.
    return c ^ (c >> 19);
}

// Sets the source so that its next four draws are exactly `draws`: each draw
// mixes the new w with one of the four starting words, so each word can be
// solved for in turn.
void queueDraws(Xorshift128& r, const std::array<std::uint32_t, 4>& draws)
{
    // Undoes x ^ (x >> s) by xoring in y shifted by each multiple of s below 32; for s = 8 these
    // are 8, 16 and 24.
    auto unshiftRight = [](std::uint32_t y, int s) {
        std::uint32_t x = y;
        for (int k = s; k < 32; k += s)
            x ^= y >> k;
        return x;
    };
    // Inverse of a -> t ^ (t >> 8) with t = a ^ (a << 11).
    auto untemper = [&](std::uint32_t y) {
        // The right shift was applied last, so it is undone first. The left shift by 11 then needs
        // the terms 11 and 22; the next, 33, falls outside the word.
        const std::uint32_t t = unshiftRight(y, 8);
        return t ^ (t << 11) ^ (t << 22);
    };
    // The share of a new draw that comes from the previous w. After the first draw, that previous
    // w is simply the draw before.
    auto mix = [](std::uint32_t w) { return w ^ (w >> 19); };
    // m_w has to be solved first, since the equation for m_x uses it. It is the word consumed by
    // the fourth draw, after x, y and z have been used by the first three, so it depends on
    // draws[3] and draws[2].
    r.m_w = untemper(draws[3] ^ mix(draws[2]));
    r.m_x = untemper(draws[0] ^ mix(r.m_w));
    r.m_y = untemper(draws[1] ^ mix(draws[0]));
    r.m_z = untemper(draws[2] ^ mix(draws[1]));
    // The words were written without calling seed(), so the flag is set by hand.
    r.m_seeded = true;
}

// A draw u that randomInRange(0, 600) turns into exactly `wanted`.
std::uint32_t drawGiving(float wanted)
{
    // Inverts wanted = u / 4294967295 * 600 - 300; wanted = 0 gives a guess near 2147483647. Many
    // neighbouring draws round to the same float, so the guess can be slightly off, and the loop
    // searches 512 draws to each side for one that matches exactly.
    const double guess = (static_cast<double>(wanted) + 300.0) / 600.0 * 4294967295.0;
    for (std::int64_t u = static_cast<std::int64_t>(guess) - 512; u <= static_cast<std::int64_t>(guess) + 512;
         ++u) {
        Xorshift128 r;
        r.seed(seedGiving(static_cast<std::uint32_t>(u)));
        if (r.range(0.0f, 600.0f) == wanted) return static_cast<std::uint32_t>(u);
    }
    // ADD_FAILURE marks the test as failed but does not stop it, so a value still has to be
    // returned.
    ADD_FAILURE() << "no draw gives " << wanted;
    return 0;
}

// The pointer is copied from g_enemyList, so the tests read through it before they clear that list
// again.
struct Spawn {
    std::uint32_t frame;  // 1 = the first update of the run
    const Enemy* enemy;
};

// frames counts the updates made, including the one that emptied the queue and any trailing wait
// after the last spawn.
struct QueueRun {
    std::uint32_t frames = 0;
    std::vector<Spawn> spawns;
};

// Updates until the queue is empty, noting on which update each enemy appeared.
QueueRun runQueue(Generator& g)
{
    QueueRun run;
    while (!g.m_commands.empty() && run.frames < kFrameLimit) {
        run.frames += 1;
        // New enemies are appended to the list, so the entries from this index on are the ones
        // this update created. Two spawns in one update would both be recorded with the same frame
        // number.
        const std::size_t before = g_enemyList.size();
        g.update(kDt);
        for (std::size_t i = before; i < g_enemyList.size(); ++i)
            run.spawns.push_back({run.frames, g_enemyList[i]});
    }
    return run;
}

// Lets the current wave run and clears the field so that the clearance is
// seen with m_tick == ticks (the queue must be done by then).
void clearWaveAt(Generator& g, std::uint32_t ticks)
{
    // Stops one short of the target, because the final update below raises m_tick itself. For
    // ticks = 540 the loop ends at 539 and the clearance is seen at 540. If m_tick + 1 is already
    // at or past the target, the loop does nothing.
    while (g.m_tick + 1 < ticks)
        g.update(kDt);
    // A failed ASSERT returns from this helper only; the calling test carries on.
    ASSERT_TRUE(g.m_commands.empty()) << "the wave is still queued at tick " << g.m_tick;
    g_enemyList.clear();
    g.update(kDt);
}

// The division and product are done in double and rounded to float once, which is why headings can
// be compared with EXPECT_EQ. Both ends are reachable: u = 0 gives 0 and the largest u gives a
// full turn.
float headingOf(std::uint32_t u)
{
    return static_cast<float>(u / 4294967295.0 * 6.2831855f);
}

// Gives each test an empty field, a freshly seeded wave source and its own player. The log capture
// is a member, so it is already listening when a test body constructs a generator.
class EnemyGeneratorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_enemyList.clear();
        waveRandom().seed(kSeed);
        // The old pointer must be saved before it is replaced, since TearDown puts it back;
        // m_player is destroyed with the fixture and must not stay reachable through the global.
        m_savedPlayer = g_pPlayer;
        g_pPlayer = &m_player;
    }
    void TearDown() override
    {
        g_enemyList.clear();
        g_pPlayer = m_savedPlayer;
    }
    // The INFO lines of the generator, in order.
    std::vector<std::string> waveLog()
    {
        std::vector<std::string> out;
        // Filters on severity and source file so that messages from other code cannot shift the
        // expected order.
        for (const LogLine& l : m_log.lines())
            if (l.severity == google::GLOG_INFO && l.file == "enemy_generator.cpp") out.push_back(l.text);
        return out;
    }

    LogCapture m_log;
    Player m_player;
    Player* m_savedPlayer = nullptr;
};

// Wave 1 has a single candidate, so choosing it must leave the random source untouched. The log
// also fixes the starting values: tick 0 and an empty window.
TEST_F(EnemyGeneratorTest, FirstWaveIsThePauseThenPatternZeroWithoutADraw)
{
    Generator g;
    EXPECT_THAT(waveLog(), ElementsAre("cleared. tick:0", "low:0 up:0", "kouho:", "\t0", "selected 0"));
    EXPECT_EQ(g.m_waveCount, 1u);
    EXPECT_EQ(g.m_slowness, 1.0f);
    // The opening pause adds 210 to both ends of the window and pattern 0 adds 330 and 810, giving
    // 540 and 1020. The two commands are the pause and the spawn.
    EXPECT_EQ(g.m_low, 540u);
    EXPECT_EQ(g.m_up, 1020u);
    EXPECT_EQ(g.m_commands.size(), 2u);
    EXPECT_EQ(stateOf(waveRandom()), stateOf(referenceAfter(0)));

    // 210 quiet frames, then the one enemy 200 from the player, heading away from it.
    m_player.m_pos = {40.0f, -25.0f};
    const QueueRun run = runQueue(g);
    EXPECT_EQ(run.frames, 211u);
    ASSERT_EQ(run.spawns.size(), 1u);
    EXPECT_EQ(run.spawns[0].frame, 211u);
    const Enemy& e = *run.spawns[0].enemy;
    // The player was moved after the wave was queued, so a distance of 200 from the new position
    // shows that placement happens at spawn time.
    EXPECT_NEAR(std::hypot(e.m_pos.x - 40.0f, e.m_pos.z + 25.0f), 200.0f, 1e-3);
    // After a draw, m_w holds that draw's value, so this is the heading made from the first draw
    // after seeding.
    EXPECT_EQ(e.m_angle, headingOf(referenceAfter(1).m_w));
}

// Pattern, commands appended, window amounts, enemies in all, draws while
// building, frames the queue takes (one command per frame, at least one
// each), and over the spawned enemies: dash enemies, lives, half sizes, and
// the normal enemies' chase speeds.
struct PatternCase {
    std::int32_t pattern;
    std::size_t commands;
    std::uint32_t low;
    std::uint32_t up;
    std::size_t enemies;
    std::uint32_t buildDraws;
    std::uint32_t frames;
    std::size_t dashes;
    std::int32_t lives;
    float sizes;
    float speeds;
};

// clang-format off
const PatternCase kPatterns[] = {
    { 0,   1,  330,  810,   1,  0,   1, 0,   1,   10,    75},
    { 1,   4,  510,  810,   9,  2,  29, 0,   9,   90,   675},
    { 2,   6,  600,  930,  14,  4,  54, 0,  14,  140,  1050},
    { 3,   8,  600,  930,  19,  6,  79, 0,  19,  190,  1425},
    { 4,  18,  960, 1350,  44, 16, 164, 0,  44,  440,  3300},
    { 5,  18, 1080, 1530,  44, 16, 164, 0,  88,  440,  3300},
    { 6,   6,  720, 1200,   3,  6, 363, 0,   3,   30,   225},
    { 7,  10,  780, 1200,   5, 10, 505, 0,   5,   50,   375},
    { 8,  10,  960, 1500,  10, 10, 510, 0,  10,  100,   750},
    { 9,  40,  720, 1080,  60, 40, 100, 0,  60,  600,  4500},
    {10,  40, 1080, 1320,  60, 40, 100, 0, 120,  600,  4500},
    {11,   6,  600,  780, 150,  0, 330, 0, 150, 1500, 11250},
    {12,   6, 1200, 1500, 150,  0, 330, 0, 300, 1500, 11250},
    {13,   1,  480,  840,   3,  0,   3, 0,   3,   30,   225},
    {14,   1,  480,  840,  10,  0,  10, 0,  10,  100,   750},
    {15,   4,  630,  930,  40,  0, 160, 0,  40,  400,  3000},
    {16,  18,  900, 1500,  80,  0, 520, 0,  80,  800,  6000},
    {17,   1,  540,  840,   5,  2,   5, 0,   5,   50,  1125},
    {18,   3,  540,  840,  10,  4,  40, 0,  10,  100,  2250},
    {19,  16,  600, 1080,  40, 16, 280, 0,  40,  400,  9000},
    {20,   1,  480,  780,   1,  2,   1, 0,   2,   30,    60},
    {21,   5, 1080, 1800,   4,  8, 124, 0,   8,   80,   300},
    {22,   5, 1020, 1980,   8,  8, 128, 0,  16,  160,   600},
    {23, 180, 1200, 1860,  90,  4, 360, 0,  90,  900,     0},
    {24, 280, 1320, 1980, 140,  4, 420, 0, 140, 1400,     0},
    {25, 202, 1020, 1320, 230,  4, 350, 0, 230, 2300,  2250},
    {26,   1,  900, 1320,   1,  0,   1, 1,   2,   15,     0},
    {27,   3, 1200, 1800,   2,  0,  92, 2,   4,   30,     0},
    {28,  14, 4500, 5400,  17,  0, 347, 2,  19,  185,  1125},
    {29,   3, 1500, 1800,   3,  6,   3, 3,   9,   54,     0},
};
// clang-format on

TEST_F(EnemyGeneratorTest, EveryPatternQueuesItsCommandsWindowAndEnemies)
{
    // The table's frame counts can be checked by hand. Pattern 11 has three bursts of 50 and three
    // waits of 60: 150 + 180 = 330. Pattern 23 has 90 drops, each followed by a wait of 3: 90 * 4
    // = 360. Pattern 25 has 200 single drops, a wait of 120 and a ring of 30: 350 frames from 202
    // commands.
    for (const PatternCase& c : kPatterns) {
        SCOPED_TRACE("pattern " + std::to_string(c.pattern));
        g_enemyList.clear();
        Generator g;
        g.clearQueue();
        // Seeded after construction and just before building, so buildDraws counts from a known
        // state.
        waveRandom().seed(kSeed);

        g.buildPattern(c.pattern);
        EXPECT_EQ(g.m_commands.size(), c.commands);
        EXPECT_EQ(g.m_low, c.low);
        EXPECT_EQ(g.m_up, c.up);
        EXPECT_GT(g.m_up, g.m_low);
        // Checked before the queue runs, which separates the draws made while building from the
        // headings drawn later by the spawns.
        EXPECT_EQ(stateOf(waveRandom()), stateOf(referenceAfter(c.buildDraws)));

        const QueueRun run = runQueue(g);
        EXPECT_EQ(run.frames, c.frames);
        EXPECT_EQ(run.spawns.size(), c.enemies);
        EXPECT_EQ(g_enemyList.size(), c.enemies);
        // Frames must rise strictly, so a count above 1 in a command means one enemy per frame,
        // not a group at once. Patterns with one enemy skip the loop.
        for (std::size_t i = 1; i < run.spawns.size(); ++i)
            EXPECT_LT(run.spawns[i - 1].frame, run.spawns[i].frame) << "two spawns on one frame";
        // One heading per enemy, nothing else.
        EXPECT_EQ(stateOf(waveRandom()), stateOf(referenceAfter(c.buildDraws + c.enemies)));

        std::size_t dashes = 0;
        std::int32_t lives = 0;
        float sizes = 0.0f;
        float speeds = 0.0f;
        for (const Enemy* e : g_enemyList) {
            lives += e->m_life;
            sizes += e->m_size;
            // An enemy that is not a NormalEnemy is counted as a dash enemy and adds nothing to
            // the speeds, which is why pattern 29 expects 0 there.
            if (const auto* normal = dynamic_cast<const NormalEnemy*>(e)) {
                speeds += normal->m_maxSpeed;
            } else {
                ++dashes;
            }
        }
        EXPECT_EQ(dashes, c.dashes);
        EXPECT_EQ(lives, c.lives);
        // The summed sizes and speeds are whole numbers small enough for a float to hold exactly,
        // such as 150 * 75 = 11250, so plain equality works.
        EXPECT_EQ(sizes, c.sizes);
        EXPECT_EQ(speeds, c.speeds);
    }
}

// Frames a command occupies before the next one runs.
TEST_F(EnemyGeneratorTest, SleepOccupiesItsFramesAndZeroStillTakesOne)
{
    struct Case {
        std::int32_t frames;
        std::uint32_t occupied;
    };
    // A sleep of 3 uses frames 1 to 3 and the enemy comes on frame 4. Zero and negative lengths
    // still use up the update that runs them, so the enemy comes on frame 2.
    for (const Case c : {Case{3, 3}, Case{0, 1}, Case{1, 1}, Case{-5, 1}}) {
        SCOPED_TRACE(c.frames);
        g_enemyList.clear();
        Generator g;
        g.clearQueue();
        g.appendSleep(c.frames);
        g.appendNormalEnemyAtPoint(1, 1, 0.0f, 0.0f, 75.0f, 10.0f);
        const QueueRun run = runQueue(g);
        ASSERT_EQ(run.spawns.size(), 1u);
        EXPECT_EQ(run.spawns[0].frame, c.occupied + 1);
    }
}

TEST_F(EnemyGeneratorTest, PointCommandSpawnsOnePerFrameOnTheSamePointWithItsOwnHeading)
{
    Generator g;
    g.clearQueue();
    waveRandom().seed(kSeed);
    g.appendNormalEnemyAtPoint(50, 2, 12.5f, -40.0f, 75.0f, 10.0f);
    const QueueRun run = runQueue(g);
    ASSERT_EQ(run.spawns.size(), 50u);
    // Advanced by one draw per enemy below, in spawn order. A stray draw by the command would put
    // every later heading out of step.
    Xorshift128 ref = referenceAfter(0);
    for (std::size_t i = 0; i < run.spawns.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(run.spawns[i].frame, i + 1);
        // A cast to a reference throws std::bad_cast if the enemy has another type, which fails
        // the test instead of reading the wrong object.
        const auto& e = dynamic_cast<const NormalEnemy&>(*run.spawns[i].enemy);
        EXPECT_EQ(e.m_kind, C_KIND_NORMAL_ENEMY);
        EXPECT_EQ(e.m_pos.x, 12.5f);
        EXPECT_EQ(e.m_pos.z, -40.0f);
        EXPECT_EQ(e.m_angle, headingOf(ref.next()));
        EXPECT_EQ(e.m_life, 2);
        EXPECT_EQ(e.m_maxSpeed, 75.0f);
        EXPECT_EQ(e.m_size, 10.0f);
        EXPECT_EQ(e.m_point, 0);
    }
}

TEST_F(EnemyGeneratorTest, DashCommandSpawnsOneDashEnemy)
{
    Generator g;
    g.clearQueue();
    waveRandom().seed(kSeed);
    g.appendDashEnemyAtPoint(3, -100.0f, 50.0f, 18.0f);
    const QueueRun run = runQueue(g);
    EXPECT_EQ(run.frames, 1u);
    ASSERT_EQ(run.spawns.size(), 1u);
    const auto& e = dynamic_cast<const DashEnemy&>(*run.spawns[0].enemy);
    EXPECT_EQ(e.m_kind, C_KIND_DASH_ENEMY);
    EXPECT_EQ(e.m_pos.x, -100.0f);
    EXPECT_EQ(e.m_pos.z, 50.0f);
    EXPECT_EQ(e.m_angle, headingOf(referenceAfter(1).m_w));
    EXPECT_EQ(e.m_life, 3);
    EXPECT_EQ(e.m_baseSize, 18.0f);
    // A dash enemy starts out worth 50, while a normal enemy starts at 0.
    EXPECT_EQ(e.m_point, 50);
}

// The circle follows the player between spawns and is not clamped to the arena.
TEST_F(EnemyGeneratorTest, NearPlayerCommandPlacesOnTheCircleAroundThePlayerNow)
{
    Generator g;
    g.clearQueue();
    waveRandom().seed(kSeed);
    g.appendNormalEnemyAtNearPlayer(200.0f, 3, 1, 75.0f, 10.0f);
    // Two of these places lie so close to the arena's edge at 300 that a circle of radius 200
    // reaches well outside it; from x = 290 it extends to 490.
    const FieldVec where[] = {{290.0f, 290.0f}, {-100.0f, 0.0f}, {0.0f, -295.0f}};
    Xorshift128 ref = referenceAfter(0);
    for (const FieldVec& p : where) {
        // Moved before each update, so a command that stored the player's position when it was
        // queued, or at its first spawn, would fail.
        m_player.m_pos = p;
        const std::size_t before = g_enemyList.size();
        g.update(kDt);
        ASSERT_EQ(g_enemyList.size(), before + 1);
        const Enemy& e = *g_enemyList[before];
        // One draw serves twice: it picks the point on the circle and becomes the enemy's angle,
        // so the enemy starts out facing away from the player.
        const float heading = headingOf(ref.next());
        EXPECT_EQ(e.m_angle, heading);
        EXPECT_EQ(e.m_pos.x, p.x + 200.0f * floatCos(heading));
        EXPECT_EQ(e.m_pos.z, p.z + 200.0f * floatSin(heading));
    }
    EXPECT_TRUE(g.m_commands.empty());
}

// Sixteen rings: close and far in turn, 30 frames apart, 130 after the fourth and eighth.
TEST_F(EnemyGeneratorTest, PatternSixteenAlternatesRadiiAndRestsAfterEveryFourthRing)
{
    Generator g;
    g.clearQueue();
    m_player.m_pos = {-30.0f, 60.0f};
    g.buildPattern(16);
    const QueueRun run = runQueue(g);
    ASSERT_EQ(run.spawns.size(), 80u);
    // A ring takes 10 frames and is followed by a wait of 30, so the starts lie 40 apart. After
    // the fourth ring the wait is 130: 121 + 10 + 130 = 261.
    const std::uint32_t ringStarts[] = {1, 41, 81, 121, 261, 301, 341, 381};
    for (std::size_t i = 0; i < run.spawns.size(); ++i) {
        SCOPED_TRACE(i);
        // Ten enemies per ring, so enemy 47 is number 7 of ring 4 and is due on frame 261 + 7 =
        // 268.
        const std::size_t ring = i / 10;
        EXPECT_EQ(run.spawns[i].frame, ringStarts[ring] + i % 10);
        const Enemy& e = *run.spawns[i].enemy;
        EXPECT_NEAR(std::hypot(e.m_pos.x + 30.0f, e.m_pos.z - 60.0f), ring % 2 == 0 ? 120.0f : 245.0f, 1e-3);
    }
    // The last ring fills frames 381 to 390, and the closing wait of 130 brings the total to 520.
    EXPECT_EQ(run.frames, 520u);
}

TEST_F(EnemyGeneratorTest, PatternTwentyEightRaisesTheWindowWithEachOfItsLastRings)
{
    Generator g;
    g.clearQueue();
    // A window that is not empty shows that the pattern adds to what is there, as it must when an
    // opening pause has already contributed 210.
    g.m_low = 210;
    g.m_up = 210;
    g.buildPattern(28);
    // Three additions of 1500 and 1800 bring the window to 4710 and 5610.
    EXPECT_EQ(g.m_low, 210u + 3 * 1500);
    EXPECT_EQ(g.m_up, 210u + 3 * 1800);

    const QueueRun run = runQueue(g);
    ASSERT_EQ(run.spawns.size(), 17u);
    std::vector<float> dashSizes;
    for (const Spawn& s : run.spawns) {
        if (s.enemy->m_kind != C_KIND_DASH_ENEMY) continue;
        dashSizes.push_back(s.enemy->m_size);
        EXPECT_EQ(s.enemy->m_pos.x, 0.0f);
        EXPECT_EQ(s.enemy->m_pos.z, 0.0f);
    }
    EXPECT_THAT(dashSizes, ElementsAre(15.0f, 20.0f));
    EXPECT_EQ(run.spawns[0].enemy->m_kind, C_KIND_DASH_ENEMY);
    // The second dash enemy comes after the first one and nine normal enemies.
    EXPECT_EQ(run.spawns[10].enemy->m_kind, C_KIND_DASH_ENEMY);
}

// Each random-position command draws its own pair, z before x.
TEST_F(EnemyGeneratorTest, RandomPositionsAreDrawnPerCommandZFirst)
{
    struct Case {
        std::int32_t pattern;
        std::vector<std::size_t> firstEnemies;  // first enemy of each random-position command
        std::size_t perCommand;
    };
    // The first indices skip enemies placed by other means: in pattern 2, enemies 1 to 5 share one
    // random point and 6 to 10 the next.
    const Case cases[] = {{2, {1, 6}, 5}, {29, {0, 1, 2}, 1}, {18, {0, 5}, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE("pattern " + std::to_string(c.pattern));
        g_enemyList.clear();
        Generator g;
        g.clearQueue();
        waveRandom().seed(kSeed);
        g.buildPattern(c.pattern);
        const QueueRun run = runQueue(g);
        // Restarts from the seed and takes just the position pairs. This works because all pairs
        // are drawn during buildPattern, before the first spawn draws a heading.
        Xorshift128 ref = referenceAfter(0);
        for (std::size_t first : c.firstEnemies) {
            // range(0, 300) covers -150 to 150. The two draws stand in separate statements because
            // C++ does not fix the order in which function arguments are evaluated.
            const float z = ref.range(0.0f, 300.0f);
            const float x = ref.range(0.0f, 300.0f);
            for (std::size_t i = first; i < first + c.perCommand; ++i) {
                ASSERT_LT(i, run.spawns.size());
                EXPECT_EQ(run.spawns[i].enemy->m_pos.x, x) << "enemy " << i;
                EXPECT_EQ(run.spawns[i].enemy->m_pos.z, z) << "enemy " << i;
            }
        }
    }
}

TEST_F(EnemyGeneratorTest, PatternElevenBurstsFiftyAtTheCentre)
{
    Generator g;
    g.clearQueue();
    g.buildPattern(11);
    const QueueRun run = runQueue(g);
    ASSERT_EQ(run.spawns.size(), 150u);
    for (std::size_t i = 0; i < run.spawns.size(); ++i) {
        SCOPED_TRACE(i);
        // A burst of 50 and a wait of 60 repeat every 110 frames: enemy 50 is due on frame 111 and
        // enemy 149 on frame 270.
        EXPECT_EQ(run.spawns[i].frame, (i / 50) * 110 + i % 50 + 1);
        EXPECT_EQ(run.spawns[i].enemy->m_pos.x, 0.0f);
        EXPECT_EQ(run.spawns[i].enemy->m_pos.z, 0.0f);
    }
}

// A path of 90 steps of 30 crosses the 600-wide arena on both axes, so it
// must reflect: the point lands on the wall and that component turns back.
TEST_F(EnemyGeneratorTest, BouncingPathReflectsOnTheWalls)
{
    // Several seeds give different headings and starting points, so the reflection is not tried on
    // one path alone.
    for (std::uint32_t seed : {kSeed, 1u, 77777u, 0xdeadbeefu}) {
        SCOPED_TRACE(seed);
        g_enemyList.clear();
        Generator g;
        g.clearQueue();
        waveRandom().seed(seed);
        g.buildPattern(23);
        const QueueRun run = runQueue(g);
        ASSERT_EQ(run.spawns.size(), 90u);

        std::vector<FieldVec> points;
        for (std::size_t i = 0; i < run.spawns.size(); ++i) {
            const auto& e = dynamic_cast<const NormalEnemy&>(*run.spawns[i].enemy);
            EXPECT_EQ(run.spawns[i].frame, 4 * i + 1);  // a drop, then three frames' wait
            EXPECT_EQ(e.m_maxSpeed, 0.0f);
            EXPECT_EQ(e.m_size, 10.0f);
            points.push_back(e.m_pos);
        }

        // Per axis: every step keeps its length (except one cut short by a
        // wall) and its direction, until a point lies on a wall: the next step
        // from there turns back inside.
        auto checkAxis = [&](float FieldVec::*axis, const char* name) {
            SCOPED_TRACE(name);
            int reflections = 0;
            // Negative means that no full step has been measured yet. The first step that does not
            // end on a wall sets the length for the rest.
            float magnitude = -1.0f;
            float previous = 0.0f;
            for (std::size_t i = 1; i < points.size(); ++i) {
                const float from = points[i - 1].*axis;
                const float to = points[i].*axis;
                EXPECT_LE(std::fabs(to), 300.0f);
                const float d = to - from;
                // Exact comparison is meant here: a point that would pass the wall is placed at
                // 300 or -300 itself.
                if (std::fabs(from) == 300.0f) {
                    ++reflections;
                    EXPECT_LT(std::fabs(to), 300.0f) << "stuck on the wall at " << i;
                    // From 300 the next step must be negative and from -300 positive, so the sign
                    // of the step must differ from the sign of the wall.
                    EXPECT_NE(std::signbit(d), std::signbit(from)) << "not reflected at " << i;
                } else if (i >= 2) {
                    EXPECT_EQ(std::signbit(d), std::signbit(previous)) << "turned inside the arena at " << i;
                }
                // A step that ends on a wall may have been cut short, so its length is not
                // compared. The step leaving the wall is a full one again.
                if (std::fabs(to) != 300.0f) {
                    if (magnitude < 0.0f) magnitude = std::fabs(d);
                    EXPECT_NEAR(std::fabs(d), magnitude, 1e-3) << "step " << i;
                }
                previous = d;
            }
            // Even the smaller component is about 30 * sin(22.5 degrees) = 11.5 per step, so 89
            // steps would cover some 1000 units, more than the width of 600.
            EXPECT_GE(reflections, 1);
            return magnitude;
        };
        const float sx = checkAxis(&FieldVec::x, "x");
        const float sz = checkAxis(&FieldVec::z, "z");
        // One of the eight headings 22.5 + k 45 degrees, jittered by at most 0.015 rad.
        EXPECT_NEAR(std::hypot(sx, sz), 30.0f, 1e-3);
        // Taking the smaller component over the larger folds all eight headings onto 22.5 degrees;
        // 67.5 degrees, for example, merely swaps the two. The tolerance leaves a little room
        // above the jitter of 0.015.
        const float offAxis = std::atan2(std::min(sx, sz), std::max(sx, sz));
        EXPECT_NEAR(offAxis, 0.39269909f, 0.0151f);
    }
}

// Chosen draws: the octant, the jitter, the start z, the start x. The step is
// 30 along 22.5 degrees + k 45 plus the jitter, in double, rounded to float.
struct PathStart {
    std::uint32_t octantDraw;
    std::uint32_t jitterDraw;
    float startZ;
    float startX;  // NaN: one step short of the wall at x = -300
};

// Repeats the path's arithmetic from chosen draws so that exact positions can be predicted.
FieldVec stepFor(const PathStart& c)
{
    // The cast drops the fraction: 0x70000000 gives 3.5 and so k = 3, a heading of 22.5 + 135 =
    // 157.5 degrees, and 0x80000000 gives k = 4, or 202.5 degrees.
    const std::int32_t k = static_cast<std::int32_t>(c.octantDraw / 4294967295.0 * 8.0);
    const double lo = 0.39269909262657166 - 0.03 * 0.5;
    const double hi = 0.39269909262657166 + 0.03 * 0.5;
    const double jitter = lo + c.jitterDraw / 4294967295.0 * (hi - lo);
    // The angle is summed in double and rounded to float once; rounding the parts separately could
    // change the last bit and break the exact comparisons.
    const Vec3 v = fromPolar(30.0f, static_cast<float>(jitter + k * 0.25 * 3.1415927410125732));
    return {v.x, v.z};
}

TEST_F(EnemyGeneratorTest, BouncingPathFromAChosenStart)
{
    struct Case {
        const char* name;
        PathStart start;
        std::vector<float> xs;  // the first drops' x, NaN where only "inside" is known
    };
    // NaN marks a drop whose exact x is not predicted. It has to be tested with isnan, because NaN
    // compares unequal to itself.
    const float inside = std::nanf("");
    const Case cases[] = {
        // Heading 22.5 degrees from x = 299: the first drop is cut to the wall
        // and reversed, the second is one full step back inside.
        {"reflects on the first step", {0u, 0x80000000u, 100.0f, 299.0f}, {300.0f, inside, inside}},
        // Heading 202.5 degrees, landing exactly on -300: not reversed there
        // (the comparison is strict), so the next step is cut to the wall too.
        // Heading about 157.5 degrees, away from every wall.
        {"free flight", {0x70000000u, 0x5555aaaau, 100.0f, 10.0f}, {inside, inside, inside}},
        {"lands exactly on the wall",
         {0x80000000u, 0x80000000u, 100.0f, std::nanf("")},
         {-300.0f, -300.0f, inside}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FieldVec v = stepFor(c.start);
        // v.x is about -27.7 here, so the start is near -272.3 and one full step ends on the wall.
        const float startX = std::isnan(c.start.startX) ? -300.0f - v.x : c.start.startX;
        if (std::isnan(c.start.startX)) {
            // The case depends on float rounding giving exactly -300, so that is confirmed before
            // the generator is run.
            ASSERT_EQ(startX + v.x, -300.0f);
        }

        g_enemyList.clear();
        Generator g;
        g.clearQueue();
        // Set just before building, because buildPattern(23) takes exactly these four draws in
        // this order. A draw in between would shift them all.
        queueDraws(waveRandom(),
                   {c.start.octantDraw, c.start.jitterDraw, drawGiving(c.start.startZ), drawGiving(startX)});
        g.buildPattern(23);
        const QueueRun run = runQueue(g);
        ASSERT_EQ(run.spawns.size(), 90u);

        float x = startX;
        float z = c.start.startZ;
        for (std::size_t i = 0; i < c.xs.size(); ++i) {
            SCOPED_TRACE(i);
            const FieldVec p = run.spawns[i].enemy->m_pos;
            // Each step moves z by about 11.5, so three steps from 100 stay roughly between 65 and
            // 135.
            z = z + v.z;  // far from the z walls on these steps
            EXPECT_EQ(p.z, z);
            if (std::isnan(c.xs[i])) {
                EXPECT_GT(p.x, -300.0f);
                EXPECT_LT(p.x, 300.0f);
                // Absolute values are compared because the step changes sign after a reflection.
                // In the first case the drop after 300 lies near 272.3.
                EXPECT_NEAR(std::fabs(p.x - x), std::fabs(v.x), 1e-4) << "a full step from " << x;
            } else {
                EXPECT_EQ(p.x, c.xs[i]);
            }
            x = p.x;
        }
    }
}

TEST_F(EnemyGeneratorTest, PatternTwentyFiveDropsWithoutWaitingThenRingsThePlayer)
{
    Generator g;
    g.clearQueue();
    g.buildPattern(25);
    const QueueRun run = runQueue(g);
    ASSERT_EQ(run.spawns.size(), 230u);
    for (std::size_t i = 0; i < 200; ++i)
        EXPECT_EQ(run.spawns[i].frame, i + 1);
    for (std::size_t i = 200; i < 230; ++i) {
        // The 200 drops and a wait of 120 end on frame 320, so the ring starts on 321 and adds one
        // enemy per frame.
        EXPECT_EQ(run.spawns[i].frame, i + 121);
        EXPECT_NEAR(std::hypot(run.spawns[i].enemy->m_pos.x, run.spawns[i].enemy->m_pos.z), 250.0f, 1e-3);
    }
}

// Clearing a wave at these tick counts, against the first wave's 540 .. 1020.
TEST_F(EnemyGeneratorTest, FirstWaveIsGradedAgainstItsWindow)
{
    struct Case {
        std::uint32_t ticks;
        std::uint32_t fast, onTime, slow;
        float slowness;
    };
    // The lower limit belongs to the window and the upper one does not: 539 is fast, 540 and 1019
    // are on time, 1020 is slow. The grades are 0, 1 and 2, and with one wave graded the score
    // equals its grade.
    const Case cases[] = {
        {300, 1, 0, 0, 0.0f},  {539, 1, 0, 0, 0.0f},  {540, 0, 1, 0, 1.0f},
        {1019, 0, 1, 0, 1.0f}, {1020, 0, 0, 1, 2.0f}, {4000, 0, 0, 1, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ticks);
        g_enemyList.clear();
        Generator g;
        // Drops the lines logged by the constructor, so log[0] is the message about this
        // clearance.
        m_log.clear();
        clearWaveAt(g, c.ticks);
        EXPECT_EQ(g.m_waveCount, 2u);
        EXPECT_EQ(g.m_fastCount, c.fast);
        EXPECT_EQ(g.m_onTimeCount, c.onTime);
        EXPECT_EQ(g.m_slowCount, c.slow);
        EXPECT_EQ(g.m_slowness, c.slowness);
        const std::vector<std::string> log = waveLog();
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log[0], "cleared. tick:" + std::to_string(c.ticks));
        EXPECT_EQ(log[1], "low:540 up:1020");
        EXPECT_EQ(g.m_tick, 0u);
    }
}

TEST_F(EnemyGeneratorTest, WaveWaitsForItsLastEnemyAndTheNextStartsOnTheFollowingFrame)
{
    Generator g;
    QueueRun run = runQueue(g);
    ASSERT_EQ(run.spawns.size(), 1u);
    // These updates run far past the upper limit of 1020 with the enemy still alive, showing that
    // time alone does not end a wave.
    for (int i = 0; i < 2000; ++i)
        g.update(kDt);
    EXPECT_EQ(g.m_waveCount, 1u);
    EXPECT_EQ(g.m_tick, 211u + 2000u);

    g_enemyList.clear();
    g.update(kDt);  // clearance seen: wave 2 (pattern 6 or 7) is queued, nothing runs yet
    EXPECT_EQ(g.m_waveCount, 2u);
    const std::size_t queued = g.m_commands.size();
    // Pattern 6 queues 6 commands and pattern 7 queues 10, so the queue length tells which one was
    // drawn.
    EXPECT_TRUE(queued == 6u || queued == 10u) << queued;
    EXPECT_TRUE(g_enemyList.empty());
    g.update(kDt);  // its first command: one enemy
    EXPECT_EQ(g_enemyList.size(), 1u);
    // The update that saw the clearance left the tick at 0, so the new wave's first command runs
    // on tick 1.
    EXPECT_EQ(g.m_tick, 1u);
}

TEST_F(EnemyGeneratorTest, WaveThreeAtHalfChoosesBetweenTwentyOneAndTwentyThree)
{
    struct Case {
        const char* name;
        std::uint32_t wave1Ticks;
        bool wave2OnTime;  // otherwise fast
    };
    // fast then on time: mean 1/2 = 0, grade 1; slow then fast: mean 2/2 = 1, grade 0.
    for (const Case c : {Case{"fast, on time", 300, true}, Case{"slow, fast", 1100, false}}) {
        SCOPED_TRACE(c.name);
        g_enemyList.clear();
        Generator g;
        clearWaveAt(g, c.wave1Ticks);
        ASSERT_EQ(g.m_waveCount, 2u);
        // Read before the wave is cleared, because the clearance replaces the window with that of
        // wave 3.
        const std::uint32_t low = g.m_low;
        QueueRun run = runQueue(g);
        m_log.clear();
        // Clearing exactly at the lower limit counts as on time. One tick after the queue empties
        // is fast: 364 against 720 for pattern 6, or 506 against 780 for pattern 7.
        clearWaveAt(g, c.wave2OnTime ? low : run.frames + 1);
        ASSERT_EQ(g.m_waveCount, 3u);
        // The score is half the sum of the whole-number mean and the latest grade, so (0 + 1) / 2
        // and (1 + 0) / 2 both give 0.5.
        EXPECT_EQ(g.m_slowness, 0.5f);
        const std::vector<std::string> log = waveLog();
        ASSERT_EQ(log.size(), 6u);
        // Skips the two clearance lines and leaves out the last one, which names the random
        // choice.
        EXPECT_THAT(std::vector<std::string>(log.begin() + 2, log.begin() + 5),
                    ElementsAre("kouho:", "\t21", "\t23"));
        EXPECT_TRUE(log[5] == "selected 21" || log[5] == "selected 23") << log[5];
    }
}

// Wave number, score, the candidates in order.
struct SelectCase {
    std::uint32_t wave;
    float slowness;
    std::vector<std::int32_t> candidates;
};

// The wave number modulo 4 picks the family: 1 for patterns 0 to 5, 2 for 6 to 8 and 13 to 19, 3
// for 9 to 12 and 20 to 25, 0 for 26 to 29. A lower score, meaning faster clears, can add
// candidates. Wave 400 offers the same pair as wave 12.
const SelectCase kSelections[] = {
    {1, 1.0f, {0}},
    {5, 0.5f, {1, 2}},
    {5, 0.0f, {1, 2, 3}},
    {9, 0.5f, {4}},
    {13, 0.0f, {4, 5}},
    {2, 0.0f, {6, 7}},
    {6, 0.5f, {8, 13, 17}},
    {6, 0.0f, {8, 13, 17, 14}},
    {10, 2.0f, {15, 18}},
    {10, 0.0f, {15, 18, 16, 19}},
    {3, 1.0f, {20}},
    {3, 0.5f, {21, 23}},
    {3, 0.0f, {21, 23}},
    {7, 1.5f, {23, 21}},
    {7, 0.0f, {23, 21, 9, 11}},
    {11, 0.5f, {9, 11, 22, 25}},
    {11, 0.0f, {9, 11, 22, 25, 10, 12}},
    {4, 0.0f, {26}},
    {8, 2.0f, {27}},
    {12, 1.0f, {28, 29}},
    {400, 0.0f, {28, 29}},
};

TEST_F(EnemyGeneratorTest, SelectionOffersTheCandidatesAndDrawsOnlyToChooseAmongSeveral)
{
    Generator g;
    for (const SelectCase& c : kSelections) {
        SCOPED_TRACE("wave " + std::to_string(c.wave) + " score " + std::to_string(c.slowness));
        waveRandom().seed(kSeed);
        m_log.clear();
        const std::int32_t chosen = g.selectPattern(c.wave, c.slowness);

        std::vector<std::string> expected = {"kouho:"};
        for (std::int32_t p : c.candidates)
            expected.push_back("\t" + std::to_string(p));
        Xorshift128 ref = referenceAfter(0);
        // With one candidate the conditional never calls next(), so ref keeps its seeded state and
        // the comparison below proves that no draw was made. With several, the draw modulo their
        // number is the index, so their order decides the result.
        const std::int32_t expectedChoice =
            c.candidates.size() == 1 ? c.candidates[0] : c.candidates[ref.next() % c.candidates.size()];
        expected.push_back("selected " + std::to_string(expectedChoice));
        EXPECT_THAT(waveLog(), ElementsAreArray(expected));
        EXPECT_EQ(chosen, expectedChoice);
        EXPECT_EQ(stateOf(waveRandom()), stateOf(ref));
    }
}

TEST_F(EnemyGeneratorTest, EveryFourthWaveFromTheFirstOpensWithThePause)
{
    Generator g;
    std::int32_t pattern = 0;
    for (std::uint32_t wave = 1; wave <= 9; ++wave) {
        SCOPED_TRACE(wave);
        ASSERT_EQ(g.m_waveCount, wave);
        // Waves 1, 5 and 9 get the pause, which moves both ends of the window and the first spawn
        // by 210.
        const std::uint32_t pause = wave % 4 == 1 ? 210 : 0;
        // The table is indexed by pattern number, so its rows must stay in order without gaps.
        ASSERT_EQ(kPatterns[pattern].pattern, pattern);
        EXPECT_EQ(g.m_low, pause + kPatterns[pattern].low);
        EXPECT_EQ(g.m_up, pause + kPatterns[pattern].up);
        // Every pattern spawns on its first frame; the pause holds that back.
        const QueueRun run = runQueue(g);
        ASSERT_FALSE(run.spawns.empty());
        EXPECT_EQ(run.spawns[0].frame, pause + 1);

        m_log.clear();
        // Clears on the tick right after the queue empties. This is below the lower limit of every
        // row, so each wave is graded fast and the score stays at 0.
        clearWaveAt(g, g.m_tick + 1);
        const std::string selected = waveLog().back();
        ASSERT_EQ(selected.rfind("selected ", 0), 0u) << selected;
        // The prefix "selected " is nine characters long, so the number starts at index 9. It
        // names the row to expect in the next round.
        pattern = std::stoi(selected.substr(9));
    }
}

struct DrawCase {
    std::uint32_t u;
    float lo150, lo300;  // randomInRange(0, 300) and (0, 600)
    double jitter;       // randomInRangeD(pi / 8, 0.03)
    std::int32_t octant;
};

TEST_F(EnemyGeneratorTest, RandomFunctionsReachBothEndsOfTheirRange)
{
    // The largest draw divides to exactly 1, so the octant can come out as 8, a full turn and thus
    // the same direction as 0. The draw just below it is cut down to 7.
    const DrawCase cases[] = {
        {0u, -150.0f, -300.0f, 0.39269909262657166 - 0.015, 0},
        {0xffffffffu, 150.0f, 300.0f, 0.39269909262657166 + 0.015, 8},
        {0xfffffffeu, 150.0f, 300.0f, 0.39269909262657166 + 0.015, 7},
        {0x80000000u, 0.0f, 0.0f, 0.39269909262657166, 4},
    };
    for (const DrawCase& c : cases) {
        SCOPED_TRACE(c.u);
        // Each call takes one draw, so the source is seeded again before every function to give
        // all of them the same u.
        waveRandom().seed(seedGiving(c.u));
        EXPECT_NEAR(randomInRange(0.0f, 300.0f), c.lo150, 1e-4);
        waveRandom().seed(seedGiving(c.u));
        EXPECT_NEAR(randomInRange(0.0f, 600.0f), c.lo300, 1e-4);
        waveRandom().seed(seedGiving(c.u));
        EXPECT_NEAR(randomInRangeD(0.39269909262657166, 0.03), c.jitter, 1e-9);
        waveRandom().seed(seedGiving(c.u));
        EXPECT_EQ(randomOctant(), c.octant);
    }
    // The loop allows a small tolerance; here both ends must be hit exactly, since a path may
    // start on a wall.
    waveRandom().seed(seedGiving(0xffffffffu));
    EXPECT_EQ(randomInRange(0.0f, 600.0f), 300.0f);
    waveRandom().seed(seedGiving(0u));
    EXPECT_EQ(randomInRange(0.0f, 600.0f), -300.0f);
}

}  // namespace
