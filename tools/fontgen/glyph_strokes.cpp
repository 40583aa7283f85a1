/*
 * Turns a glyph bitmap into a graph of strokes. The ink is split into connected parts and thinned
 * as a whole, then each part is classed by its depth and by how many skeleton pixels it kept.
 * Filled parts have their skeleton swapped for a thinned outline before the single trace; dots and
 * hatch lines bypass the trace and join the graph after pruning. The label array, one part index
 * per pixel or -1 off the ink, ties these steps together.
 */
#include "glyph_strokes.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "skeleton.h"

namespace {

struct Component {
    std::vector<std::pair<int, int>> pixels;
    // The bounds start inverted, so the first pixel sets all four.
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
    int bone = 0;
};

// 8-connected components of the ink, in scan order.
std::vector<Component> components(const Bitmap& ink, std::vector<int>& label)
{
    std::vector<Component> out;
    label.assign(ink.pixels.size(), -1);
    for (int y = 0; y < ink.height; ++y)
        for (int x = 0; x < ink.width; ++x) {
            size_t i = static_cast<size_t>(y) * ink.width + x;
            if (!ink.pixels[i] || label[i] >= 0) continue;
            Component c;
            int id = static_cast<int>(out.size());
            label[i] = id;
            c.pixels.push_back({x, y});
            // The pixel list doubles as the flood-fill queue: it grows while being walked, hence
            // the index and the copied coordinates, which stay valid when push_back reallocates.
            for (size_t k = 0; k < c.pixels.size(); ++k) {
                auto [px, py] = c.pixels[k];
                c.minX = std::min(c.minX, px);
                c.maxX = std::max(c.maxX, px);
                c.minY = std::min(c.minY, py);
                c.maxY = std::max(c.maxY, py);
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        int nx = px + dx, ny = py + dy;
                        if (!ink.at(nx, ny)) continue;
                        size_t j = static_cast<size_t>(ny) * ink.width + nx;
                        if (label[j] < 0) {
                            label[j] = id;
                            c.pixels.push_back({nx, ny});
                        }
                    }
            }
            out.push_back(std::move(c));
        }
    return out;
}

// Chamfer (3-4) distance of every ink pixel to the background, in pixels.
std::vector<double> insideDistance(const Bitmap& ink)
{
    const int w = ink.width, h = ink.height;
    // Larger than any real distance, yet far enough below the int limit that adding 3 or 4 cannot
    // overflow.
    const int far = 1 << 28;
    std::vector<int> d(ink.pixels.size());
    for (size_t i = 0; i < d.size(); ++i)
        d[i] = ink.pixels[i] ? far : 0;
    auto at = [&](int x, int y) {
        // Outside the image counts as background, so ink touching the border has depth 1.
        return (x < 0 || y < 0 || x >= w || y >= h) ? 0 : d[static_cast<size_t>(y) * w + x];
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int& v = d[static_cast<size_t>(y) * w + x];
            if (!v) continue;
            v = std::min({v, at(x - 1, y) + 3, at(x, y - 1) + 3, at(x - 1, y - 1) + 4, at(x + 1, y - 1) + 4});
        }
    // The first pass saw only neighbours above and to the left; this one runs backwards to bring
    // in the other four. The centre of a 5x5 square ends at 9, which is 3.0 pixels.
    for (int y = h - 1; y >= 0; --y)
        for (int x = w - 1; x >= 0; --x) {
            int& v = d[static_cast<size_t>(y) * w + x];
            if (!v) continue;
            v = std::min({v, at(x + 1, y) + 3, at(x, y + 1) + 3, at(x + 1, y + 1) + 4, at(x - 1, y + 1) + 4});
        }
    std::vector<double> out(d.size());
    for (size_t i = 0; i < d.size(); ++i)
        out[i] = d[i] / 3.0;
    return out;
}

}  // namespace

