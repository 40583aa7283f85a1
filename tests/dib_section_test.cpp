#include "dib_section.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "pixels.h"

namespace {

// In the order litPixels() reports them: by row, then by column.
std::vector<Pixel> sorted(std::vector<Pixel> pixels)
{
    std::sort(pixels.begin(), pixels.end(), [](const Pixel& a, const Pixel& b) {
        return std::make_pair(a.second, a.first) < std::make_pair(b.second, b.first);
    });
    return pixels;
}

class FramebufferTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(dib.create(nullptr), RES_OK);
        dib.clear();
    }
    DIBSection dib;
};

// --- framebuffer lifecycle -------------------------------------------------------

TEST(PixelBufferTest, CreateAndDestroyReportTheirStates)
{
    DIBSection dib;
    EXPECT_EQ(dib.m_native, nullptr);
    EXPECT_EQ(dib.destroy(), RES_E_NOT_CREATED);

    EXPECT_EQ(dib.create(nullptr), RES_OK);
    EXPECT_EQ(dib.m_width, 512u);
    EXPECT_EQ(dib.m_height, 384u);
    std::uint32_t* const pixels = dib.m_pixels;
    EXPECT_EQ(dib.create(nullptr), RES_E_ALREADY_CREATED);
    EXPECT_EQ(dib.m_pixels, pixels) << "a second create must change nothing";

    EXPECT_EQ(dib.destroy(), RES_OK);
    EXPECT_EQ(dib.m_native, nullptr);
    EXPECT_EQ(dib.destroy(), RES_E_NOT_CREATED);

    // It can be made again after being released.
    EXPECT_EQ(dib.create(nullptr), RES_OK);
    // The destructor releases it (the leak checker would report otherwise).
}

bool allBlack(const std::uint32_t* pixels)
{
    return std::all_of(pixels, pixels + 512 * 384, [](std::uint32_t p) { return p == 0; });
}

// Whatever the memory held when the framebuffer got it, the first clear
// blackens all of it; after that each clear blackens whatever was drawn since
// the one before, however it was drawn.
TEST(PixelBufferTest, ClearLeavesTheWholePictureBlack)
{
    DIBSection dib;
    ASSERT_EQ(dib.create(nullptr), RES_OK);
    std::uint32_t* const own = dib.m_pixels;
    std::fill(own, own + 512 * 384, 0xffffffffu);
    dib.clear();
    EXPECT_TRUE(allBlack(own)) << "fresh memory";

    std::srand(7);
    for (int frame = 0; frame < 20; ++frame) {
        for (int n = 0; n < 40; ++n) {
            // Half of them cross the border and are clipped.
            drawLine(&dib, std::rand() % 800 - 150, std::rand() % 700 - 150, std::rand() % 800 - 150,
                     std::rand() % 700 - 150, 0xff00ff00u);
        }
        for (int n = 0; n < 20; ++n) {
            dib.setPixel(std::rand() % 512, std::rand() % 384, 0xffff0000u);
        }
        // Short ones that end on the first or the last row of every 8.
        const int x = std::rand() % 500;
        const int row = 8 * (1 + std::rand() % 46);
        drawLine(&dib, x, row - 2, x + 5, row, 0xff0000ffu);
        drawLine(&dib, x + 6, row - 1, x + 9, row + 1, 0xff0000ffu);
        dib.clear();
        ASSERT_TRUE(allBlack(own)) << "frame " << frame;
    }

    // Memory handed over with a picture in it (the platform moving the frame)
    // is blackened whole as well.
    std::vector<std::uint32_t> other(512 * 384, 0x00123456u);
    dib.setMemory(other.data(), 512, 384);
    dib.clear();
    EXPECT_TRUE(allBlack(other.data())) << "memory handed over";
    // Back to its own, which destroy releases.
    dib.setMemory(own, 512, 384);
}

// --- setPixel ---------------------------------------------------------------------

