/*
 * Drives the player through its states one update at a time and checks counts, positions, sounds,
 * camera and saved scores on the way. Tests place the cursor with aimAt, often write the player's
 * fields to pick a state, then call step, with true for a click, or onCollide directly.
 * Invincibility leads to steering; a click with enough power starts a tackle, and a hit blows the
 * player away. That flight ends in invincibility again or, with no life left, in the fall and game
 * over.
 */
#include "player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "app_hud.h"
#include "dash_enemy.h"
#include "dib_section.h"
#include "normal_enemy.h"
#include "pick.h"
#include "pixels.h"
#include "world_fixture.h"

namespace {


// Starts each test with a reset player at the origin and the cursor 200 ahead on the z axis. That
// distance gives full steering speed and keeps the movement on z, which the checks of x rely on.
class PlayerTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        g_pPlayer->reset();
        aimAt(0.0f, 200.0f);
    }
    // A player steering at full contact, with the given power.
    static void steering(std::int32_t power)
    {
        // Written directly, so nothing that goes with a real change of state happens: no sound
        // plays, and size, colour and lives stay as they were.
        g_pPlayer->m_stat = P_ST_NORMAL;
        g_pPlayer->m_collidable = true;
        g_pPlayer->m_statCount = 0;
        g_pPlayer->m_power = power;
    }
    static std::int64_t savedRows()
    {
        std::vector<RecordRow> rows;
        EXPECT_TRUE(g_pRecordTable->topMany(rows));
        return static_cast<std::int64_t>(rows.size());
    }
};

TEST_F(PlayerTest, ResetPutsAnInvinciblePlayerWithThreeLivesAtTheCentre)
{
    g_pPlayer->m_pos = FieldVec{40, 50};
    g_pPlayer->m_tackleFrames = 9;
    g_pPlayer->reset();
    EXPECT_EQ(g_pPlayer->m_kind, C_KIND_PLAYER);
    EXPECT_EQ(g_pPlayer->m_pos.x, 0.0f);
    EXPECT_EQ(g_pPlayer->m_stat, P_ST_MUTEKI);
    EXPECT_EQ(g_pPlayer->collStat(), C_COL_ST_NONE);
    EXPECT_EQ(g_pPlayer->m_life, 3);
    EXPECT_EQ(g_pPlayer->m_size, 10.0f);
    EXPECT_EQ(g_pPlayer->m_color, 0xffffffffu);
    EXPECT_FALSE(g_pPlayer->m_collidable);
    EXPECT_EQ(g_pPlayer->m_tackleFrames, 9u);  // not part of a reset
}

TEST_F(PlayerTest, TheMouseFieldPointIsTheFloorUnderTheCursor)
{
    const FieldVec points[] = {{120, -80}, {0, 0}, {-250, 260}};
    for (const FieldVec& p : points) {
        // aimAt turns a floor point into a cursor position, and getMouseFieldPos has to turn it
        // back.
        aimAt(p.x, p.z);
        const FieldVec got = getMouseFieldPos();
        EXPECT_NEAR(got.x, p.x, 0.05f);
        EXPECT_NEAR(got.z, p.z, 0.05f);
    }
    // Near the horizon (far above the window) the floor point is far away: clamped.
    g_nullPlatform.cursorX = 500.0f;
    g_nullPlatform.cursorY = -480.0f;
    const FieldVec far = getMouseFieldPos();
    EXPECT_GE(far.x, -1000.0f);
    EXPECT_LE(far.x, 1000.0f);
    // The depth runs into the limit and must equal it, while x need only stay within its own.
    EXPECT_EQ(far.z, 1000.0f);
    // The camera looks ahead toward it, but never beyond the arena.
    step();
    EXPECT_LE(g_pCamera->m_target.z, 300.0f);
    EXPECT_LE(g_pCamera->m_target.x, 300.0f);
}

TEST_F(PlayerTest, SteeringSpeedIsThreeTimesTheCursorDistanceUpToSeventy)
{
    // Speed is 3 * distance, capped at 70: a distance of 20 gives 60, while 30 would give 90.
    const struct {
        float distance;
        float speed;
    } cases[] = {{200, 70}, {30, 70}, {20, 60}, {10, 30}};
    for (const auto& c : cases) {
        // Brings the player back to the origin; otherwise the distance would be measured from
        // where the last case left it.
        g_pPlayer->reset();
        aimAt(0.0f, c.distance);
        step();
        EXPECT_NEAR(g_pPlayer->m_speed, c.speed, 0.2f) << c.distance;
        // One step is 1/60 s, so a speed of 60 moves the player by 1.
        EXPECT_NEAR(g_pPlayer->m_pos.z, c.speed / 60.0f, 0.01f) << c.distance;
    }
}

