#include "dib_section.h"

#include <glog/logging.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

DIBSection* g_pDIBSection = nullptr;

DIBSection::~DIBSection()
{
    if (m_native != nullptr) destroy();
}

void DIBSection::setMemory(std::uint32_t* pixels, std::uint32_t width, std::uint32_t height)
{
    CHECK(height <= MAX_HEIGHT) << "framebuffer of " << height << " rows";
    m_pixels = pixels;
    m_width = width;
    m_height = height;
    for (Span& span : m_drawn) span = Span();
    if (width > 0 && height > 0) {
        markDrawn(0, static_cast<std::int32_t>(width) - 1, 0, static_cast<std::int32_t>(height) - 1);
    }
}

void DIBSection::clear()
{
    for (std::uint32_t band = 0; band < BANDS; ++band) {
        Span& span = m_drawn[band];
        if (span.left > span.right) continue;
        const std::uint32_t end = std::min((band + 1) << BAND_SHIFT, m_height);
        for (std::uint32_t y = band << BAND_SHIFT; y < end; ++y) {
            std::uint32_t* const row = m_pixels + static_cast<std::size_t>(y) * m_width;
            std::fill(row + span.left, row + span.right + 1, 0u);
        }
        span = Span();
    }
}

void DIBSection::setPixel(std::uint32_t x, std::uint32_t y, std::uint32_t colour)
{
    // Unsigned on purpose: a negative coordinate wraps to a huge one and fails too.
    const bool isOutOfArea = !(x < m_width && y < m_height);
    CHECK(!isOutOfArea) << "setPixelが領域範囲外で呼ばれました";
    m_pixels[x + y * m_width] = colour;
    markDrawn(static_cast<std::int32_t>(x), static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
              static_cast<std::int32_t>(y));
}

namespace {

void checkArea(std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b)
{
    CHECK(l <= r) << "l is lefter(lower) than r";
    CHECK(t <= b) << "t is upper(lower) than b";
}

int regionCode(std::int64_t x, std::int64_t y, std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b)
{
    int code = 0;
    if (x < l) code += 1;
    if (x > r) code += 2;
    if (y < t) code += 4;
    if (y > b) code += 8;
    return code;
}

// Truncation toward zero. Intermediate border points of a far off-screen segment can
// lie well outside 32 bits, so the clipper works in 64 bits and saturates here; the
// bound leaves room for one more addition without overflow.
std::int64_t truncate(float v)
{
    constexpr float kLimit = 4611686018427387904.0f;  // 2^62
    if (std::isnan(v)) return 0;
    if (v >= kLimit) return std::int64_t{1} << 62;
    if (v <= -kLimit) return -(std::int64_t{1} << 62);
    return static_cast<std::int64_t>(v);
}

}  // namespace

int outCode(std::int32_t x, std::int32_t y, std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b)
{
    checkArea(l, t, r, b);
    return regionCode(x, y, l, t, r, b);
}

bool clipLine(std::int32_t width, std::int32_t height, std::int32_t& x0, std::int32_t& y0, std::int32_t& x1,
              std::int32_t& y1)
{
    const std::int64_t right = std::int64_t{width} - 1;
    const std::int64_t bottom = std::int64_t{height} - 1;
    checkArea(0, 0, right, bottom);
    std::int64_t ax = x0, ay = y0, bx = x1, by = y1;
    int c0 = regionCode(ax, ay, 0, 0, right, bottom);
    int c1 = regionCode(bx, by, 0, 0, right, bottom);
    while (c0 != 0 || c1 != 0) {
        if ((c0 & c1) != 0) return false;
        if (c0 == 0) {
            // Always move the outside endpoint.
            std::swap(ax, bx);
            std::swap(ay, by);
            c0 = c1;
        }
        const float slope =
            ax == bx ? 1.0f : static_cast<float>(static_cast<double>(by - ay) / static_cast<double>(bx - ax));
        if ((c0 & 1) != 0) {
            ay = ay - truncate(static_cast<float>(ax) * slope);
            ax = 0;
        } else if ((c0 & 2) != 0) {
            ay = ay + truncate(static_cast<float>(right - ax) * slope);
            ax = right;
        } else if ((c0 & 8) != 0) {
            if (ax != bx) ax = ax + truncate(static_cast<float>(bottom - ay) / slope);
            ay = bottom;
        } else {
            if (ax != bx) ax = ax - truncate(static_cast<float>(ay) / slope);
            ay = 0;
        }
        c0 = regionCode(ax, ay, 0, 0, right, bottom);
        c1 = regionCode(bx, by, 0, 0, right, bottom);
    }
    x0 = static_cast<std::int32_t>(ax);
    y0 = static_cast<std::int32_t>(ay);
    x1 = static_cast<std::int32_t>(bx);
    y1 = static_cast<std::int32_t>(by);
    return true;
}