TEST_F(FramebufferTest, SetPixelWritesAtXPlusYTimesWidth)
{
    const struct {
        std::uint32_t x, y;
    } cases[] = {{0, 0}, {511, 0}, {0, 383}, {511, 383}, {17, 42}};
    for (const auto& c : cases) {
        dib.setPixel(c.x, c.y, 0xff102030);
        EXPECT_EQ(dib.m_pixels[c.x + c.y * 512], 0xff102030u) << c.x << "," << c.y;
    }
    EXPECT_EQ(litPixels(dib).size(), std::size(cases));
}

TEST_F(FramebufferTest, SetPixelOutsideTheAreaIsFatal)
{
    const struct {
        std::uint32_t x, y;
    } cases[] = {
        {512, 0}, {0, 384}, {static_cast<std::uint32_t>(-1), 5}, {5, static_cast<std::uint32_t>(-1)}};
    for (const auto& c : cases) {
        EXPECT_DEATH(dib.setPixel(c.x, c.y, 0xffffffff),
                     "Check failed: !isOutOfArea setPixelが領域範囲外で呼ばれました")
            << c.x << "," << c.y;
    }
}

// --- outCode / clipLine --------------------------------------------------------------

TEST(ClipOutCodeTest, CodesAreTheSumOfTheSidesAndTheRectangleIsInclusive)
{
    const struct {
        int x, y, code;
    } cases[] = {
        {0, 0, 0},  {10, 20, 0}, {5, 5, 0},    {-1, 5, 1},  {11, 5, 2},  {5, -1, 4},
        {5, 21, 8}, {-1, -1, 5}, {11, 21, 10}, {-1, 21, 9}, {11, -1, 6},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outCode(c.x, c.y, 0, 0, 10, 20), c.code) << c.x << "," << c.y;
    }
}

TEST(ClipOutCodeTest, InvertedRectangleIsFatal)
{
    EXPECT_DEATH(outCode(0, 0, 5, 0, 4, 10), "Check failed: l <= r l is lefter\\(lower\\) than r");
    EXPECT_DEATH(outCode(0, 0, 0, 5, 10, 4), "Check failed: t <= b t is upper\\(lower\\) than b");
}

TEST(ClipLineTest, MovesOutsideEndpointsOntoTheBorder)
{
    const struct {
        int x0, y0, x1, y1;
        bool visible;
        int cx0, cy0, cx1, cy1;
    } cases[] = {
        {1, 2, 3, 4, true, 1, 2, 3, 4},  // inside: untouched
        {-10, 5, 10, 5, true, 0, 5, 10, 5},
        {600, 100, -100, 100, true, 0, 100, 511, 100},  // both outside; ends swapped
        {-5, -5, 5, 5, true, 0, 0, 5, 5},
        {5, -5, 5, 400, true, 5, 383, 5, 0},    // vertical through both borders; ends swapped
        {10, -5, 20, -1, false, 0, 0, 0, 0},    // wholly above
        {-10, 400, -1, 0, false, 0, 0, 0, 0},   // wholly left
        {-20, 10, 10, -20, false, 0, 0, 0, 0},  // passes the corner outside
    };
    for (const auto& c : cases) {
        int x0 = c.x0, y0 = c.y0, x1 = c.x1, y1 = c.y1;
        const bool visible = clipLine(512, 384, x0, y0, x1, y1);
        EXPECT_EQ(visible, c.visible) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
        if (visible && c.visible) {
            EXPECT_EQ((std::vector<int>{x0, y0, x1, y1}), (std::vector<int>{c.cx0, c.cy0, c.cx1, c.cy1}))
                << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
        }
    }
}

