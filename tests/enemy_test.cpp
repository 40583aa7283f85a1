/*
 * Tests how enemies move through their states: appearing, chasing or aiming, dashing, being
 * knocked away, and then reviving or dying. Each test puts an enemy straight into a state with
 * make(), calls onCollide(), update() or draw() by hand, and reads the result from the enemy or
 * from shared globals such as the score, the sound record, the particle group and the pixel
 * buffer. Because no collision pass runs here, both sides of a contact have to be called
 * separately. State lengths are checked to the exact update.
 */
#include "enemy.h"

#include <gtest/gtest.h>

#include <cmath>

#include "dash_enemy.h"
#include "float_math.h"
#include "frame_step.h"
#include "normal_enemy.h"
#include "world_fixture.h"

namespace {

constexpr float DT = FRAME_STEP;

// The base SetUp has to run first, because the player reset here is reached through a global. The
// score is global too and would otherwise carry over from one test to the next.
class EnemyTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        g_pPlayer->reset();
        g_score = 0;
    }
    // A spawned enemy brought to the given state, as the state rules would.
    template <typename T>
    static T* make(float x, float z, std::int32_t life, float speed, float size, std::int32_t stat)
    {
        T* e = new T();
        e->spawn(x, z, 0.0f, life, speed, size, 0);
        // Written after spawn() so that it has the last word. Setting the state directly skips the
        // normal transition, so m_collidable is derived from collStat() to match it.
        e->m_stat = stat;
        e->m_collidable = e->collStat() != C_COL_ST_NONE;
        g_enemyList.push_back(e);
        return e;
    }
    static void tackling()
    {
        // An enemy reacts to the player's state, so this alone turns a harmless contact into a
        // knock.
        g_pPlayer->m_stat = P_ST_TACKLE;
        g_pPlayer->m_collidable = true;
    }
};

TEST_F(EnemyTest, ANewEnemyStandsStillWithoutContactForSixtyOneUpdates)
{
    NormalEnemy* normal = make<NormalEnemy>(100, 100, 1, 75, 10, E_ST_APPEAR);
    DashEnemy* dash = make<DashEnemy>(-100, 100, 2, 180, 15, E_ST_APPEAR);
    EXPECT_EQ(normal->m_kind, C_KIND_NORMAL_ENEMY);
    EXPECT_EQ(dash->m_kind, C_KIND_DASH_ENEMY);
    EXPECT_EQ(dash->m_point, 50);
    EXPECT_EQ(dash->m_baseSize, 15.0f);
    // The state holds for 60 updates and changes on the 61st.
    for (int i = 1; i <= 60; ++i) {
        normal->update(DT);
        dash->update(DT);
        ASSERT_EQ(normal->m_stat, E_ST_APPEAR) << i;
        EXPECT_EQ(normal->collStat(), C_COL_ST_NONE);
        EXPECT_FALSE(dash->m_collidable);
    }
    EXPECT_EQ(normal->m_pos.x, 100.0f);
    EXPECT_EQ(dash->m_pos.z, 100.0f);
    normal->update(DT);
    dash->update(DT);
    EXPECT_EQ(normal->m_stat, E_ST_NORMAL);
    EXPECT_EQ(dash->m_stat, E_ST_NORMAL);
    EXPECT_TRUE(normal->m_collidable);
    // The 61st update changes the state without moving the enemy; the next one closes 3 percent of
    // the gap to the top speed, 75 * 0.03 = 2.25.
    EXPECT_EQ(normal->m_speed, 0.0f);
    normal->update(DT);
    EXPECT_FLOAT_EQ(normal->m_speed, 75.0f * 0.03f);  // eases up from rest
    EXPECT_GT(normal->m_pos.x, 100.0f);  // along its spawn heading, turning slowly
}

