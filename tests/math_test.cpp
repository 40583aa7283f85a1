/*
 * Checks the matrix, projection and angle helpers against values worked out by hand. Points are
 * row vectors: a translation sits in the last row of a matrix, and a product applies its left
 * factor first. The local transformPoint goes through project with an identity viewport, so the
 * matrix tests also pass through its divide by w. Results are compared exactly where a particular
 * float is required, and with a tolerance where rounding may differ.
 */
#include "math.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The floats nearest to pi and 2 pi. The second is exactly twice the first, so kPi - kTwoPi is
// exactly -kPi and the wrap tests need no tolerance.
constexpr float kPi = 3.1415927410125732f;
constexpr float kTwoPi = 6.2831854820251465f;

// The offsets fill the last row because a point multiplies from the left, with its w of 1 picking
// them up.
Matrix4 translation(float x, float y, float z)
{
    return Matrix4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1);
}

// Point carried by a matrix with w = 1 (no projection): project with identity viewport.
Vec3 transformPoint(const Vec3& p, const Matrix4& m)
{
    return project(p, m, Matrix4(1));
}

TEST(MatrixTest, ConstructionIsRowByRow)
{
    const Matrix4 m(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m.m[i], static_cast<float>(i));
    // Row r, column c is element 4r + c: at(1, 2) is m[6] and at(3, 0) is m[12].
    EXPECT_EQ(m.at(1, 2), 6.0f);
    EXPECT_EQ(m.at(3, 0), 12.0f);
}

TEST(MatrixTest, IntegerConstructionIsADiagonal)
{
    EXPECT_EQ(Matrix4(1), Matrix4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
    EXPECT_EQ(Matrix4(3), Matrix4(3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3));
}

TEST(MatrixTest, ProductAppliesTheLeftMatrixFirst)
{
    const Matrix4 scale(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1);
    const Matrix4 move = translation(10, 0, 0);
    // Scale then move: (1,0,0) -> (2,0,0) -> (12,0,0); the other way round gives 22.
    EXPECT_EQ(transformPoint({1, 0, 0}, scale * move).x, 12.0f);
    EXPECT_EQ(transformPoint({1, 0, 0}, move * scale).x, 22.0f);

    const Matrix4 a(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    const Matrix4 b(17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32);
    // First element: row (1, 2, 3, 4) by column (17, 21, 25, 29) = 17 + 42 + 75 + 116 = 250.
    const Matrix4 expected(250, 260, 270, 280, 618, 644, 670, 696, 986, 1028, 1070, 1112, 1354, 1412, 1470,
                           1528);
    EXPECT_EQ(a * b, expected);
    EXPECT_EQ(a * Matrix4(1), a);
    EXPECT_EQ(Matrix4(1) * a, a);
}

TEST(MatrixLookAtTest, CameraBehindAndAboveLooksAtTheTarget)
{
    const Matrix4 view = lookAt({0, 600, -400}, {0, 0, 0});
    const Vec3 target = transformPoint({0, 0, 0}, view);
    EXPECT_NEAR(target.x, 0.0f, 1e-4);
    EXPECT_NEAR(target.y, 0.0f, 1e-3);
    // Eye space looks down -z, so the target lies at minus its distance, sqrt(600 * 600 + 400 *
    // 400) = 721.110.
    EXPECT_NEAR(target.z, -721.110f, 1e-2);
    const Vec3 eye = transformPoint({0, 600, -400}, view);
    EXPECT_NEAR(eye.x, 0.0f, 1e-4);
    EXPECT_NEAR(eye.y, 0.0f, 1e-3);
    EXPECT_NEAR(eye.z, 0.0f, 1e-3);
    // Looking toward +z, world +x is on the left of the picture (eye-space -x), and
    // the world up axis stays up.
    EXPECT_LT(transformPoint({100, 0, 0}, view).x, -99.0f);
    EXPECT_GT(transformPoint({0, 100, 0}, view).y, 0.0f);
}

TEST(MatrixLookAtTest, RowsHoldTheAxesAndTheTranslation)
{
    const Matrix4 view = lookAt({3, 4, 5}, {3, 4, 0});  // looking down -z from z = 5
    // The camera axes match the world axes here, so the rotation part is the identity and the last
    // row is the negated eye position.
    EXPECT_EQ(view, Matrix4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -3, -4, -5, 1));
}

TEST(MatrixPerspectiveTest, ElementsAreTheGameFrustum)
{
    const Matrix4 p = perspective(512.0f / 384.0f);
    // Tangent of 22.5 degrees, half the 45 degree view: the half height of the frustum at distance
    // 1.
    const float t = 0.41421357f;
    const float aspect = 512.0f / 384.0f;
    EXPECT_EQ(p.at(0, 0), 2.0f / (aspect * t - -aspect * t));
    EXPECT_EQ(p.at(1, 1), 2.0f / (t - -t));
    EXPECT_NEAR(p.at(0, 0), 1.81066f, 1e-5);
    EXPECT_NEAR(p.at(1, 1), 2.41421f, 1e-5);
    // With near 1 and far 1000 these are -1001 / 999 and -2000 / 999; the -1 between them puts
    // minus the eye-space z into w.
    EXPECT_EQ(p.at(2, 2), -1.002002f);
    EXPECT_EQ(p.at(2, 3), -1.0f);
    EXPECT_EQ(p.at(3, 2), -2.002002f);
    for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 12, 13, 15})
        EXPECT_EQ(p.m[i], 0.0f) << "element " << i;
}