// Segments through a point inside the area, with far-away ends (a vertex just off the
// eye plane projects to millions of pixels): they are kept and clipped onto the
// line within the float slope's precision.
TEST(ClipLineTest, FarEndsThroughTheAreaAreClippedOntoTheLine)
{
    std::srand(12345);
    for (int range : {600, 100000}) {
        for (int n = 0; n < 20000; ++n) {
            const int px = 2 + std::rand() % 508, py = 2 + std::rand() % 380;
            const int ox0 = std::rand() % (2 * range + 1) - range,
                      oy0 = std::rand() % (2 * range + 1) - range;
            const int ox1 = 2 * px - ox0, oy1 = 2 * py - oy0;  // (px, py) is the midpoint
            int x0 = ox0, y0 = oy0, x1 = ox1, y1 = oy1;
            ASSERT_TRUE(clipLine(512, 384, x0, y0, x1, y1)) << ox0 << "," << oy0 << " " << ox1 << "," << oy1;
            const double dx = static_cast<double>(ox1) - ox0, dy = static_cast<double>(oy1) - oy0;
            const double length = std::hypot(dx, dy);
            for (auto [x, y] : {Pixel{x0, y0}, Pixel{x1, y1}}) {
                ASSERT_TRUE(x >= 0 && x < 512 && y >= 0 && y < 384) << x << "," << y;
                const double distance = length == 0 ? 0 : std::fabs((x - ox0) * dy - (y - oy0) * dx) / length;
                ASSERT_LT(distance, 2.0)
                    << ox0 << "," << oy0 << " " << ox1 << "," << oy1 << " -> " << x << "," << y;
            }
        }
    }
}

// Ends near the limits of 32 bits: the intermediate border points do not fit in
// 32 bits (the sanitizer would report an overflow) and the loop still ends inside.
TEST(ClipLineTest, ExtremeEndsNeitherOverflowNorLoop)
{
    std::srand(777);
    constexpr long long kRange = 2147483000LL;
    for (int n = 0; n < 20000; ++n) {
        const long long r = (static_cast<long long>(std::rand()) << 16) ^ std::rand();
        const int ox0 = static_cast<int>(r % (2 * kRange + 1) - kRange);
        const int ox1 = static_cast<int>(std::clamp(2LL * (std::rand() % 512) - ox0, -kRange, kRange));
        const int oy0 = (n % 2 == 0) ? std::rand() % 384 : -ox0 / 3;
        const int oy1 = -oy0 / 2 + std::rand() % 384;
        int x0 = ox0, y0 = oy0, x1 = ox1, y1 = oy1;
        if (clipLine(512, 384, x0, y0, x1, y1)) {
            ASSERT_TRUE(x0 >= 0 && x0 < 512 && y0 >= 0 && y0 < 384 && x1 >= 0 && x1 < 512 && y1 >= 0 &&
                        y1 < 384)
                << ox0 << "," << oy0 << " " << ox1 << "," << oy1;
        }
    }
    int x0 = INT32_MIN, y0 = INT32_MIN, x1 = INT32_MAX, y1 = INT32_MAX;
    EXPECT_TRUE(clipLine(512, 384, x0, y0, x1, y1));
    EXPECT_EQ((std::vector<int>{x0, y0, x1, y1}), (std::vector<int>{383, 383, 0, 0}));
}

// --- drawLine -----------------------------------------------------------------------

std::vector<Pixel> run(int y, int fromX, int toX)
{
    std::vector<Pixel> p;
    for (int x = fromX; x <= toX; ++x)
        p.emplace_back(x, y);
    return p;
}

std::vector<Pixel> column(int x, int fromY, int toY)
{
    std::vector<Pixel> p;
    for (int y = fromY; y <= toY; ++y)
        p.emplace_back(x, y);
    return p;
}

std::vector<Pixel> concat(std::initializer_list<std::vector<Pixel>> parts)
{
    std::vector<Pixel> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return sorted(all);
}