GlyphStrokes glyphStrokes(const RenderedGlyph& glyph, int ppem, const StrokeOptions& options)
{
    GlyphStrokes out;
    const Bitmap& ink = glyph.ink;
    std::vector<int> label;
    std::vector<Component> parts = components(ink, label);

    Bitmap skeleton = ink;
    thinToSkeleton(skeleton);
    // Relies on thinning only ever removing ink, as label is -1 elsewhere.
    for (size_t i = 0; i < skeleton.pixels.size(); ++i)
        if (skeleton.pixels[i]) ++parts[label[i]].bone;

    // A part counts as a filled area when a disc of this radius fits inside
    // it: heavy box-drawing lines and bold brackets stay strokes.
    const double em = ppem;
    const double fillRadius = 0.09 * em;
    std::vector<double> depth = insideDistance(ink);
    std::vector<double> partDepth(parts.size(), 0);
    for (size_t i = 0; i < depth.size(); ++i)
        if (label[i] >= 0) partDepth[label[i]] = std::max(partDepth[label[i]], depth[i]);
    std::vector<uint8_t> filled(parts.size(), 0);
    std::vector<PointF> dots;
    long inkOnLines = 0, boneOnLines = 0;
    for (size_t c = 0; c < parts.size(); ++c) {
        Component& p = parts[c];
        double area = static_cast<double>(p.pixels.size());
        // Depth is tested first, so a deep part is filled whatever its skeleton kept, and stays
        // out of the mean stroke width.
        if (partDepth[c] > fillRadius) {
            filled[c] = 1;
        } else if (p.bone == 0) {
            double sx = 0, sy = 0;
            for (auto [x, y] : p.pixels) {
                sx += x + 0.5;
                sy += y + 0.5;
            }
            dots.push_back({sx / area, sy / area});
        } else {
            inkOnLines += static_cast<long>(area);
            boneOnLines += p.bone;
        }
    }
    // Area over centre-line length: 1200 ink pixels on 100 skeleton pixels give a width of 12.
    // Without any line parts, 1.0 avoids dividing by zero.
    out.strokeWidth = boneOnLines > 0 ? static_cast<double>(inkOnLines) / boneOnLines : 1.0;

    // Filled areas: replace their centre lines by their thinned outlines.
    struct Run {
        double x0, x1, y;
    };
    std::vector<Run> hatches;
    for (size_t c = 0; c < parts.size(); ++c) {
        if (!filled[c]) continue;
        out.hasFill = true;
        Bitmap edge;
        edge.width = ink.width;
        edge.height = ink.height;
        edge.pixels.assign(ink.pixels.size(), 0);
        for (auto [x, y] : parts[c].pixels) {
            // The old centre line must go, or it would be traced along with the outline.
            skeleton.set(x, y, 0);
            if (!ink.at(x - 1, y) || !ink.at(x + 1, y) || !ink.at(x, y - 1) || !ink.at(x, y + 1))
                edge.set(x, y, 1);
        }
        thinToSkeleton(edge);
        for (size_t i = 0; i < edge.pixels.size(); ++i)
            if (edge.pixels[i]) skeleton.pixels[i] = 1;
        // Hatch rows on multiples of the spacing above the em square's bottom.
        const double bottom = glyph.originY + options.descentEm * em;  // pixel row of the em bottom
        const double step = options.hatchSpacingEm * em;
        // Counting from the em bottom, not from the part, lines up the rows of separate parts. At
        // 192 ppem a spacing of 2/32 em is 12 pixels. The spacing must be positive for the loop to
        // end.
        for (int k = 0;; ++k) {
            double yRow = bottom - k * step;
            if (yRow < parts[c].minY) break;
            int py = static_cast<int>(std::floor(yRow));
            if (py > parts[c].maxY) continue;
            int x = parts[c].minX;
            while (x <= parts[c].maxX) {
                auto inside = [&](int px) {
                    // The bounds-checked ink test comes first and guards the label index; the
                    // label test keeps out other parts lying within this one's box.
                    return ink.at(px, py) &&
                           label[static_cast<size_t>(py) * ink.width + px] == static_cast<int>(c);
                };
                if (!inside(x)) {
                    ++x;
                    continue;
                }
                int start = x;
                while (x <= parts[c].maxX && inside(x))
                    ++x;
                // Ends are drawn in by one pixel from the outer pixel centres: a run over pixels
                // 10 to 19 becomes 11.5 to 18.5.
                if (x - 1 - start >= 2) hatches.push_back({start + 1.5, x - 1.5, yRow});
            }
        }
    }

    out.graph = traceSkeleton(skeleton);
    // Must precede the additions below, so that pruning sees traced lines only. With a width of 12
    // and a factor of 1.2 the limit is 16.4 pixels.
    pruneSpurs(out.graph, out.strokeWidth * options.spurFactor + 2.0);
    for (auto& d : dots)
        out.graph.dots.push_back(d);
    for (auto& r : hatches) {
        // Each hatch gets two nodes of its own and is not joined to the outline.
        int a = static_cast<int>(out.graph.nodes.size());
        out.graph.nodes.push_back({r.x0, r.y});
        out.graph.nodes.push_back({r.x1, r.y});
        StrokeGraph::Edge e;
        e.a = a;
        e.b = a + 1;
        e.path = {out.graph.nodes[a], out.graph.nodes[a + 1]};
        out.graph.edges.push_back(std::move(e));
    }
    return out;
}
