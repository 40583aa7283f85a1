// fontgen: builds the stroke-font glyph meshes from an outline font, checks
// a glyph mesh file, and draws game-scale proof sheets of it.
//
//   fontgen generate --font F [--face N] [--ppem N] [--descent D] [--tolerance U] [--texts T] [--hand H]
//   --out glyphs.mesh fontgen check --mesh glyphs.mesh [--texts T] fontgen preview --mesh glyphs.mesh
//   (--texts T | --jis-row R ...) [--jitter A] --out sheet.pgm
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "glyph_strokes.h"
#include "mesh_text.h"
#include "outline_raster.h"
#include "preview.h"
#include "repertoire.h"
#include "stroke_mesh.h"
#include "trace.h"
#include "utf.h"

namespace {

constexpr size_t kMaxVertices = 68;
constexpr size_t kMaxSegments = 40;
constexpr int kFullWidthMaxX = 29;
constexpr int kHalfWidthMaxX = 15;
constexpr int kMaxY = 31;
// Baseline of half-width (Latin) glyphs, in design units above the bottom.
constexpr double kLatinBaseline = 6.5;

struct Args {
    std::string command;
    std::map<std::string, std::vector<std::string>> options;
    std::vector<std::string> all(const std::string& name) const
    {
        auto it = options.find(name);
        return it == options.end() ? std::vector<std::string>{} : it->second;
    }
    std::string get(const std::string& name, const std::string& fallback = "") const
    {
        auto it = options.find(name);
        return it == options.end() || it->second.empty() ? fallback : it->second.back();
    }
};

bool parseArgs(int argc, char** argv, Args& args)
{
    if (argc < 2) return false;
    args.command = argv[1];
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        if (a.rfind("--", 0) != 0 || i + 1 >= argc) return false;
        args.options[a.substr(2)].push_back(argv[++i]);
    }
    return true;
}

bool loadTexts(const std::string& path, std::vector<std::u16string>& texts)
{
    std::vector<std::string> lines;
    if (!readLines(path, lines)) return false;
    for (auto& l : lines) {
        if (!l.empty() && l[0] == '#') continue;
        texts.push_back(utf8ToUtf16(l));
    }
    return true;
}

std::string hex4(char16_t u)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04x", static_cast<unsigned>(u));
    return buf;
}

struct GlyphStats {
    std::vector<char16_t> reduced;
    std::vector<char16_t> missing;
    std::vector<char16_t> blank;
    std::vector<char16_t> trimmed;
};

