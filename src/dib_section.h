#pragma once

#include <cstddef>
#include <cstdint>

#include "result.h"

// The 512 x 384 off-screen bitmap every frame is drawn into. Pixels are 0xAARRGGBB,
// top-down rows, pixel (x, y) at x + y * m_width. The GDI handles are kept opaque
// here so the drawing code builds without windows.h; platform/win32/dib_section.cpp owns them.
class DIBSection {
public:
    DIBSection() = default;
    ~DIBSection();
    DIBSection(const DIBSection&) = delete;
    DIBSection& operator=(const DIBSection&) = delete;

    // hwnd is the window (HWND) whose DC the memory DC is made compatible with.
    Result create(void* hwnd);
    Result destroy();

    // Zeroes every pixel the drawing functions have written since the last
    // clear (a frame lights a few per cent of the picture), or all of them the
    // first time, after the memory changed, and after forgetDrawn().
    void clear();
    // The pixels' content is not what the drawing functions left.
    void forgetDrawn() { m_clearedPixels = nullptr; }
    // Every caller clips or tests first, so an out-of-area pixel is a bug: fatal.
    void setPixel(std::uint32_t x, std::uint32_t y, std::uint32_t colour);
    // Pixel `index` (x + y * m_width), which the caller has tested, noting its
    // block for clear(). Every write to the picture goes through here or
    // marks m_drawnBlocks as drawLine does.
    void plot(std::size_t index, std::uint32_t colour)
    {
        m_pixels[index] = colour;
        m_drawnBlocks[index / BLOCK_PIXELS] = 1;
    }

    // Pixels per block clear() keeps track of: one 64-byte cache line.
    static constexpr std::size_t BLOCK_PIXELS = 16;
    static constexpr std::size_t MAX_PIXELS = 512 * 384;

    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    std::uint32_t* m_pixels = nullptr;
    void* m_bitmap = nullptr;     // HBITMAP
    void* m_oldBitmap = nullptr;  // HGDIOBJ
    void* m_memDC = nullptr;      // HDC
    // Non-zero for each block written since the last clear (eight spare
    // entries let clear() read them eight at a time).
    std::uint8_t m_drawnBlocks[MAX_PIXELS / BLOCK_PIXELS + 8] = {};

private:
    const std::uint32_t* m_clearedPixels = nullptr;  // the memory the blocks describe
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
