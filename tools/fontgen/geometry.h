#pragma once
// Small value types shared by the glyph pipeline.
#include <cstdint>
#include <vector>

struct PointF {
    double x = 0;
    double y = 0;
};

struct PointI {
    int x = 0;
    int y = 0;
    bool operator==(const PointI& o) const { return x == o.x && y == o.y; }
    bool operator!=(const PointI& o) const { return !(*this == o); }
    bool operator<(const PointI& o) const { return x != o.x ? x < o.x : y < o.y; }
};

using Polyline = std::vector<PointF>;

// A glyph as the game stores it: integer vertices and index pairs.
struct GlyphMesh {
    uint16_t code = 0;
    std::vector<PointI> vertices;
    std::vector<std::pair<int, int>> segments;
};
