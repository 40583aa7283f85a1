#pragma once

#include <cstdint>
#include <limits>

#include "result.h"

class Window;
// What the platform keeps to show the framebuffer in its window (a GDI bitmap
// and its DC, an SDL surface or texture, ...): each platform defines it in
// platform/<name>/dib_section.cpp, which creates and destroys the framebuffer.
struct NativeFrame;

// The 512 x 384 off-screen bitmap every frame is drawn into. Pixels are 0xAARRGGBB,
// top-down rows, pixel (x, y) at x + y * m_width.
class DIBSection {
public:
    DIBSection() = default;
    ~DIBSection();
    DIBSection(const DIBSection&) = delete;
    DIBSection& operator=(const DIBSection&) = delete;

    // A framebuffer the platform can show in window (null: one that is only
    // drawn into).
    Result create(const Window* window);
    Result destroy();

    // Points the framebuffer at width x height pixels (nullptr, 0, 0: none),
    // whatever they hold: the next clear blackens all of them.
    void setMemory(std::uint32_t* pixels, std::uint32_t width, std::uint32_t height);
    // Leaves the whole picture black, writing only where something was drawn
    // since the last clear: on most screens most of it is black already,
    // and writing all 768 KB a frame was a good part of the title's CPU.
    void clear();
    // Every caller clips or tests first, so an out-of-area pixel is a bug: fatal.
    void setPixel(std::uint32_t x, std::uint32_t y, std::uint32_t colour);
    // Columns left .. right of rows top .. bottom (inclusive, on the picture)
    // may have been drawn into: anything that writes pixels says so.
    void markDrawn(std::int32_t left, std::int32_t right, std::int32_t top, std::int32_t bottom)
    {
        for (std::int32_t band = top >> BAND_SHIFT; band <= bottom >> BAND_SHIFT; ++band) {
            // Most often already inside: then nothing is written.
            Span& span = m_drawn[band];
            if (left < span.left) span.left = left;
            if (right > span.right) span.right = right;
        }
    }

    static constexpr std::uint32_t MAX_HEIGHT = 384;

    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    std::uint32_t* m_pixels = nullptr;
    // Null before create and after destroy.
    NativeFrame* m_native = nullptr;

private:
    // What was drawn is kept by bands of 8 rows: a line marks a band or two,
    // and the rows of a band end up drawn across much the same columns.
    static constexpr int BAND_SHIFT = 3;
    static constexpr std::uint32_t BANDS = (MAX_HEIGHT + 7) >> BAND_SHIFT;
    // The columns of a band drawn into since the last clear; none while left > right.
    struct Span {
        std::int32_t left = std::numeric_limits<std::int32_t>::max();
        std::int32_t right = -1;
    };
    Span m_drawn[BANDS];
};

extern DIBSection* g_pDIBSection;

// Region code of (x, y) against the inclusive rectangle: 1 left, 2 right, 4 above, 8 below.
int outCode(std::int32_t x, std::int32_t y, std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b);
// Cohen-Sutherland against 0 .. width-1, 0 .. height-1. Returns false when nothing
// is visible; otherwise the endpoints have been moved inside.
bool clipLine(std::int32_t width, std::int32_t height, std::int32_t& x0, std::int32_t& y0, std::int32_t& x1,
              std::int32_t& y1);
// Draws the visible part of the segment, both ends included.
void drawLine(DIBSection* dib, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
              std::uint32_t colour);

// A pixel position on the picture.
struct PicturePoint {
    std::int32_t x;
    std::int32_t y;
};
// The segments between pairs of points (pairs holds pairCount pairs of
// std::uint32_t indices, at any alignment; a pair naming a point past
// pointCount is skipped), each drawn as drawLine draws it. Every point must be on the picture and the caller has marked them
// drawn: a mesh that lies on the picture wholly (a glyph) pays neither the
// clipping test nor the marking per segment.
void drawLinesOnPicture(DIBSection* dib, const PicturePoint* points, std::uint32_t pointCount,
                        const void* pairs, std::uint32_t pairCount, std::uint32_t colour);