TEST_F(EnemyTest, EveryKnockOfAChainIsWorthMore)
{
    // A tackle on a fresh normal enemy, the same enemy after it revived, a fresh
    // dash enemy, and a flying enemy of value 1 knocking a chasing one.
    NormalEnemy* first = make<NormalEnemy>(0, 20, 2, 75, 10, E_ST_NORMAL);
    tackling();
    // The enemy's value rises from 0 to 1 and that new value is added to the score. The enemy
    // stands at z = 20 and the player at the origin, so it flies off along +z.
    first->onCollide(g_pPlayer);
    EXPECT_EQ(g_score, 1);
    EXPECT_EQ(first->m_point, 1);
    EXPECT_EQ(first->m_life, 1);
    EXPECT_EQ(first->m_stat, E_ST_FUTTOBI);
    EXPECT_EQ(first->m_color, 0xffa0a0a0u);
    EXPECT_FLOAT_EQ(first->m_angle, 1.5707964f);  // away from the player
    EXPECT_EQ(plays(SND_HIT4), 1);

    // The value is kept across the revival, so the second knock raises it to 2 and the score to 1
    // + 2 = 3.
    first->m_stat = E_ST_NORMAL;  // back after reviving
    first->onCollide(g_pPlayer);
    EXPECT_EQ(g_score, 1 + 2);

    DashEnemy* dash = make<DashEnemy>(20, 0, 2, 180, 15, E_ST_NORMAL);  // aiming: ordinary
    dash->onCollide(g_pPlayer);
    // A dash enemy starts at 50, so its first knock is worth 51 and the total becomes 54.
    EXPECT_EQ(g_score, 3 + 51);

    g_score = 0;
    NormalEnemy* flying = make<NormalEnemy>(100, 100, 1, 75, 10, E_ST_FUTTOBI);
    flying->m_point = 1;
    NormalEnemy* chasing = make<NormalEnemy>(110, 100, 1, 75, 10, E_ST_NORMAL);
    // The chasing enemy takes one more than the knocker's value, 1 + 1 = 2, and that is what the
    // score gains. The second call must not score again.
    chasing->onCollide(flying);
    flying->onCollide(chasing);
    EXPECT_EQ(g_score, 2);
    EXPECT_EQ(chasing->m_point, 2);
    EXPECT_EQ(chasing->m_stat, E_ST_FUTTOBI);
    EXPECT_FLOAT_EQ(chasing->m_angle, 0.0f);
    EXPECT_EQ(flying->m_stat, E_ST_FUTTOBI);
    EXPECT_NE(flying->m_force.x, 0.0f);  // the knocker only pushes
}

TEST_F(EnemyTest, ContactsThatKnockNothingOnlyPushApart)
{
    // Dash enemies are used for both sides because the dashing state belongs to them. At a
    // distance of 12 with sizes of 10 the two overlap, so a is pushed toward -x and b toward +x.
    const struct {
        const char* what;
        std::int32_t a;
        std::int32_t b;
    } cases[] = {
        {"flying and dashing", E_ST_FUTTOBI, E_ST_DASH},
        {"flying and flying", E_ST_FUTTOBI, E_ST_FUTTOBI},
        {"chasing and chasing", E_ST_NORMAL, E_ST_NORMAL},
        {"chasing and dashing", E_ST_NORMAL, E_ST_DASH},
    };
    for (const auto& c : cases) {
        g_score = 0;
        DashEnemy* a = make<DashEnemy>(0, 0, 1, 0, 10, c.a);
        DashEnemy* b = make<DashEnemy>(12, 0, 1, 0, 10, c.b);
        a->onCollide(b);
        b->onCollide(a);
        EXPECT_EQ(a->m_stat, c.a) << c.what;
        EXPECT_EQ(b->m_stat, c.b) << c.what;
        EXPECT_LT(a->m_force.x, 0.0f) << c.what;
        EXPECT_GT(b->m_force.x, 0.0f) << c.what;
        EXPECT_EQ(g_score, 0) << c.what;
    }
    // A tackling player does nothing to a dashing enemy; a steering one nothing to a chasing one.
    DashEnemy* dashing = make<DashEnemy>(0, 15, 1, 0, 10, E_ST_DASH);
    // The same tackle that knocks a chasing enemy leaves a dashing one in its state.
    tackling();
    dashing->onCollide(g_pPlayer);
    EXPECT_EQ(dashing->m_stat, E_ST_DASH);
    NormalEnemy* chasing = make<NormalEnemy>(0, 15, 1, 75, 10, E_ST_NORMAL);
    g_pPlayer->m_stat = P_ST_NORMAL;
    chasing->onCollide(g_pPlayer);
    EXPECT_EQ(chasing->m_stat, E_ST_NORMAL);
    EXPECT_EQ(chasing->m_force.x, 0.0f);
}