TEST_F(FramebufferTest, DrawLineWritesExactlyThesePixels)
{
    const struct {
        const char* what;
        int x0, y0, x1, y1;
        std::vector<Pixel> expected;
    } cases[] = {
        {"horizontal", 0, 0, 10, 0, run(0, 0, 10)},
        {"vertical", 5, 0, 5, 10, column(5, 0, 10)},
        {"shallow, one row short", 0, 0, 10, 1, run(0, 0, 10)},
        {"shallow, reversed", 10, 1, 0, 0, run(0, 0, 10)},
        {"slope 3/10", 0, 0, 10, 3, concat({run(0, 0, 3), run(1, 4, 6), run(2, 7, 9), run(3, 10, 10)})},
        // Case 3 starts its error term at -1, so it ends at (10, 3), not (10, 2).
        {"slope -3/10", 0, 5, 10, 2, concat({run(5, 0, 3), run(4, 4, 7), run(3, 8, 10)})},
        {"single point", 3, 3, 3, 3, {{3, 3}}},
        {"45 degrees down", 0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {"45 degrees up", 0, 3, 3, 0, {{0, 3}, {1, 2}, {2, 1}, {3, 0}}},
        {"steep down", 0, 0, 2, 10, concat({column(0, 0, 4), column(1, 5, 9), column(2, 10, 10)})},
        {"steep up", 0, 10, 2, 0, concat({column(0, 6, 10), column(1, 1, 5), column(2, 0, 0)})},
        {"steep, one column short", 0, 0, 1, 10, column(0, 0, 10)},
        {"clipped on the left", -10, 5, 10, 5, run(5, 0, 10)},
        {"clipped on both sides", 600, 100, -100, 100, run(100, 0, 511)},
        {"clipped at the corner", -5, -5, 5, 5, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}},
        {"wholly above", 10, -5, 20, -1, {}},
        {"last pixel", 511, 383, 511, 383, {{511, 383}}},
    };
    for (const auto& c : cases) {
        dib.clear();
        drawLine(&dib, c.x0, c.y0, c.x1, c.y1, 0xffffffff);
        EXPECT_EQ(litPixels(dib), sorted(c.expected)) << c.what;
    }
}

TEST_F(FramebufferTest, DrawLineWritesTheColourAsGiven)
{
    drawLine(&dib, 2, 2, 4, 2, 0x12345678);
    EXPECT_EQ(dib.m_pixels[3 + 2 * 512], 0x12345678u);
}

// Any segment, clipped or not, stays inside (setPixel would abort otherwise) and
// writes one pixel per step along its major axis.
TEST_F(FramebufferTest, DrawLineNeverLeavesTheAreaAndWritesOnePixelPerStep)
{
    std::srand(99);
    for (int n = 0; n < 500; ++n) {
        const int x0 = std::rand() % 512, y0 = std::rand() % 384, x1 = std::rand() % 512,
                  y1 = std::rand() % 384;
        drawLine(&dib, x0, y0, x1, y1, 1);
        // Count and wipe within the bounding box only: scanning the whole picture
        // each time would make this slow.
        std::size_t lit = 0;
        for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y) {
            for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x) {
                lit += dib.m_pixels[x + y * 512] != 0;
                dib.m_pixels[x + y * 512] = 0;
            }
        }
        const std::size_t steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0)) + 1;
        ASSERT_EQ(lit, steps) << x0 << "," << y0 << " " << x1 << "," << y1;
    }
    ASSERT_EQ(litPixels(dib).size(), 0u) << "a pixel outside the bounding box was written";
    for (int n = 0; n < 500; ++n) {
        drawLine(&dib, std::rand() % 4000 - 2000, std::rand() % 4000 - 2000, std::rand() % 4000 - 2000,
                 std::rand() % 4000 - 2000, 1);
    }
}

TEST(DrawLineTest, DrawingIntoAReleasedFramebufferIsFatal)
{
    DIBSection dib;
    ASSERT_EQ(dib.create(nullptr), RES_OK);
    ASSERT_EQ(dib.destroy(), RES_OK);
    EXPECT_DEATH(drawLine(&dib, 0, 0, 1, 1, 1), "l is lefter");
}

}  // namespace