// One glyph: render, thin, trace, prune, place, then simplify until it fits.
bool makeGlyph(OutlineRaster& raster, char16_t u, double descent, double tolerance, GlyphMesh& mesh,
               GlyphStats& stats)
{
    RenderedGlyph rg;
    if (!raster.render(u, rg)) {
        stats.missing.push_back(u);
        return false;
    }
    int ink = 0;
    for (auto p : rg.ink.pixels)
        ink += p;
    if (rg.empty || ink == 0) {
        stats.blank.push_back(u);
        return false;
    }
    const int ppem = raster.ppem();
    int minX = rg.ink.width, maxX = -1, minY = rg.ink.height, maxY = -1;
    for (int y = 0; y < rg.ink.height; ++y)
        for (int x = 0; x < rg.ink.width; ++x)
            if (rg.ink.at(x, y)) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    // Ink extent in em, pen origin at (0, 0) and y up.
    const double left = (minX + 0.5 - rg.originX) / ppem, right = (maxX + 0.5 - rg.originX) / ppem;
    const double top = (rg.originY - minY - 0.5) / ppem, bottom = (rg.originY - maxY - 0.5) / ppem;

    GlyphPlacement pl;
    pl.maxY = kMaxY;
    pl.scaleY = 32;
    if (u > 0xff) {
        // The ideographic em square fills the design square.
        pl.offsetY = descent * 32;
        pl.scaleX = 30;
        // Proportional glyphs (Greek, Cyrillic, some signs) sit in the middle of the cell.
        pl.offsetX = std::abs(rg.advance - 1.0) > 0.05 ? (1.0 - rg.advance) / 2 * 30 : 0;
        pl.maxX = kFullWidthMaxX;
    } else {
        // Latin: the baseline sits higher so descenders fit below it; the ink
        // is centred in the half-width cell and wide letters are narrowed.
        pl.offsetY = kLatinBaseline;
        double w = right - left;
        pl.scaleX = w > 0 ? std::min(30.0, 14.0 / w) : 30.0;
        pl.offsetX = 7.5 - (left + right) / 2 * pl.scaleX;
        pl.maxX = kHalfWidthMaxX;
    }
    // Ink that would leave the square is moved in, or shrunk when too tall.
    double low = bottom * pl.scaleY + pl.offsetY, high = top * pl.scaleY + pl.offsetY;
    if (high - low > kMaxY) {
        pl.scaleY = kMaxY / (top - bottom);
        pl.offsetY = -bottom * pl.scaleY;
    } else if (low < -0.5) {
        pl.offsetY -= low;
    } else if (high > kMaxY + 0.5) {
        pl.offsetY -= high - kMaxY;
    }
    // Filled areas are hatched more sparsely until they fit; anything still
    // over the limits is then simplified step by step.
    static const int kHatchUnits[] = {2, 3, 4};
    auto fits = [](const GlyphMesh& m) {
        return m.vertices.size() <= kMaxVertices && m.segments.size() <= kMaxSegments;
    };
    for (int hatch : kHatchUnits) {
        StrokeOptions options;
        options.descentEm = descent;
        options.hatchSpacingEm = hatch / 32.0;
        GlyphStrokes strokes = glyphStrokes(rg, ppem, options);
        placeGraph(strokes.graph, pl, rg.originX, rg.originY, ppem);
        mesh = meshFromGraph(strokes.graph, tolerance, pl.maxX, pl.maxY);
        if (fits(mesh) || !strokes.hasFill) break;
    }
    if (!fits(mesh)) {
        reduceMesh(mesh, kMaxVertices, kMaxSegments);
        stats.reduced.push_back(u);
    }
    if (!fits(mesh)) {
        trimMesh(mesh, kMaxVertices, kMaxSegments);
        stats.trimmed.push_back(u);
    }
    mesh.code = u;
    if (mesh.segments.empty()) {
        stats.blank.push_back(u);
        return false;
    }
    return true;
}

std::set<char16_t> textCharacters(const std::vector<std::u16string>& texts)
{
    std::set<char16_t> out;
    for (auto& t : texts)
        for (char16_t u : t)
            out.insert(u);
    return out;
}