TEST_F(PlayerTest, PowerReachesThirtyOneOnTheThirtyFirstUpdateAndThenATackleIsPossible)
{
    // Power grows by 1 an update, so the step after this loop brings it to 30.
    for (int i = 1; i <= 29; ++i) {
        step();
    }
    step(true);  // power 30: the line is bright, but no tackle yet
    EXPECT_EQ(g_pPlayer->m_power, 30);
    EXPECT_EQ(g_pPlayer->m_stat, P_ST_MUTEKI);
    // The length is already 15 at power 30, though a click is refused until 31.
    EXPECT_EQ(g_pPlayer->tackleDuration(), 15u);
    EXPECT_EQ(plays(SND_POWERFULL), 0);

    step(true);  // the 31st: still invincible, and the click tackles
    EXPECT_EQ(plays(SND_POWERFULL), 1);
    EXPECT_EQ(plays(SND_SUBERI), 1);
    EXPECT_EQ(g_pPlayer->m_stat, P_ST_TACKLE);
    EXPECT_EQ(g_pPlayer->m_tackleFrames, 15u);
    EXPECT_EQ(g_pPlayer->m_power, 0);
    EXPECT_EQ(g_pPlayer->m_color, 0xffff3040u);
    EXPECT_TRUE(g_pPlayer->m_collidable);

    int tackling = 0;
    while (g_pPlayer->m_stat == P_ST_TACKLE) {
        step();
        tackling += 1;
    }
    EXPECT_EQ(tackling, 16);  // the count must pass 15
    EXPECT_EQ(g_pPlayer->m_stat, P_ST_NORMAL);
    EXPECT_EQ(plays(SND_POWERFULL), 1);  // no power left at the end
}

TEST_F(PlayerTest, TackleLengthAndPowerLeftFollowThePowerAtTheClick)
{
    // The clicking update adds 1 first, so 119 acts as 120. The rows fit a length of 15 + (power -
    // 30) / 5, rounded down, and a remainder of power - 80, not below 0: 120 gives 33 and 40, 113
    // gives 31 and 33. The sound at the end comes in the rows that keep more than 30.
    const struct {
        std::int32_t power;  // before the update that clicks
        std::uint32_t frames;
        std::int32_t left;
        int powerfullAtEnd;
    } cases[] = {{119, 33, 40, 1}, {30, 15, 0, 0}, {64, 22, 0, 0}, {100, 29, 21, 0}, {112, 31, 33, 1}};
    for (const auto& c : cases) {
        g_pPlayer->reset();
        steering(c.power);
        step(true);
        // Drops the sounds of the clicking update: starting from power 30 it reaches 31 and plays
        // SND_POWERFULL itself.
        clearSoundRecord();
        ASSERT_EQ(g_pPlayer->m_stat, P_ST_TACKLE) << c.power;
        EXPECT_EQ(g_pPlayer->m_tackleFrames, c.frames) << c.power;
        EXPECT_EQ(g_pPlayer->m_power, c.left) << c.power;
        EXPECT_EQ(g_pCamera->m_height, 550.0f);
        EXPECT_EQ(g_pCamera->m_distance, 350.0f);
        std::uint32_t tackling = 0;
        const float startX = g_pPlayer->m_pos.x;
        while (g_pPlayer->m_stat == P_ST_TACKLE) {
            step(true);  // clicks during a tackle change nothing
            tackling += 1;
        }
        // The tackle ends when its count exceeds the length, hence one update more.
        EXPECT_EQ(tackling, c.frames + 1) << c.power;
        // The box grows by a tenth of the way toward its size + 20 each update.
        EXPECT_NEAR(g_pPlayer->m_size, 30.0f - 20.0f * std::pow(0.9f, static_cast<float>(tackling)), 1e-3f)
            << c.power;
        EXPECT_EQ(plays(SND_POWERFULL), c.powerfullAtEnd) << c.power;
        EXPECT_EQ(g_pPlayer->m_color, 0xffffffffu);
        EXPECT_NEAR(g_pPlayer->m_pos.x, startX, 1e-4f);  // straight toward the cursor, along z
        // A lower bound on the path: a tackle of 33 frames has to cover more than 137.5.
        EXPECT_GT(g_pPlayer->m_pos.z, 250.0f * c.frames / 60.0f);
        EXPECT_EQ(g_pCamera->m_distance, 400.0f);
    }
}

