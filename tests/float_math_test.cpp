#include "float_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "mpfr_reference.h"

namespace {

const char* const kNames[] = {"sin", "cos", "atan2", "hypot"};

// Compared bit for bit; any NaN is the one NaN the functions return.
::testing::AssertionResult agrees(Function function, float a, float b = 0.0f)
{
    const float got = evaluate(function, a, b);
    const float want = correctlyRounded(function, a, b);
    if (std::isnan(want) ? bitsOf(got) == 0x7fc00000u : bitsOf(got) == bitsOf(want)) {
        return ::testing::AssertionSuccess();
    }
    char text[160];
    std::snprintf(text, sizeof text, "%s(%a, %a) = %a, correctly rounded %a", kNames[static_cast<int>(function)], a, b,
                  got, want);
    return ::testing::AssertionFailure() << text;
}

std::uint64_t g_state = 12345;

std::uint32_t next32()
{
    g_state = g_state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<std::uint32_t>(g_state >> 32);
}

float uniform(float lo, float hi)
{
    return lo + (hi - lo) * (static_cast<float>(next32() >> 8) * 0x1p-24f);
}

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

}  // namespace

TEST(FloatMathTest, SpecialValuesFollowCsConventions)
{
    struct Case {
        Function function;
        float a, b;
    };
    const float tiny = floatOf(1);  // the smallest subnormal
    const Case cases[] = {
        {Function::Sin, 0.0f, 0},     {Function::Sin, -0.0f, 0},    {Function::Sin, kInf, 0},
        {Function::Sin, -kInf, 0},    {Function::Sin, kNaN, 0},     {Function::Sin, tiny, 0},
        {Function::Sin, -0x1p-13f, 0}, {Function::Cos, -0.0f, 0},   {Function::Cos, kInf, 0},
        {Function::Cos, kNaN, 0},     {Function::Cos, 0x1p-12f, 0}, {Function::Sin, 0x1p127f, 0},
        {Function::Cos, 0x1.fffffep127f, 0},
        // atan2(y, x): signed zeros, axes, infinities, and results that underflow.
        {Function::Atan2, 0.0f, 0.0f}, {Function::Atan2, -0.0f, 0.0f}, {Function::Atan2, 0.0f, -0.0f},
        {Function::Atan2, -0.0f, -0.0f}, {Function::Atan2, 0.0f, -1.0f}, {Function::Atan2, -0.0f, -1.0f},
        {Function::Atan2, 1.0f, 0.0f}, {Function::Atan2, -1.0f, -0.0f}, {Function::Atan2, kInf, kInf},
        {Function::Atan2, -kInf, -kInf}, {Function::Atan2, kInf, 1.0f}, {Function::Atan2, 1.0f, -kInf},
        {Function::Atan2, -1.0f, kInf}, {Function::Atan2, kNaN, 1.0f}, {Function::Atan2, 1.0f, kNaN},
        {Function::Atan2, tiny, 2.0f}, {Function::Atan2, tiny, 3.0f}, {Function::Atan2, 3.0f * tiny, 2.0f},
        {Function::Atan2, -0x1p-140f, 0x1p100f}, {Function::Atan2, 0x1p-100f, -0x1p100f},
        // hypot: an infinity wins over a NaN; no overflow before the root.
        {Function::Hypot, kInf, kNaN}, {Function::Hypot, kNaN, -kInf}, {Function::Hypot, kNaN, 1.0f},
        {Function::Hypot, 0.0f, -0.0f}, {Function::Hypot, 3.0f, 4.0f}, {Function::Hypot, tiny, tiny},
        {Function::Hypot, 0x1.fffffep127f, 0x1.fffffep127f}, {Function::Hypot, 0x1.fffffep127f, 0x1p103f},
        {Function::Hypot, 0x1.fffffep127f, 0x1p114f},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(agrees(c.function, c.a, c.b));
    }
}