namespace {

// The pixels of a segment whose ends are both on the picture, x0 <= x1, marked
// drawn by the caller.
inline void plotLine(DIBSection* dib, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                     std::uint32_t colour)
{
    const auto width = static_cast<std::int32_t>(dib->m_width);
    const auto height = static_cast<std::int32_t>(dib->m_height);
    const std::int32_t dx = x1 - x0;
    const std::int32_t dy = y1 - y0;
    // Error terms start at half the minor difference and compare strictly, so a
    // shallow line can stop one row short of its end: that is the game's look.
    // Going up or down differs only in the sign of the row step: e starts at
    // dy / 2 either way (zero or negative when going up) and grows by |dy|.
    const std::int32_t ady = dy > 0 ? dy : -dy;
    // Both ends are on the picture and every step stays between them, so the
    // pixels are written by index without setPixel's check per pixel.
    std::uint32_t* const pixels = dib->m_pixels;
    const std::ptrdiff_t rowStep = dy > 0 ? width : -static_cast<std::ptrdiff_t>(width);
    const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(width) * height;
    std::ptrdiff_t at = x0 + static_cast<std::ptrdiff_t>(y0) * width;
    // The minor step is taken by mask, not by branch: lines are a few pixels
    // long at every slope, and the branch was mostly mispredicted.
    if (dx > ady) {
        std::int32_t e = dy / 2;
        for (std::int32_t n = 0; n <= dx; ++n) {
            DCHECK(at >= 0 && at < last) << "setPixelが領域範囲外で呼ばれました";
            pixels[at] = colour;
            e += ady;
            const std::int32_t over = -static_cast<std::int32_t>(e > dx);
            at += 1 + (rowStep & over);
            e -= dx & over;
        }
    } else {
        std::int32_t f = dx / 2;
        for (std::int32_t n = 0; n <= ady; ++n) {
            DCHECK(at >= 0 && at < last) << "setPixelが領域範囲外で呼ばれました";
            pixels[at] = colour;
            f += dx;
            const std::int32_t over = -static_cast<std::int32_t>(f > ady);
            at += rowStep - over;
            f -= ady & over;
        }
    }
}

}  // namespace

void drawLine(DIBSection* dib, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
              std::uint32_t colour)
{
    const auto width = static_cast<std::int32_t>(dib->m_width);
    const auto height = static_cast<std::int32_t>(dib->m_height);
    // Most segments lie wholly on the picture; the clipper would hand them back
    // unchanged, so they skip it.
    const auto onPicture = [width, height](std::int32_t x, std::int32_t y) {
        return x >= 0 && x < width && y >= 0 && y < height;
    };
    if (!(onPicture(x0, y0) && onPicture(x1, y1)) && !clipLine(width, height, x0, y0, x1, y1)) {
        return;
    }
    if (x0 > x1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    dib->markDrawn(x0, x1, std::min(y0, y1), std::max(y0, y1));
    plotLine(dib, x0, y0, x1, y1, colour);
}

void drawLinesOnPicture(DIBSection* dib, const PicturePoint* points, std::uint32_t pointCount,
                        const void* pairs, std::uint32_t pairCount, std::uint32_t colour)
{
    const auto* bytes = static_cast<const unsigned char*>(pairs);
    for (std::uint32_t i = 0; i < pairCount; ++i) {
        std::uint32_t pair[2];
        std::memcpy(pair, bytes + i * sizeof pair, sizeof pair);
        const std::uint32_t a = pair[0];
        const std::uint32_t b = pair[1];
        if (a >= pointCount || b >= pointCount) continue;
        PicturePoint p = points[a];
        PicturePoint q = points[b];
        if (p.x > q.x) std::swap(p, q);
        plotLine(dib, p.x, p.y, q.x, q.y, colour);
    }
}
