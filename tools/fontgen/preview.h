#pragma once
#include <map>
#include <string>
#include <vector>

#include "geometry.h"

// Game-scale proof sheets: glyph point (gx, gy) of a character at cell
// (x, y) lands at pixel (12.8 + 25.6x + 0.768gx, top - 19.2y - 0.576gy),
// drawn with 1-pixel lines as the game draws them (optionally trembling).
struct PreviewOptions {
    double jitter = 0;  // amplitude in pixels
    int columns = 20;   // full-width cells per row
    double zoom = 1;    // magnifies the geometry, lines stay 1 pixel
};

bool writeTextSheet(const std::map<char16_t, GlyphMesh>& glyphs, const std::vector<std::u16string>& lines,
                    const PreviewOptions& options, const std::string& pgmPath);
