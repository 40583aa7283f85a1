#pragma once
#include <cstdint>
#include <cstddef>
#include <vector>

// A binary image, row 0 at the top.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // 1 = ink
    uint8_t at(int x, int y) const
    {
        return (x < 0 || y < 0 || x >= width || y >= height) ? 0 : pixels[static_cast<size_t>(y) * width + x];
    }
    void set(int x, int y, uint8_t v) { pixels[static_cast<size_t>(y) * width + x] = v; }
};

// One glyph rendered and cropped to its ink plus a blank border. Pixel
// (px, py) covers the em-space point ((px + 0.5 - originX) / ppem,
// (originY - py - 0.5) / ppem), where em space has the pen origin at (0, 0)
// on the baseline and y up.
struct RenderedGlyph {
    Bitmap ink;
    double originX = 0;
    double originY = 0;
    double advance = 0;  // em units
    bool empty = true;   // no outline at all
};