TEST_F(PlayerTest, AHitCostsALifeAndIsFollowedByAFullInvincibility)
{
    // Whatever touches the steering player blows it away at a life's cost: a
    // chasing enemy, an aiming dash enemy, and a dashing one, which dashes on.
    NormalEnemy chasing;
    // The enemy stands at x = -15, left of the player, so the player must fly toward +x, which is
    // angle 0.
    chasing.spawn(-15, 0, 0, 1, 75, 10, 0);
    // A spawned enemy begins as a ghost, for which a contact is fatal, so its state is set by
    // hand.
    chasing.m_stat = E_ST_NORMAL;
    DashEnemy aiming;
    aiming.spawn(-15, 0, 0, 2, 180, 10, 0);
    aiming.m_stat = E_ST_NORMAL;
    DashEnemy dashing;
    dashing.spawn(-15, 0, 0, 2, 180, 10, 0);
    dashing.m_stat = E_ST_DASH;
    for (Enemy* enemy : std::initializer_list<Enemy*>{&chasing, &aiming, &dashing}) {
        const std::int32_t stat = enemy->m_stat;
        enemy->m_collidable = true;
        // Restores the three lives, so each enemy takes the count from 3 to 2.
        g_pPlayer->reset();
        steering(50);
        clearSoundRecord();
        const std::size_t sparks = g_pParticleGroup->activeCount();
        g_pPlayer->onCollide(enemy);
        // Runs second, when the player is already blown away, and must leave the enemy's state
        // alone.
        enemy->onCollide(g_pPlayer);
        EXPECT_EQ(plays(SND_HIT1), 1) << stat;
        EXPECT_EQ(g_pParticleGroup->activeCount() - sparks, 1000u) << stat;
        EXPECT_EQ(g_pPlayer->m_life, 2) << stat;
        EXPECT_EQ(g_pPlayer->m_stat, P_ST_FUTTOBI) << stat;
        EXPECT_EQ(g_pPlayer->collStat(), C_COL_ST_FUTTOBI) << stat;
        EXPECT_FLOAT_EQ(g_pPlayer->m_angle, 0.0f) << stat;  // away from the enemy on its left
        // The hit adds 15 to the power: 50 + 15.
        EXPECT_EQ(g_pPlayer->m_power, 65) << stat;
        EXPECT_EQ(g_pPlayer->m_color, 0xffa0a0a0u) << stat;
        EXPECT_EQ(enemy->m_stat, stat);  // not knocked
        EXPECT_EQ(g_score, 0);
    }

    int flying = 0;
    while (g_pPlayer->m_stat == P_ST_FUTTOBI) {
        step(true);
        flying += 1;
        // The update that ends the flight also changes the state, so the speed is checked just
        // while the player is still flying.
        if (g_pPlayer->m_stat == P_ST_FUTTOBI) {
            EXPECT_EQ(g_pPlayer->m_speed, 200.0f);
        }
    }
    // The count starts at 0 and has to pass 75. At 200 / 60 an update, that comes to about 250
    // along x.
    EXPECT_EQ(flying, 76);
    EXPECT_GT(g_pPlayer->m_pos.x, 200.0f);  // slid away from the enemy
    EXPECT_EQ(g_pPlayer->m_stat, P_ST_MUTEKI);
    EXPECT_FALSE(g_pPlayer->m_collidable);
    int invincible = 0;
    while (g_pPlayer->m_stat == P_ST_MUTEKI) {
        step();
        invincible += 1;
    }
    // Again one more than the limit, here 180 updates or three seconds.
    EXPECT_EQ(invincible, 181);
    EXPECT_EQ(g_pPlayer->m_stat, P_ST_NORMAL);
    EXPECT_TRUE(g_pPlayer->m_collidable);
}

