/*
 * Checks the contact test between two turned squares and the motion that Cube gives its bodies.
 * The isOverlap tests call the free function directly, first with hand-worked cases and then
 * against a plain distance version kept here as a reference. The CubeTest cases drive a minimal
 * Box through move, clampToField and repel, where repel only stores a force and the next move
 * turns it into a change of position. Sparks from repel land in a particle group that the fixture
 * publishes through g_pParticleGroup, so that pointer has to be set before a test body runs.
 */
#include "cube.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "frame_step.h"
#include "particle.h"

namespace {


// A plain body for exercising the base class.
class Box : public Cube {
public:
    // Speed and force are left at Cube's own initial values; the first move in the motion test
    // relies on both being zero.
    Box(float x, float z, float size, float angle = 0.0f)
    {
        m_pos = FieldVec{x, z};
        // This is half the side: a Box of size 10 at the origin, unturned, reaches from -10 to 10
        // on both axes.
        m_size = size;
        m_angle = angle;
    }
    void update(float) override {}
    void onCollide(Cube*) override {}
    std::int32_t collStat() const override { return C_COL_ST_NORMAL; }
};

TEST(IsOverlap, ReportsContactOnlyWhenACornerIsInsideOrOnTheOtherSquare)
{
    // Distance from the centre to a corner, about 14.14 for size 10. Two such squares 25 apart
    // have overlapping circles (28.28 in all) yet a gap of 5 between their sides, and at 45
    // degrees apart on one centre each corner sticks out past the other's side at 10, so neither
    // case counts as contact.
    const float rTen = 10.0f * 1.4142135f;
    const struct {
        const char* what;
        float sizeA, angleA, sizeB, angleB;
        FieldVec posA, posB;
        bool touch;
    } cases[] = {
        {"circles overlap, no corner inside", 10, 0, 10, 0, {0, 0}, {25, 0}, false},
        {"corner (8, -9) of B inside A", 10, 0, 10, 0, {0, 0}, {18, 1}, true},
        {"A and B swapped", 10, 0, 10, 0, {18, 1}, {0, 0}, true},
        {"same centre, same heading: corners on the edges", 10, 0.3f, 10, 0.3f, {5, -7}, {5, -7}, true},
        {"same centre, 45 degrees apart", 10, 0, 10, PI / 4.0f, {0, 0}, {0, 0}, false},
        {"a quarter turn is the same square", 10, 0, 10, PI / 2.0f, {0, 0}, {18, 1}, true},
        {"a half turn is the same square", 10, PI, 10, 0, {0, 0}, {18, 1}, true},
        {"a quarter turn, no corner inside", 10, 0, 10, -PI / 2.0f, {0, 0}, {25, 0}, false},
        {"small square wholly inside a large one", 30, 0.7f, 5, 0.1f, {0, 0}, {3, 4}, true},
        // Face to face, a small and a large square: only the small one's corners
        // reach into the other, so each order needs its own pass of the corners.
        {"small A against large B: A's corners inside B", 10, 0, 20, 0, {0, 0}, {0, 25}, true},
        {"large A against small B: B's corners inside A", 20, 0, 10, 0, {0, 25}, {0, 0}, true},
        {"far apart", 10, 0, 10, 0, {0, 0}, {200, 50}, false},
        // The circle test lets equality through to the corners.
        {"zero squares at one point: distance equals the radii", 0, 0, 0, 0, {1, 1}, {1, 1}, true},
        {"a point exactly at A's corner", 10, -PI / 4.0f, 0, 0, {0, 0}, {rTen, 0}, true},
        {"a point just beyond A's corner", 10, -PI / 4.0f, 0, 0, {0, 0}, {rTen + 0.001f, 0}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isOverlap(c.sizeA, c.angleA, c.sizeB, c.angleB, c.posA, c.posB), c.touch) << c.what;
    }
}

TEST(IsOverlap, TheAxisShortcutAgreesWithTheDistanceTestAtTheBoundary)
{
    // The test as first written: the bounding circles by the distance, then
    // the corners. The quick rejection along one axis must never differ.
    const auto byDistance = [](float sizeA, float angleA, float sizeB, float angleB, FieldVec a, FieldVec b) {
        const float rA = sizeA * 1.4142135f;
        const float rB = sizeB * 1.4142135f;
        const float dx = b.x - a.x;
        const float dz = b.z - a.z;
        // Strict, so a distance equal to the two radii still goes on to the corners, as isOverlap
        // must do too.
        if (rA + rB < std::sqrt(dx * dx + dz * dz)) return false;
        return cornersOverlap(rA, angleA, rB, angleB, a, b);
    };
    const float sizes[] = {10.0f, 0.5f, 3e-19f, 1e-20f, 0.0f};
    // Turned by 45 degrees the squares meet corner to corner at the reach.
    const float angles[] = {PI / 4.0f, 0.0f, 0.3f};
    // Offsets on the other axis separate the two tests: with size 10, d at the reach of 28.28
    // passes a check of one axis, but e = 2 makes the distance about 28.35, which only the full
    // distance rejects.
    const float across[] = {0.0f, 1e-30f, -0.25f, 2.0f};
    for (float size : sizes) {
        for (float angle : angles) {
            // Added up from two products exactly as rA + rB is above, so the boundary is the same
            // float in both.
            const float reach = size * 1.4142135f + size * 1.4142135f;
            // At the reach, one step either side, and farther on.
            const float along[] = {reach, std::nextafter(reach, 1e30f), std::nextafter(reach, 0.0f),
                                   reach * 1.5f};
            for (float d : along) {
                for (float e : across) {
                    for (int axis = 0; axis < 2; ++axis) {
                        const FieldVec a{7.0f, -3.0f};
                        // The second placement goes along negative z, so the rejection is tried on
                        // both axes and with both signs.
                        const FieldVec b =
                            axis == 0 ? FieldVec{a.x + d, a.z + e} : FieldVec{a.x - e, a.z - d};
                        EXPECT_EQ(isOverlap(size, angle, size, angle, a, b),
                                  byDistance(size, angle, size, angle, a, b))
                            << "size " << size << " angle " << angle << " d " << d << " e " << e << " axis "
                            << axis;
                    }
                }
            }
        }
    }
}

class CubeTest : public ::testing::Test {
protected:
    void SetUp() override { g_pParticleGroup = &m_particles; }
    // The group is a member of the fixture and dies with it, so the global must not keep pointing
    // at it.
    void TearDown() override { g_pParticleGroup = nullptr; }
    ParticleGroup m_particles;
};

TEST_F(CubeTest, MoveIntegratesTheHeadingAndAppliesTheForceOnce)
{
    Box still(3, 4, 10);
    still.move(FRAME_STEP);
    EXPECT_EQ(still.m_pos.x, 3.0f);
    EXPECT_EQ(still.m_pos.z, 4.0f);

    // The force is a displacement, not scaled by the time step: 3 + 2.5 = 5.5 and 4 - 1.5 = 2.5.
    // Move then zeroes it, which the third call confirms by leaving x at 5.5.
    still.m_force = FieldVec{2.5f, -1.5f};
    still.move(FRAME_STEP);
    EXPECT_EQ(still.m_pos.x, 5.5f);
    EXPECT_EQ(still.m_pos.z, 2.5f);
    EXPECT_EQ(still.m_force.x, 0.0f);
    EXPECT_EQ(still.m_force.z, 0.0f);
    still.move(FRAME_STEP);
    EXPECT_EQ(still.m_pos.x, 5.5f);

    // A heading of PI / 2 points along positive z, and speed 60 covers one unit in a FRAME_STEP.
    // The tolerance is needed because the cosine of a float PI / 2 is not exactly zero.
    Box runner(0, 0, 10, PI / 2.0f);
    runner.m_speed = 60.0f;
    runner.move(FRAME_STEP);
    EXPECT_NEAR(runner.m_pos.z, 1.0f, 1e-6f);
    EXPECT_NEAR(runner.m_pos.x, 0.0f, 1e-6f);
}

TEST_F(CubeTest, ClampKeepsTheSquareOnTheFieldAndOutOfFieldIsStrict)
{
    // The centre may go as far as 300 minus the size, hence 290 for size 10. At size 300 that
    // range shrinks to the single point 0.
    const struct {
        float x, z, size;
        float clampedX, clampedZ;
    } clamps[] = {
        {295, 0, 10, 290, 0}, {-400, 0, 10, -290, 0}, {0, 305, 10, 0, 290}, {0, -291, 10, 0, -290},
        {12, -34, 10, 12, -34}, {250, -250, 300, 0, 0},
    };
    for (const auto& c : clamps) {
        Box b(c.x, c.z, c.size);
        b.clampToField();
        EXPECT_EQ(b.m_pos.x, c.clampedX) << c.x << "," << c.z;
        EXPECT_EQ(b.m_pos.z, c.clampedZ) << c.x << "," << c.z;
        // A clamped body sits exactly on the limit, so this holds only while isOutOfField treats
        // the limit itself as inside.
        EXPECT_FALSE(b.isOutOfField());
    }
    const struct {
        float x, z;
        bool out;
    } edges[] = {
        {290, 0, false}, {290.001f, 0, true}, {-290, 0, false}, {-290.001f, 0, true},
        {0, 290, false}, {0, 290.001f, true}, {0, -290.001f, true},
    };
    for (const auto& e : edges) {
        EXPECT_EQ(Box(e.x, e.z, 10).isOutOfField(), e.out) << e.x << "," << e.z;
    }
}

TEST_F(CubeTest, RepelPushesEachBodyHalfAwayAndSparks)
{
    Box a(0, 0, 10);
    Box b(10, 0, 10);
    // Each call pushes only the body it is made on. Both come before any move, so they see the
    // same distance of 10.
    a.repel(b);
    b.repel(a);
    const float r = 20.0f * 1.4142135f;
    // The share of the reach by which the circles overlap: (28.28 - 10) / 28.28, about 0.646. Each
    // body gets half the distance times this, about 3.23, so the gap grows from 10 to about 16.46.
    const float k = (r - 10.0f) / r;
    EXPECT_FLOAT_EQ(a.m_force.x, -k * 5.0f);
    EXPECT_FLOAT_EQ(b.m_force.x, k * 5.0f);
    EXPECT_EQ(a.m_force.z, 0.0f);
    a.move(FRAME_STEP);
    b.move(FRAME_STEP);
    EXPECT_FLOAT_EQ(b.m_pos.x - a.m_pos.x, 10.0f + k * 10.0f);
    ASSERT_EQ(m_particles.activeCount(), 2u);
    EXPECT_EQ(m_particles.m_particles[0]->color, 0xffff0000u);
    EXPECT_EQ(m_particles.m_particles[0]->life, 60);
    // Still 0 although a has since moved to about -3.23: the spark stays where the body was when
    // repel ran.
    EXPECT_EQ(m_particles.m_particles[0]->pos.x, 0.0f);
    EXPECT_EQ(m_particles.m_particles[1]->pos.x, 10.0f);

    // Same centre, or circles just touching: no push, but still a spark.
    Box c(5, 5, 10);
    Box d(5, 5, 10);
    c.repel(d);
    EXPECT_EQ(c.m_force.x, 0.0f);
    EXPECT_EQ(c.m_force.z, 0.0f);
    Box e(0, 0, 10);
    // At a distance of exactly r the overlap share is zero, and so is the push.
    Box f(r, 0, 10);
    e.repel(f);
    EXPECT_EQ(e.m_force.x, 0.0f);
    // The two sparks from the first pair plus one each from c and e; d and f never call repel.
    EXPECT_EQ(m_particles.activeCount(), 4u);
}

TEST_F(CubeTest, NotANumberReachingAMoveIsFatal)
{
    const struct {
        const char* field;
        // Takes dt as well as the body, so one table can spoil either a member or the argument.
        void (*spoil)(Box&, float&);
    } cases[] = {
        {"m_force.x", [](Box& b, float&) { b.m_force.x = std::nanf(""); }},
        {"m_angle", [](Box& b, float&) { b.m_angle = std::nanf(""); }},
        {"dt", [](Box&, float& dt) { dt = std::nanf(""); }},
        {"m_pos.x", [](Box& b, float&) { b.m_pos.x = std::nanf(""); }},
    };
    for (const auto& c : cases) {
        Box b(0, 0, 10);
        float dt = FRAME_STEP;
        c.spoil(b, dt);
        // The death test runs the move in a child process, so the abort does not end the test run.
        // The pattern is a regular expression, hence the escaped parentheses, and field must match
        // the expression spelled in move's check, so renaming a member there means changing its
        // row here.
        EXPECT_DEATH(b.move(dt), std::string("Check failed: !_isnan\\(") + c.field + "\\) IS NOT NAN!") << c.field;
    }
}

}  // namespace