int runGenerate(const Args& args)
{
    std::string fontPath = args.get("font"), outPath = args.get("out");
    if (fontPath.empty() || outPath.empty()) {
        std::cerr << "generate needs --font and --out\n";
        return 2;
    }
    int face = std::stoi(args.get("face", "0"));
    int ppem = std::stoi(args.get("ppem", "192"));
    double descent = std::stod(args.get("descent", "0.12"));
    double tolerance = std::stod(args.get("tolerance", "0.45"));
    std::vector<std::u16string> texts;
    for (auto& t : args.all("texts")) {
        if (!loadTexts(t, texts)) {
            std::cerr << "cannot read " << t << '\n';
            return 1;
        }
    }
    auto start = std::chrono::steady_clock::now();
    std::string error;
    std::set<char16_t> codes;
    if (!buildRepertoire(textCharacters(texts), codes, error)) {
        std::cerr << error << '\n';
        return 1;
    }
    OutlineRaster raster;
    raster.setDescent(descent);
    if (!raster.open(fontPath, face, ppem, error)) {
        std::cerr << error << '\n';
        return 1;
    }
    std::vector<GlyphMesh> glyphs;
    GlyphStats stats;
    for (char16_t u : codes) {
        GlyphMesh mesh;
        if (makeGlyph(raster, u, descent, tolerance, mesh, stats)) glyphs.push_back(std::move(mesh));
    }
    // Hand-drawn glyphs fill the font's gaps (and win over generated ones).
    for (auto& path : args.all("hand")) {
        std::map<char16_t, GlyphMesh> hand;
        if (!readMeshText(path, hand, error)) {
            std::cerr << error << '\n';
            return 1;
        }
        for (auto& [u, mesh] : hand) {
            auto at = std::lower_bound(glyphs.begin(), glyphs.end(), u,
                                       [](const GlyphMesh& g, char16_t code) { return g.code < code; });
            if (at != glyphs.end() && at->code == u) {
                *at = mesh;
            } else {
                glyphs.insert(at, mesh);
            }
            stats.missing.erase(std::remove(stats.missing.begin(), stats.missing.end(), u),
                                stats.missing.end());
        }
    }
    std::string fontName = raster.familyName() + " " + raster.styleName();
    std::vector<std::string> comments = {
        "kolo stroke font: one line mesh per UTF-16 code unit, 32-unit design square, y up.",
        "Generated by tools/fontgen/regen.sh from " + fontName + " (SIL Open Font License 1.1,",
        "see LICENSE-NotoSansCJK.txt); do not edit by hand.",
    };
    std::string tmp = outPath + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary);
        writeMeshText(out, comments, glyphs);
        if (!out) {
            std::cerr << "cannot write " << tmp << '\n';
            return 1;
        }
    }
    if (std::rename(tmp.c_str(), outPath.c_str()) != 0) {
        std::cerr << "cannot replace " << outPath << '\n';
        return 1;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    size_t verts = 0, segs = 0, maxV = 0, maxS = 0;
    for (auto& g : glyphs) {
        verts += g.vertices.size();
        segs += g.segments.size();
        maxV = std::max(maxV, g.vertices.size());
        maxS = std::max(maxS, g.segments.size());
    }
    std::cout << "font: " << fontName << "\nglyphs: " << glyphs.size() << " of " << codes.size()
              << "\nvertices: " << verts << " (max " << maxV << ")\nsegments: " << segs << " (max " << maxS
              << ")\n";
    auto list = [](const char* what, const std::vector<char16_t>& v) {
        std::cout << what << ": " << v.size();
        for (size_t i = 0; i < v.size() && i < 40; ++i)
            std::cout << ' ' << hex4(v[i]);
        std::cout << '\n';
    };
    list("not in font", stats.missing);
    list("blank", stats.blank);
    list("simplified to fit", stats.reduced);
    list("segments dropped to fit", stats.trimmed);
    std::cout << "seconds: " << seconds << '\n';
    return 0;
}