TEST_F(PlayerTest, AClashOfTackleAndDashCostsNoLifeAndOnlyAShortInvincibility)
{
    // This charge gives a tackle of 33 frames, long enough to be still running ten updates later.
    steering(119);
    step(true);
    for (int i = 0; i < 10; ++i) {
        step();
    }
    ASSERT_EQ(g_pPlayer->m_stat, P_ST_TACKLE);
    ASSERT_EQ(g_pPlayer->m_statCount, 10u);
    DashEnemy dash;
    dash.spawn(0, g_pPlayer->m_pos.z + 20.0f, 0, 2, 180, 15, 0);  // just ahead
    dash.m_stat = E_ST_DASH;
    dash.m_collidable = true;
    g_pPlayer->onCollide(&dash);
    dash.onCollide(g_pPlayer);
    EXPECT_EQ(plays(SND_KAKI), 1);
    EXPECT_EQ(g_pPlayer->m_life, 3);
    EXPECT_EQ(g_pPlayer->m_stat, P_ST_FUTTOBI_NOMUTEKI);
    EXPECT_NE(g_pPlayer->m_force.z, 0.0f);  // pushed apart
    // The dash is ahead on +z, so the player is thrown back toward -z.
    EXPECT_FLOAT_EQ(g_pPlayer->m_angle, -PI / 2.0f);
    EXPECT_EQ(dash.m_stat, E_ST_DASH);  // the dash goes on

    int flying = 0;
    while (g_pPlayer->m_stat == P_ST_FUTTOBI_NOMUTEKI) {
        step();
        flying += 1;
    }
    // The 10 updates of the tackle still count: 10 + 66 = 76, the first value above 75.
    EXPECT_EQ(flying, 66);  // until the carried-over count passes 75
    EXPECT_EQ(g_pPlayer->m_stat, P_ST_MUTEKI);
    int invincible = 0;
    while (g_pPlayer->m_stat == P_ST_MUTEKI) {
        step();
        invincible += 1;
    }
    // 11 updates here, against 181 after a lost life.
    EXPECT_EQ(invincible, 11);
}

TEST_F(PlayerTest, TheLastLifeLeadsToTheFallAndOneSaveAtGameOver)
{
    g_score = 42;
    const std::int64_t before = savedRows();
    steering(10);
    // The hit takes this last life, but the fall begins when the flight ends, not at the contact.
    g_pPlayer->m_life = 1;
    NormalEnemy enemy;
    enemy.spawn(0, 15, 0, 1, 75, 10, 0);
    enemy.m_stat = E_ST_NORMAL;
    enemy.m_collidable = true;
    g_pPlayer->onCollide(&enemy);
    // 75 updates bring the count to the limit without passing it; the next one starts the fall.
    for (int i = 0; i < 75; ++i) {
        step();
    }
    EXPECT_EQ(g_pPlayer->m_stat, P_ST_FUTTOBI);
    EXPECT_EQ(plays(SND_FALL), 0);
    step();
    EXPECT_EQ(g_pPlayer->m_stat, P_ST_FALL);
    EXPECT_EQ(plays(SND_FALL), 1);
    EXPECT_TRUE(g_pCamera->m_orbit);
    EXPECT_EQ(g_pCamera->m_orbitAngle, 4.712389f);
    EXPECT_FALSE(g_pPlayer->m_collidable);

    // The fall works the same way with 150: nothing is saved or shown until the 151st update, and
    // clicks do not shorten it.
    for (int i = 0; i < 150; ++i) {
        step(true);
    }
    EXPECT_EQ(g_pPlayer->m_stat, P_ST_FALL);
    EXPECT_EQ(savedRows(), before);
    EXPECT_EQ(g_message[0], 0);
    step();
    EXPECT_EQ(g_pPlayer->m_stat, P_ST_GAMEOVER);
    // The row is written on the change to game over. The 100 updates further down, with clicks,
    // must not add another.
    EXPECT_EQ(savedRows(), before + 1);
    EXPECT_NE(g_lastRecordId, -1);
    EXPECT_EQ(std::u16string(g_message), u"game over");
    EXPECT_EQ(g_pCamera->m_distance, 1200.0f);
    EXPECT_EQ(g_pCamera->m_target.x, g_pPlayer->m_pos.x);

    const float size = g_pPlayer->m_size;
    for (int i = 0; i < 100; ++i) {
        step(true);
    }
    EXPECT_EQ(g_pPlayer->m_stat, P_ST_GAMEOVER);
    EXPECT_EQ(savedRows(), before + 1);
    EXPECT_LT(g_pPlayer->m_size, size * 0.06f);
    std::vector<RecordRow> rows;
    ASSERT_TRUE(g_pRecordTable->topMany(rows));
    EXPECT_EQ(rows.front().score, 42);
}