TEST_F(EnemyTest, AtTheEdgeAKnockedEnemyRevivesOrDies)
{
    // The knock takes one life first, so 2 leaves 1 and the enemy revives, while 1 leaves 0 and it
    // dies.
    const struct {
        std::int32_t life;
        std::int32_t atEdge;
        Sound sound;
        int frames;  // updates in that state
        std::int32_t after;
    } cases[] = {{2, E_ST_REVIVE, SND_REVIRTH, 121, E_ST_NORMAL}, {1, E_ST_DYING, SND_FIRE, 91, E_ST_DEAD}};
    for (const auto& c : cases) {
        g_enemyList.clear();
        clearSoundRecord();
        NormalEnemy* e = make<NormalEnemy>(250, 0, c.life, 75, 10, E_ST_NORMAL);
        g_pPlayer->m_pos = FieldVec{230, 0};
        tackling();
        e->onCollide(g_pPlayer);  // knocked toward +x
        int flight = 0;
        float last = e->m_pos.x;
        while (e->m_stat == E_ST_FUTTOBI) {
            // Keeps the position from before the update, since the update that finds the enemy
            // past the edge also clamps it back. The edge for its centre is 300 - 10 = 290.
            last = e->m_pos.x;
            e->update(DT);
            flight += 1;
            // Stops the test if the enemy never reaches the edge, which would otherwise loop
            // forever.
            ASSERT_LT(flight, 100);
        }
        EXPECT_GT(last, 290.0f);  // found one frame's travel beyond the edge
        EXPECT_EQ(e->m_stat, c.atEdge);
        EXPECT_EQ(plays(c.sound), 1);
        EXPECT_EQ(e->m_speed, 0.0f);
        EXPECT_FALSE(e->m_collidable);
        EXPECT_EQ(e->m_color, c.life > 1 ? 0xffffffffu : 0xffa0a0a0u);
        EXPECT_EQ(e->m_pos.x, 290.0f);  // then clamped back, standing still
        // Runs one update fewer than the state's length, 120 or 90, to show that the state still
        // holds; the next update ends it.
        for (int i = 1; i < c.frames; ++i) {
            e->update(DT);
        }
        EXPECT_EQ(e->m_stat, c.atEdge);
        e->update(DT);
        EXPECT_EQ(e->m_stat, c.after);
        if (c.after == E_ST_DEAD) {
            // The enemy shrinks while dying and ends below a tenth of its starting size of 10.
            EXPECT_LT(e->m_size, 10.0f * 0.1f);
            g_enemyList.removeDead();
            EXPECT_TRUE(g_enemyList.empty());
        }
    }
}

TEST_F(EnemyTest, TheDyingSparkAndFlightTrailEmissions)
{
    NormalEnemy* e = make<NormalEnemy>(0, 0, 0, 75, 10, E_ST_DYING);
    // The particle group is not updated in this test, so the count grows only by what the enemy
    // emits.
    const std::size_t before = g_pParticleGroup->activeCount();
    e->update(DT);  // count 1: (90 - 1) / 20 + 2
    EXPECT_EQ(g_pParticleGroup->activeCount() - before, 6u);
    // The division drops the remainder: (90 - 1) / 20 + 2 is 6 at count 1, and (90 - 81) / 20 + 2
    // is 2 at count 81.
    e->m_statCount = 80;
    e->update(DT);  // count 81
    EXPECT_EQ(g_pParticleGroup->activeCount() - before, 6u + 2u);
    e->m_stat = E_ST_FUTTOBI;
    e->update(DT);
    EXPECT_EQ(g_pParticleGroup->activeCount() - before, 6u + 2u + 3u);
    EXPECT_EQ(g_pParticleGroup->m_particles.back()->color, 0xff404040u);
}