TEST(MatrixPerspectiveTest, NearAndFarPlanesMapToDepthMinusOneAndOne)
{
    const Matrix4 p = perspective(512.0f / 384.0f);
    const struct {
        float eyeZ, depth;
    } cases[] = {{-1.0f, -1.0f}, {-1000.0f, 1.0f}};
    for (const auto& c : cases) {
        // Near: (1.002002 - 2.002002) / 1 = -1. Far: (1002.002 - 2.002) / 1000 = 1.
        EXPECT_NEAR(project({0, 0, c.eyeZ}, p, Matrix4(1)).z, c.depth, 1e-5) << c.eyeZ;
    }
    // w is minus the eye-space z: a point at the top edge of the 45 degree view.
    const Vec3 top = project({0, 10 * 0.41421357f, -10}, p, Matrix4(1));
    EXPECT_NEAR(top.y, 1.0f, 1e-6);
}

TEST(MatrixViewportTest, MapsTheUnitSquareToPixelsWithYDown)
{
    const Matrix4 v = viewportMatrix(512, 384);
    // The negative y scale turns the picture over: y = 1 gives -192 + 192 = 0, the top, and y = -1
    // gives 384.
    EXPECT_EQ(v, Matrix4(256, 0, 0, 0, 0, -192, 0, 0, 0, 0, 1, 0, 256, 192, 0, 1));
    const struct {
        Vec3 ndc;
        float x, y, z;
    } cases[] = {
        {{-1, 1, 0.5f}, 0, 0, 0.5f},
        {{1, -1, -0.5f}, 512, 384, -0.5f},
        {{0, 0, 0}, 256, 192, 0},
    };
    for (const auto& c : cases) {
        const Vec3 s = transformPoint(c.ndc, v);
        EXPECT_EQ(s.x, c.x);
        EXPECT_EQ(s.y, c.y);
        EXPECT_EQ(s.z, c.z);
    }
}

TEST(ProjectTest, IdentityPipelineWithTheFramebufferViewport)
{
    const Matrix4 v = viewportMatrix(512, 384);
    const struct {
        Vec3 p;
        float x, y, z;
    } cases[] = {
        {{0, 0, 0}, 256, 192, 0},
        {{1, 1, 0}, 512, 0, 0},
        {{-1, -1, 0.25f}, 0, 384, 0.25f},
    };
    for (const auto& c : cases) {
        const Vec3 s = project(c.p, Matrix4(1), v);
        EXPECT_EQ(s.x, c.x);
        EXPECT_EQ(s.y, c.y);
        EXPECT_EQ(s.z, c.z);
    }
}

TEST(ProjectTest, DividesByW)
{
    // w = 2 halves every coordinate before the viewport.
    const Matrix4 halve(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2);
    const Vec3 s = project({1, 1, 1}, halve, viewportMatrix(512, 384));
    // 0.5 * 256 + 256 = 384 and 0.5 * -192 + 192 = 96; the viewport leaves z at 0.5.
    EXPECT_EQ(s.x, 384.0f);
    EXPECT_EQ(s.y, 96.0f);
    EXPECT_EQ(s.z, 0.5f);
}

TEST(ProjectTest, PointInTheEyePlaneHasNoDepth)
{
    // A point at the eye has z = 0 and so w = 0; the divide has no finite answer, and a NaN depth
    // marks that.
    const Vec3 s = project({0, 0, 0}, perspective(1.0f), viewportMatrix(512, 384));
    EXPECT_TRUE(std::isnan(s.z));
}

TEST(AngleDifferenceTest, WrapsIntoClosedBelowOpenAbove)
{
    // Differences land in [-kPi, kPi), so kPi itself becomes -kPi. The expected values repeat the
    // float subtractions one turn at a time, since each step rounds: 20 takes three turns and ends
    // near 1.15.
    const struct {
        float a, b, expected;
    } cases[] = {
        {0.5f, -0.011f, 0.511f},
        {3.2f, 0.0f, static_cast<float>(3.2f - 6.2831854820251465)},
        {kPi, 0.0f, -kPi},
        {-kPi, 0.0f, -kPi},
        {0.0f, kPi, -kPi},
        {-3.2f, 0.0f, -3.2f + kTwoPi},
        {20.0f, 0.0f, ((20.0f - kTwoPi) - kTwoPi) - kTwoPi},
        {-20.0f, 0.0f, ((-20.0f + kTwoPi) + kTwoPi) + kTwoPi},
        {1.0f, 3.0f, -2.0f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(angleDifference(c.a, c.b), c.expected) << c.a << " - " << c.b;
    }
}

TEST(AngleDifferenceTest, HugeOrNonFiniteInputsStillReturn)
{
    // Near 1e30 neighbouring floats are far more than a turn apart, so subtracting kTwoPi leaves
    // the value unchanged and a plain subtract-until-in-range loop would never end. The result
    // must still be in range.
    const float big = angleDifference(1.0e30f, 0.0f);
    EXPECT_GE(big, -kPi);
    EXPECT_LT(big, kPi);
    EXPECT_TRUE(std::isnan(angleDifference(std::numeric_limits<float>::infinity(), 0.0f)));
    EXPECT_TRUE(std::isnan(angleDifference(std::nanf(""), 0.0f)));
}

TEST(AngleFromPolarTest, PointsAlongTheHeadingInTheFloorPlane)
{
    const struct {
        float length, angle, x, z;
    } cases[] = {{10, 0, 10, 0}, {10, kPi / 2, 0, 10}, {2, kPi, -2, 0}, {5, -kPi / 2, 0, -5}};
    // x is length * cos and z is length * sin. The tolerance covers kPi / 2 not being exactly a
    // quarter turn, which leaves a tiny cosine.
    for (const auto& c : cases) {
        const Vec3 v = fromPolar(c.length, c.angle);
        EXPECT_NEAR(v.x, c.x, 1e-5);
        EXPECT_EQ(v.y, 0.0f);
        EXPECT_NEAR(v.z, c.z, 1e-5);
    }
}

}  // namespace