TEST_F(PlayerTest, ContactsWithBlownAwayOrPassiveBodiesChangeNothing)
{
    NormalEnemy flying;
    flying.spawn(0, 15, 0, 1, 75, 10, 0);
    flying.m_stat = E_ST_FUTTOBI;
    NormalEnemy chasing;
    chasing.spawn(0, 15, 0, 1, 75, 10, 0);
    chasing.m_stat = E_ST_NORMAL;

    steering(50);
    g_pPlayer->onCollide(&flying);  // a blown-away enemy does nothing to the player
    EXPECT_EQ(g_pPlayer->m_stat, P_ST_NORMAL);
    g_pPlayer->m_stat = P_ST_TACKLE;
    g_pPlayer->onCollide(&chasing);  // the enemy's own reaction knocks it
    EXPECT_EQ(g_pPlayer->m_stat, P_ST_TACKLE);
    // A player already in the air takes no second hit, so a contact that lasts several updates
    // does not cost several lives.
    g_pPlayer->m_stat = P_ST_FUTTOBI;
    g_pPlayer->onCollide(&chasing);
    EXPECT_EQ(g_pPlayer->m_stat, P_ST_FUTTOBI);
    EXPECT_EQ(g_pPlayer->m_life, 3);
    EXPECT_EQ(plays(SND_HIT1) + plays(SND_KAKI), 0);
}

TEST_F(PlayerTest, GhostContactsAreFatal)
{
    NormalEnemy appearing;
    // Left in the state that spawn gives it, in which collStat is C_COL_ST_NONE.
    appearing.spawn(0, 15, 0, 1, 75, 10, 0);
    steering(0);
    // The call runs in a child process, so its abort leaves the objects here as they were. The
    // message names pCube, the other body.
    EXPECT_DEATH(g_pPlayer->onCollide(&appearing), "Check failed: pCube->collStat\\(\\) != C_COL_ST_NONE ");
    appearing.m_stat = E_ST_NORMAL;
    // Now the enemy is solid and the player is the ghost; the message without pCube tells the two
    // checks apart.
    g_pPlayer->m_stat = P_ST_MUTEKI;
    EXPECT_DEATH(g_pPlayer->onCollide(&appearing), "Check failed: collStat\\(\\) != C_COL_ST_NONE ");
}

TEST_F(PlayerTest, InvincibleBoxBlinksAndTheReachLineShowsTheTackle)
{
    // Redraws into a cleared buffer and counts the pixels of exactly this colour.
    const auto drawn = [](std::uint32_t colour) {
        g_pDIBSection->clear();
        g_pPlayer->draw();
        int n = 0;
        for (std::uint32_t i = 0; i < g_pDIBSection->m_width * g_pDIBSection->m_height; ++i) {
            n += g_pDIBSection->m_pixels[i] == colour;
        }
        return n;
    };
    // The invincible box fits a cycle of 16 updates, hidden for the first 4: counts 0, 3, 16 and
    // 19 hide it, while 4, 8 and 12 show it. The line is dark below power 30 and bright at 30; a
    // blown-away or finished player has none, even at power 120.
    const struct {
        std::int32_t stat;
        std::uint32_t count;
        std::int32_t power;
        bool box;
        std::uint32_t line;  // 0: none
    } cases[] = {
        {P_ST_MUTEKI, 0, 0, false, 0xff404040u},  {P_ST_MUTEKI, 3, 0, false, 0xff404040u},
        {P_ST_MUTEKI, 4, 0, true, 0xff404040u},   {P_ST_MUTEKI, 8, 0, true, 0xff404040u},
        {P_ST_MUTEKI, 12, 0, true, 0xff404040u},  {P_ST_MUTEKI, 16, 30, false, 0xfff0f0f0u},
        {P_ST_MUTEKI, 19, 0, false, 0xff404040u},
        {P_ST_NORMAL, 0, 29, true, 0xff404040u},  {P_ST_NORMAL, 0, 30, true, 0xfff0f0f0u},
        {P_ST_FUTTOBI, 0, 120, true, 0},          {P_ST_GAMEOVER, 0, 120, true, 0},
    };
    for (const auto& c : cases) {
        g_pPlayer->m_stat = c.stat;
        g_pPlayer->m_statCount = c.count;
        g_pPlayer->m_power = c.power;
        // White, so that the box cannot be counted as either shade of the line.
        g_pPlayer->m_color = 0xffffffffu;
        EXPECT_EQ(drawn(0xffffffffu) > 0, c.box) << c.stat << " " << c.count;
        // A case without a line looks for both shades, so 0 means that neither was drawn. A bright
        // line is counted twice, which does no harm as the test is for more than 0.
        const int line = drawn(c.line ? c.line : 0xff404040u) + drawn(0xfff0f0f0u);
        EXPECT_EQ(line > 0, c.line != 0) << c.stat << " " << c.count;
        if (c.line) {
            EXPECT_GT(drawn(c.line), 0) << c.stat << " " << c.count;
        }
    }
}

}  // namespace