int runCheck(const Args& args)
{
    std::string meshPath = args.get("mesh");
    std::map<char16_t, GlyphMesh> glyphs;
    std::string error;
    if (meshPath.empty() || !readMeshText(meshPath, glyphs, error)) {
        std::cerr << (meshPath.empty() ? "check needs --mesh" : error) << '\n';
        return 2;
    }
    std::vector<std::u16string> texts;
    for (auto& t : args.all("texts")) {
        if (!loadTexts(t, texts)) {
            std::cerr << "cannot read " << t << '\n';
            return 1;
        }
    }
    int problems = 0;
    auto problem = [&](char16_t u, const std::string& what) {
        if (++problems <= 50) std::cerr << glyphKey(u) << ": " << what << '\n';
    };
    for (auto& [u, g] : glyphs) {
        if (!isDrawableCodeUnit(u)) problem(u, "code unit must not have a glyph");
        if (g.vertices.size() < 2 || g.vertices.size() > kMaxVertices)
            problem(u, "vertex count out of range");
        if (g.segments.empty() || g.segments.size() > kMaxSegments) problem(u, "segment count out of range");
        int maxX = u > 0xff ? kFullWidthMaxX : kHalfWidthMaxX;
        if (u == 0xb1 || u == 0xd7 || u == 0xf7) maxX = kFullWidthMaxX;
        for (auto& v : g.vertices)
            if (v.x < 0 || v.y < 0 || v.x > maxX || v.y > kMaxY)
                problem(u, "vertex outside the design square");
        std::set<std::pair<int, int>> seen;
        for (auto& s : g.segments) {
            if (g.vertices[s.first] == g.vertices[s.second]) problem(u, "zero-length segment");
            if (!seen.insert({std::min(s.first, s.second), std::max(s.first, s.second)}).second)
                problem(u, "duplicate segment");
        }
    }
    std::set<char16_t> wanted;
    if (!buildRepertoire(textCharacters(texts), wanted, error)) {
        std::cerr << error << '\n';
        return 1;
    }
    size_t covered = 0;
    std::vector<char16_t> absent;
    for (char16_t u : wanted) {
        if (glyphs.count(u)) {
            ++covered;
        } else {
            absent.push_back(u);
        }
    }
    for (char16_t u : textCharacters(texts))
        if (isDrawableCodeUnit(u) && !glyphs.count(u)) problem(u, "needed by a screen text but missing");
    std::set<char16_t> jis;
    if (!jisX0208Characters(jis, error)) {
        std::cerr << error << '\n';
        return 1;
    }
    size_t jisCovered = 0;
    for (auto it = jis.begin(); it != jis.end();)
        it = isDrawableCodeUnit(*it) ? std::next(it) : jis.erase(it);
    for (char16_t u : jis)
        jisCovered += glyphs.count(u);
    std::cout << "glyphs: " << glyphs.size() << "\nrepertoire covered: " << covered << " of " << wanted.size()
              << "\nJIS X 0208 covered: " << jisCovered << " of " << jis.size()
              << " (the ideographic space gets none)"
              << "\nmissing:";
    for (size_t i = 0; i < absent.size() && i < 60; ++i)
        std::cout << ' ' << hex4(absent[i]);
    std::cout << "\nproblems: " << problems << '\n';
    return problems == 0 ? 0 : 1;
}

int runPreview(const Args& args)
{
    std::string meshPath = args.get("mesh"), outPath = args.get("out");
    std::map<char16_t, GlyphMesh> glyphs;
    std::string error;
    if (meshPath.empty() || outPath.empty() || !readMeshText(meshPath, glyphs, error)) {
        std::cerr << (error.empty() ? "preview needs --mesh and --out" : error) << '\n';
        return 2;
    }
    PreviewOptions options;
    options.jitter = std::stod(args.get("jitter", "0"));
    options.columns = std::stoi(args.get("columns", "20"));
    options.zoom = std::stod(args.get("zoom", "1"));
    std::vector<std::u16string> lines;
    for (auto& t : args.all("texts")) {
        if (!loadTexts(t, lines)) {
            std::cerr << "cannot read " << t << '\n';
            return 1;
        }
    }
    // JIS rows as text, in lines of the sheet's width.
    for (auto& r : args.all("jis-row")) {
        std::vector<char16_t> chars;
        if (!jisRowCharacters(std::stoi(r), chars, error)) {
            std::cerr << error << '\n';
            return 1;
        }
        for (size_t i = 0; i < chars.size(); i += static_cast<size_t>(options.columns))
            lines.emplace_back(
                chars.begin() + static_cast<long>(i),
                chars.begin() + static_cast<long>(std::min(chars.size(), i + options.columns)));
    }
    if (!writeTextSheet(glyphs, lines, options, outPath)) {
        std::cerr << "cannot write " << outPath << '\n';
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    Args args;
    if (!parseArgs(argc, argv, args)) {
        std::cerr << "usage: fontgen generate|check|preview --option value ...\n";
        return 2;
    }
    if (args.command == "generate") return runGenerate(args);
    if (args.command == "check") return runCheck(args);
    if (args.command == "preview") return runPreview(args);
    std::cerr << "unknown command " << args.command << '\n';
    return 2;
}
