#pragma once

// Reads back which pixels of a framebuffer the code under test has drawn.

#include <cstdint>
#include <utility>
#include <vector>

#include "dib_section.h"

using Pixel = std::pair<int, int>;  // (x, y)

// The non-zero pixels, row by row from the top, left to right within a row.
inline std::vector<Pixel> litPixels(const DIBSection& dib)
{
    std::vector<Pixel> lit;
    for (std::uint32_t y = 0; y < dib.m_height; ++y) {
        for (std::uint32_t x = 0; x < dib.m_width; ++x) {
            if (dib.m_pixels[x + y * dib.m_width] != 0) lit.emplace_back(x, y);
        }
    }
    return lit;
}
