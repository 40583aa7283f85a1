/*
 * Draws lines of text from glyph meshes onto a grey canvas and saves it as a binary PGM image. The
 * sheet writer walks the text cell by cell, maps each glyph's vertices to pixels, shifts them at
 * random if asked, and joins them with one-pixel lines. The random source is file-wide state that
 * is reset for each sheet, so equal input gives equal output.
 */
#include "preview.h"

#include <cmath>
#include <cstdint>
#include <fstream>

namespace {

class Canvas {
public:
    Canvas(int w, int h) : m_w(w), m_h(h), m_px(static_cast<size_t>(w) * h, 0) {}
    void plot(int x, int y)
    {
        // Clipping happens per pixel, so lines may start or end outside the canvas.
        if (x >= 0 && y >= 0 && x < m_w && y < m_h) m_px[static_cast<size_t>(y) * m_w + x] = 255;
    }
    // Bresenham with both ends drawn, like the game's rasteriser.
    void line(int x0, int y0, int x1, int y1)
    {
        int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
        // dy is kept negative so that one error term serves both axes. From (0,0) to (3,1) err
        // starts at 2 and the pixels are (0,0), (1,0), (2,1), (3,1).
        int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
        int err = dx + dy;
        while (true) {
            plot(x0, y0);
            if (x0 == x1 && y0 == y1) break;
            int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x0 += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y0 += sy;
            }
        }
    }
    bool savePgm(const std::string& path) const
    {
        std::ofstream out(path, std::ios::binary);
        out << "P5\n" << m_w << ' ' << m_h << "\n255\n";
        out.write(reinterpret_cast<const char*>(m_px.data()), static_cast<std::streamsize>(m_px.size()));
        // A failed open also ends up here, since the stream stays in its failed state through the
        // writes.
        return static_cast<bool>(out);
    }

private:
    int m_w, m_h;
    std::vector<uint8_t> m_px;
};

// Deterministic stand-in for the game's jitter source.
uint32_t g_seed = 12345;
double unitRandom()
{
    g_seed = g_seed * 1103515245u + 12345u;
    // Takes bits 16 to 30, as the low bits of such a generator repeat quickly. The result runs
    // from 0 to 1, both included.
    return ((g_seed >> 16) & 0x7fff) / 32767.0;
}

}  // namespace

bool writeTextSheet(const std::map<char16_t, GlyphMesh>& glyphs, const std::vector<std::u16string>& lines,
                    const PreviewOptions& options, const std::string& pgmPath)
{
    const double z = options.zoom;
    const double cellW = 25.6 * z, cellH = 19.2 * z;
    // The extra column leaves room for the half-cell indent: 20 columns at zoom 1 give 25.6 * 21 =
    // 537.6, so 538 pixels. Longer lines are cut off at the edge.
    int width = static_cast<int>(std::ceil(cellW * (options.columns + 1)));
    int height = static_cast<int>(std::ceil(cellH * (lines.size() + 1)));
    Canvas canvas(width, height);
    g_seed = 12345;
    for (size_t row = 0; row < lines.size(); ++row) {
        double baseY = cellH * (row + 1) + 4 * z;  // bottom of the design square
        double x = 0;
        for (char16_t u : lines[row]) {
            auto it = glyphs.find(u);
            if (it != glyphs.end()) {
                const GlyphMesh& g = it->second;
                // Each vertex is shifted once, before any line is drawn, so segments that share a
                // vertex stay joined under jitter.
                std::vector<std::pair<int, int>> px;
                for (auto& v : g.vertices) {
                    double sx = cellW / 2 + cellW * x + 0.768 * z * v.x;
                    double sy = baseY - 0.576 * z * v.y;
                    if (options.jitter > 0) {
                        double angle = unitRandom() * 6.2831853, radius = unitRandom() * options.jitter;
                        sx += std::cos(angle) * radius;
                        sy += std::sin(angle) * radius;
                    }
                    px.push_back({static_cast<int>(sx), static_cast<int>(sy)});
                }
                for (auto& s : g.segments)
                    canvas.line(px[s.first].first, px[s.first].second, px[s.second].first,
                                px[s.second].second);
            }
            // Code units up to 0xff take half a cell. The step is made without a glyph too, which
            // leaves a gap for spaces and uncovered characters.
            x += u > 0xff ? 1.0 : 0.5;
        }
    }
    return canvas.savePgm(pgmPath);
}