TEST(FloatMathTest, InputsCloseToAHalfwayPointAreRoundedCorrectly)
{
    // Found by search: the double evaluation alone lands on the wrong side of
    // the halfway point, or within a few units of it.
    EXPECT_TRUE(agrees(Function::Atan2, 0x1.11570ap+8f, -0x1.a428f6p+7f));
    EXPECT_EQ(floatAtan2(0x1.11570ap+8f, -0x1.a428f6p+7f), 0x1.1cf002p+1f);
    EXPECT_TRUE(agrees(Function::Sin, 0x1.33333p+13f));
    EXPECT_EQ(floatSin(0x1.33333p+13f), -0x1.63f4bap-2f);
    // hypot(2^24 - 1, 2^13) is exactly 2^24 + 1, halfway between two floats:
    // ties go to the even 2^24. One unit more in y and it rounds up.
    EXPECT_EQ(floatHypot(16777215.0f, 8192.0f), 16777216.0f);
    EXPECT_EQ(floatHypot(16777215.0f, 8193.0f), 16777218.0f);
    EXPECT_EQ(floatHypot(-0x1p-100f * 16777215.0f, 0x1p-87f), 0x1p-76f);
    for (float y : {8191.0f, 8192.0f, 8193.0f}) {
        EXPECT_TRUE(agrees(Function::Hypot, 16777215.0f, y));
    }
}

TEST(FloatMathTest, GameLikeInputsAreCorrectlyRounded)
{
    // Headings within a few turns, and differences of arena positions.
    for (int i = 0; i < 20000; ++i) {
        const float angle = uniform(-12.6f, 12.6f);
        ASSERT_TRUE(agrees(Function::Sin, angle));
        ASSERT_TRUE(agrees(Function::Cos, angle));
        const float dz = uniform(-600.0f, 600.0f);
        const float dx = uniform(-600.0f, 600.0f);
        ASSERT_TRUE(agrees(Function::Atan2, dz, dx));
        ASSERT_TRUE(agrees(Function::Hypot, dz, dx));
    }
}

TEST(FloatMathTest, AnyFloatIsCorrectlyRounded)
{
    // Random bit patterns: every size from subnormal to huge, for the
    // reduction by pi/2 of large angles and the ends of atan2's range.
    for (int i = 0; i < 20000; ++i) {
        const float a = floatOf(next32());
        const float b = floatOf(next32());
        ASSERT_TRUE(agrees(Function::Sin, a));
        ASSERT_TRUE(agrees(Function::Cos, a));
        ASSERT_TRUE(agrees(Function::Atan2, a, b));
        ASSERT_TRUE(agrees(Function::Hypot, a, b));
    }
}

TEST(FloatMathTest, SineAndCosineTogetherAreTheSameBits)
{
    for (float x : {0.0f, -0x1p-13f, 0.5f, -0.78539818f, 2.0f, -3.1415927f, 4.71238899f, 100.0f, -8191.9995f,
                    8192.0f, 0x1.921fb6p+24f, -0x1p100f, kInf, kNaN}) {
        float sine, cosine;
        floatSinCos(x, sine, cosine);
        EXPECT_EQ(bitsOf(sine), bitsOf(floatSin(x))) << x;
        EXPECT_EQ(bitsOf(cosine), bitsOf(floatCos(x))) << x;
        EXPECT_TRUE(agrees(Function::Sin, x));
        EXPECT_TRUE(agrees(Function::Cos, x));
    }
}

TEST(FloatMathTest, NearMultiplesOfHalfPiKeepTheirPrecision)
{
    // Floats next to k pi/2 leave a tiny remainder: a reduction carrying too
    // few bits of 2/pi gets these wrong.
    for (int k = 1; k < 4000; ++k) {
        const float nearest = static_cast<float>(k * 1.5707963267948966);
        for (float x : {std::nextafter(nearest, 0.0f), nearest, std::nextafter(nearest, kInf)}) {
            ASSERT_TRUE(agrees(Function::Sin, x));
            ASSERT_TRUE(agrees(Function::Cos, x));
        }
    }
    // Large floats that land close to multiples of pi/2.
    for (float x : {0x1.921fb6p+24f, 0x1.c463acp+70f, 0x1.2d97c8p+100f, 0x1.fffffep127f, 16367173.0f * 0x1p72f}) {
        EXPECT_TRUE(agrees(Function::Sin, x));
        EXPECT_TRUE(agrees(Function::Cos, x));
    }
}
