#pragma once
#include "bitmap.h"
#include "trace.h"

// The strokes of one rendered glyph, in pixel coordinates. Thin parts
// become their centre lines. A blob too small to keep a centre line (a
// full stop, the dots of ※) becomes a dot. A large filled area (● ■ ▲ ★)
// becomes its outline plus horizontal hatching at the given row spacing so
// it still reads as solid; rows fall where unitsPerEm divides the em evenly.
struct StrokeOptions {
    double hatchSpacingEm = 2.0 / 32;
    double descentEm = 0.12;
    double spurFactor = 1.2;  // spurs shorter than this many stroke widths go
};

struct GlyphStrokes {
    StrokeGraph graph;
    double strokeWidth = 1;  // pixels, mean over the centre-line parts
    bool hasFill = false;
};

GlyphStrokes glyphStrokes(const RenderedGlyph& glyph, int ppem, const StrokeOptions& options);