TEST_F(EnemyTest, TheDashEnemyAimsSlowlyThenQuicklyAndDashesOnlyWhenAimed)
{
    DashEnemy* dash = make<DashEnemy>(0, -200, 2, 0, 15, E_ST_NORMAL);
    g_pPlayer->m_pos = FieldVec{0, 200};  // straight ahead along +z
    const float aim = 1.5707964f;
    // One aimed from the start still waits for a count above 45.
    DashEnemy* aimed = make<DashEnemy>(0, -150, 2, 0, 15, E_ST_NORMAL);
    aimed->m_angle = aim;
    for (int count = 1; count <= 45; ++count) {
        aimed->update(DT);
        ASSERT_EQ(aimed->m_stat, E_ST_NORMAL) << count;
    }
    // The 46th update is the first with a count above 45, and being aimed already, this enemy
    // dashes at once.
    aimed->update(DT);
    EXPECT_EQ(aimed->m_stat, E_ST_DASH);
    // The aimed enemy has just played the dash sound, so the record is emptied before the other
    // one is counted.
    clearSoundRecord();

    for (std::uint32_t count = 1; count <= 45; ++count) {
        const float before = dash->m_angle;
        // Taken before the update, from the position and angle the update itself starts with.
        const float toPlayer = floatAtan2(200.0f - dash->m_pos.z, 0.0f - dash->m_pos.x);
        dash->update(DT);
        // Each update closes 1 percent of the remaining angle, and from count 45 on 9 percent. The
        // first step from 0 toward 1.5708 is therefore about 0.0157.
        const float rate = count < 45 ? 0.01f : 0.09f;
        ASSERT_EQ(dash->m_stat, E_ST_NORMAL) << count;
        EXPECT_FLOAT_EQ(dash->m_angle, before + angleDifference(toPlayer, before) * rate) << count;
    }
    int aiming = 45;
    while (dash->m_stat == E_ST_NORMAL) {
        dash->update(DT);
        aiming += 1;
        ASSERT_LT(aiming, 200);
    }
    EXPECT_EQ(dash->m_stat, E_ST_DASH);
    // Later than the aimed enemy's 46 updates, so this dash was held back by the angle and not by
    // the count. It starts once the gap is below 0.1.
    EXPECT_GT(aiming, 46);
    EXPECT_LT(std::fabs(angleDifference(aim, dash->m_angle)), 0.1f);
    EXPECT_EQ(dash->m_speed, 180.0f);
    EXPECT_EQ(dash->m_color, 0xfff0f040u);
    EXPECT_EQ(dash->m_dashSize, dash->m_size + 20.0f);
    EXPECT_EQ(plays(SND_SUBERIE), 1);

    const float heading = dash->m_angle;
    int dashing = 0;
    while (dash->m_stat == E_ST_DASH) {
        dash->update(DT);
        dashing += 1;
    }
    EXPECT_EQ(dashing, 91);
    EXPECT_EQ(dash->m_angle, heading);  // straight on
    EXPECT_EQ(dash->m_color, 0xffffffffu);
}

TEST_F(EnemyTest, BlinkingAndTheDashEnemysTurningInnerBox)
{
    // Counts the pixels that differ from the cleared buffer, so 0 means the enemy drew nothing.
    const auto lit = [](Enemy* e) {
        g_pDIBSection->clear();
        e->draw();
        int n = 0;
        for (std::uint32_t i = 0; i < g_pDIBSection->m_width * g_pDIBSection->m_height; ++i) {
            n += g_pDIBSection->m_pixels[i] != 0;
        }
        return n;
    };
    NormalEnemy* normal = make<NormalEnemy>(0, 0, 1, 75, 10, E_ST_APPEAR);
    // Appearing and reviving enemies are hidden for two counts and shown for two: 0 and 1 hidden,
    // 2 and 3 shown, 4 hidden, 6 shown. Chasing and dying ones are drawn at counts that would
    // otherwise hide them.
    const struct {
        std::int32_t stat;
        std::uint32_t count;
        bool shown;
    } cases[] = {{E_ST_APPEAR, 0, false}, {E_ST_APPEAR, 1, false}, {E_ST_APPEAR, 2, true},
                 {E_ST_APPEAR, 3, true},  {E_ST_REVIVE, 4, false}, {E_ST_REVIVE, 6, true},
                 {E_ST_NORMAL, 0, true},  {E_ST_DYING, 1, true}};
    for (const auto& c : cases) {
        normal->m_stat = c.stat;
        normal->m_statCount = c.count;
        EXPECT_EQ(lit(normal) > 0, c.shown) << c.stat << " " << c.count;
    }
    // The inner box follows the millisecond clock: a whole turn (500 ms) later it
    // looks the same, 62 ms later it does not.
    DashEnemy* dash = make<DashEnemy>(0, 0, 1, 0, 30, E_ST_NORMAL);
    // Copies the pixels, because the next call clears and redraws the same buffer. The enemy is
    // not updated between pictures, so only the clock can change them.
    const auto picture = [&]() {
        g_pDIBSection->clear();
        dash->draw();
        return std::vector<std::uint32_t>(g_pDIBSection->m_pixels,
                                          g_pDIBSection->m_pixels + g_pDIBSection->m_width * g_pDIBSection->m_height);
    };
    g_nullPlatform.clock = 1000;
    const auto at0 = picture();
    g_nullPlatform.clock = 1500;
    EXPECT_EQ(picture(), at0);
    // 62 ms of a 500 ms turn is about 45 degrees. A quarter turn would be a poor choice, since a
    // square looks the same after 90 degrees.
    g_nullPlatform.clock = 1062;
    EXPECT_NE(picture(), at0);
    EXPECT_GT(lit(dash), lit(normal));
}

}  // namespace
