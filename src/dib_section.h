#pragma once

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

    void clear();
    // Every caller clips or tests first, so an out-of-area pixel is a bug: fatal.
    void setPixel(std::uint32_t x, std::uint32_t y, std::uint32_t colour);

    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    std::uint32_t* m_pixels = nullptr;
    void* m_bitmap = nullptr;     // HBITMAP
    void* m_oldBitmap = nullptr;  // HGDIOBJ
    void* m_memDC = nullptr;      // HDC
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
