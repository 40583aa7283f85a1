// Tests of the glyph pipeline on synthetic shapes and of the file format,
// the repertoire and the text decoding it relies on.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

#include "glyph_strokes.h"
#include "mesh_text.h"
#include "repertoire.h"
#include "skeleton.h"
#include "stroke_mesh.h"
#include "trace.h"
#include "utf.h"

namespace {

// Every pixel starts at 0, row after row. The cast makes the product a size_t, not an int.
Bitmap blank(int w, int h)
{
    Bitmap b;
    b.width = w;
    b.height = h;
    b.pixels.assign(static_cast<size_t>(w) * h, 0);
    return b;
}

// Projects the point onto the line and clamps t to 0..1, so a point past an end is measured to
// that end, which gives painted strokes round caps. For (130,60) against (20,60)-(120,60), t is
// 1.1, clamped to 1, and the distance is 10. The two ends must differ, since their squared length
// is the divisor.
double distToSegment(double px, double py, double ax, double ay, double bx, double by)
{
    double dx = bx - ax, dy = by - ay;
    double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(px - ax - t * dx, py - ay - t * dy);
}

// A stroke of the given half-width between two points (pixel centres).
void paintStroke(Bitmap& b, double ax, double ay, double bx, double by, double r)
{
    // Pixels are tested at their centres. A level bar at y 60 with r 3.5 therefore fills rows 56
    // to 63, eight rows, and with r 3 it fills rows 57 to 62.
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x)
            if (distToSegment(x + 0.5, y + 0.5, ax, ay, bx, by) <= r) b.set(x, y, 1);
}

// An inner radius of 0 paints a full disc, which is how the blob test makes its dot and its large
// area.
void paintRing(Bitmap& b, double cx, double cy, double inner, double outer)
{
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            if (d >= inner && d <= outer) b.set(x, y, 1);
        }
}

struct Topology {
    int ends = 0;
    int junctions = 0;
    int loops = 0;
};

// Sums up a graph by node degree, so shapes can be compared without coordinates. A closed edge
// adds two to its node, so a plain ring has neither end nor junction, just one loop. Nodes that
// pruning has left without edges have degree 0 and count as nothing.
Topology topologyOf(const StrokeGraph& g)
{
    std::vector<int> degree(g.nodes.size(), 0);
    Topology t;
    for (auto& e : g.edges) {
        ++degree[e.a];
        ++degree[e.b];
        if (e.a == e.b) ++t.loops;
    }
    for (int d : degree) {
        if (d == 1) ++t.ends;
        if (d >= 3) ++t.junctions;
    }
    return t;
}

TEST(StrokeTracing, ThickShapesKeepTheirTopology)
{
    struct Case {
        const char* name;
        // The lambdas below capture nothing, so they convert to this plain function pointer.
        void (*paint)(Bitmap&);
        Topology expected;
    };
    const Case cases[] = {
        {"bar", [](Bitmap& b) { paintStroke(b, 20, 60, 120, 60, 3.5); }, {2, 0, 0}},
        // Diagonal bars of even width are what a plain Zhang-Suen pass erases.
        {"diagonal cross",
         [](Bitmap& b) {
             paintStroke(b, 20, 20, 120, 120, 3);
             paintStroke(b, 20, 120, 120, 20, 3);
         },
         {4, 1, 0}},
        {"tee",
         [](Bitmap& b) {
             paintStroke(b, 20, 30, 120, 30, 3);
             paintStroke(b, 70, 30, 70, 120, 3);
         },
         {3, 1, 0}},
        {"ring", [](Bitmap& b) { paintRing(b, 70, 70, 37, 43); }, {0, 0, 1}},
    };
    // The order matters: tracing needs the thinned image, and pruning needs the graph. The limit
    // of 10 pixels stays far below the real arms, the shortest being the tee's halves of 50, so
    // only thinning leftovers can go.
    for (const Case& c : cases) {
        Bitmap img = blank(140, 140);
        c.paint(img);
        thinToSkeleton(img);
        StrokeGraph g = traceSkeleton(img);
        pruneSpurs(g, 10);
        Topology t = topologyOf(g);
        EXPECT_EQ(t.ends, c.expected.ends) << c.name;
        EXPECT_EQ(t.junctions, c.expected.junctions) << c.name;
        EXPECT_EQ(t.loops, c.expected.loops) << c.name;
    }
}

TEST(StrokeTracing, CentreLineFollowsTheStroke)
{
    Bitmap img = blank(140, 80);
    paintStroke(img, 20, 40, 120, 40, 4);
    thinToSkeleton(img);
    StrokeGraph g = traceSkeleton(img);
    pruneSpurs(g, 10);
    // Stops the test here if the bar broke into several edges or vanished, because the lines below
    // read edge 0.
    ASSERT_EQ(g.edges.size(), 1u);
    for (auto& p : g.edges[0].path)
        EXPECT_NEAR(p.y, 40, 1.0);
    // With its round caps the painted bar is 108 long and its axis 100. The tolerance accepts 92
    // to 108, as thinning need not end exactly at the axis ends.
    EXPECT_NEAR(pathLength(g.edges[0].path), 100, 8);
}

TEST(StrokeTracing, SpursAtAJunctionGoShortestFirstAndEdgesRejoin)
{
    // A long bar with a short stub half-way: the stub goes, the bar becomes one edge.
    Bitmap img = blank(140, 80);
    paintStroke(img, 20, 40, 120, 40, 3);
    // The stub's axis is 8 long, under the pruning limit of 10, while each half of the bar is 50.
    paintStroke(img, 70, 40, 70, 48, 3);
    thinToSkeleton(img);
    StrokeGraph g = traceSkeleton(img);
    pruneSpurs(g, 10);
    // One edge proves both steps: without the rejoining, the two halves of the bar would remain as
    // separate edges.
    ASSERT_EQ(g.edges.size(), 1u);
    EXPECT_GT(pathLength(g.edges[0].path), 90);
}

// Puts the origin at x 0 and on the line just past the last row, matching the 0 and 192 that the
// test hands to placeGraph.
RenderedGlyph glyphFrom(const Bitmap& ink)
{
    RenderedGlyph g;
    g.ink = ink;
    g.originX = 0;
    g.originY = ink.height;
    g.advance = 1;
    g.empty = false;
    return g;
}

TEST(GlyphStrokes, BlobsBecomeDotsAndLargeAreasAreHatched)
{
    // The em equals the bitmap size, so 192 pixels map to 30 units across and 32 down. The dot, 10
    // pixels wide, is then under 2 units, and the disc of 120 pixels is 18.75 by 20.
    const int ppem = 192;
    Bitmap dot = blank(192, 192);
    paintRing(dot, 96, 96, 0, 5);  // a full stop: thins to (almost) nothing
    GlyphStrokes small = glyphStrokes(glyphFrom(dot), ppem, StrokeOptions{});
    EXPECT_FALSE(small.hasFill);
    placeGraph(small.graph, GlyphPlacement{}, 0, 192, ppem);
    GlyphMesh m = meshFromGraph(small.graph, 0.45, 29, 31);
    ASSERT_EQ(m.segments.size(), 1u) << "the dot must survive as a short mark";

    Bitmap disc = blank(192, 192);
    paintRing(disc, 96, 96, 0, 60);
    GlyphStrokes big = glyphStrokes(glyphFrom(disc), ppem, StrokeOptions{});
    EXPECT_TRUE(big.hasFill);
    placeGraph(big.graph, GlyphPlacement{}, 0, 192, ppem);
    GlyphMesh filled = meshFromGraph(big.graph, 0.45, 29, 31);
    int horizontal = 0;
    // Counts each segment that is level after snapping. At 2 units apart a height of 20 gives
    // about ten hatch lines, so the minimum of 8 leaves some slack.
    for (auto& s : filled.segments)
        if (filled.vertices[s.first].y == filled.vertices[s.second].y) ++horizontal;
    EXPECT_GE(horizontal, 8) << "a disc 20 units across gets a hatch line every 2 units";
}

TEST(Simplify, DouglasPeuckerKeepsCornersAndDropsNoise)
{
    Polyline wobbly;
    // Both ends lie at -0.2, so the farthest points are 0.4 from the chord, just inside the
    // tolerance of 0.45, and only the ends stay.
    for (int i = 0; i <= 20; ++i)
        wobbly.push_back({double(i), (i % 2) ? 0.2 : -0.2});
    EXPECT_EQ(simplifyPath(wobbly, 0.45).size(), 2u);

    Polyline square;
    // Emits ten points and leaves out the end of the side, because the next side starts there. No
    // corner is doubled, and the last point is added by hand to close the path. Its first and last
    // points then coincide, so the first chord has zero length.
    auto side = [&](double x0, double y0, double x1, double y1) {
        for (int i = 0; i < 10; ++i)
            square.push_back({x0 + (x1 - x0) * i / 10, y0 + (y1 - y0) * i / 10});
    };
    side(0, 0, 10, 0);
    side(10, 0, 10, 10);
    side(10, 10, 0, 10);
    side(0, 10, 0, 0);
    square.push_back({0, 0});
    EXPECT_EQ(simplifyPath(square, 0.45).size(), 5u) << "four corners and the closing point";
}

// Gives each stroke two nodes of its own, even where strokes touch, so any merging seen in the
// results comes from meshFromGraph. Strokes must not be empty, since front and back are read.
StrokeGraph graphOf(const std::vector<Polyline>& strokes)
{
    StrokeGraph g;
    for (auto& s : strokes) {
        int a = static_cast<int>(g.nodes.size());
        g.nodes.push_back(s.front());
        g.nodes.push_back(s.back());
        g.edges.push_back({a, a + 1, s});
    }
    return g;
}

// Counts a stretch covered by two segments twice, so an overlap left in the mesh shows up as extra
// length.
double totalLength(const GlyphMesh& m)
{
    double sum = 0;
    for (auto& s : m.segments) {
        auto a = m.vertices[s.first], b = m.vertices[s.second];
        sum += std::hypot(a.x - b.x, a.y - b.y);
    }
    return sum;
}

TEST(MeshFromGraph, SnapsMergesAndCleansUp)
{
    struct Case {
        const char* name;
        std::vector<Polyline> strokes;
        size_t vertices;
        size_t segments;
        double length;
    };
    // Expected values follow from the snapped grid. In the first case (0.2,0.1) goes to (0,0) and
    // (9.8,0.3) to (10,0), leaving three vertices and 10 + 10 units. The overlap is cut at x 5 and
    // 15 into 5 + 10 + 5. In the last case the ends are clamped to (0,0) and (29,31).
    const Case cases[] = {
        {"shared end merges", {{{0.2, 0.1}, {10, 0}}, {{9.8, 0.3}, {10, 10}}}, 3, 2, 20},
        {"reversed duplicate", {{{0, 0}, {10, 5}}, {{10, 5}, {0, 0}}}, 2, 1, std::hypot(10, 5)},
        {"collinear overlap", {{{0, 10}, {20, 10}}, {{5, 10}, {15, 10}}}, 4, 3, 20},
        {"isolated speck becomes a dot", {{{3.2, 4.2}, {3.6, 4.4}}}, 2, 1, 1},
        {"clamped into the square", {{{-5, -3}, {40, 40}}}, 2, 1, std::hypot(29, 31)},
    };
    for (const Case& c : cases) {
        GlyphMesh m = meshFromGraph(graphOf(c.strokes), 0.45, 29, 31);
        EXPECT_EQ(m.vertices.size(), c.vertices) << c.name;
        EXPECT_EQ(m.segments.size(), c.segments) << c.name;
        EXPECT_NEAR(totalLength(m), c.length, 1e-9) << c.name;
    }
}

TEST(ReduceMesh, FitsTheLimitsAndKeepsTheBigStrokes)
{
    GlyphMesh m;
    // A long bar whose ends must survive, then a wiggly line of 70 segments.
    m.vertices = {{0, 30}, {29, 30}};
    m.segments = {{0, 1}};
    // The line zigzags by one unit in bands at y 2, 11 and 20, clear of the bar at 30. Its 71
    // points bring the mesh to 73 vertices and 71 segments, over both limits.
    for (int i = 0; i <= 70; ++i)
        m.vertices.push_back({i % 29, 2 + (i / 29) * 9 + (i % 2)});
    // Indices start at 2 because vertices 0 and 1 belong to the bar.
    for (int i = 0; i < 70; ++i)
        m.segments.push_back({2 + i, 3 + i});
    reduceMesh(m, 68, 40);
    EXPECT_LE(m.segments.size(), 40u);
    EXPECT_LE(m.vertices.size(), 68u);
    // Holds the x range of each segment on y 30, smaller end first, so direction does not matter.
    // A bar split in two would not yield {0, 29}.
    std::set<std::pair<int, int>> points;
    for (auto& s : m.segments) {
        auto a = m.vertices[s.first], b = m.vertices[s.second];
        if (a.y == 30 && b.y == 30) points.insert({std::min(a.x, b.x), std::max(a.x, b.x)});
    }
    EXPECT_TRUE(points.count({0, 29})) << "the bar is still whole";

    GlyphMesh small = m;
    reduceMesh(small, 68, 40);
    EXPECT_EQ(small.segments, m.segments) << "a mesh within the limits is left alone";
}

TEST(MeshText, RoundTripsAndRejectsBrokenFiles)
{
    GlyphMesh a;
    a.code = 0x547d;
    for (int i = 0; i < 20; ++i)
        a.vertices.push_back({i, 31 - i});
    for (int i = 0; i + 1 < 20; ++i)
        a.segments.push_back({i, i + 1});
    GlyphMesh b;
    b.code = 0x21;
    b.vertices = {{7, 30}, {7, 10}};
    b.segments = {{0, 1}};
    std::ostringstream text;
    writeMeshText(text, {"test"}, {b, a});
    EXPECT_NE(text.str().find("mesh KST32B.TXT_547d\n"), std::string::npos);
    std::istringstream lines(text.str());
    for (std::string line; std::getline(lines, line);)
        EXPECT_LT(line.size(), 200u);

    const std::string path = testing::TempDir() + "fontgen_roundtrip.mesh";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is read. The appended mesh is well formed but has another kind of name, so it
    // must be passed over without an error.
    std::ofstream(path) << text.str() << "mesh field.obj\nv 0 0 1 1\ns 0 1\nend\n";
    std::map<char16_t, GlyphMesh> read;
    std::string error;
    ASSERT_TRUE(readMeshText(path, read, error)) << error;
    // Checked before the lookups below, because operator[] on the map would quietly insert an
    // empty mesh for a missing code.
    ASSERT_EQ(read.size(), 2u) << "non-glyph meshes are skipped";
    EXPECT_EQ(read[0x547d].vertices, a.vertices);
    EXPECT_EQ(read[0x547d].segments, a.segments);
    EXPECT_EQ(read[0x21].segments, b.segments);

    // Each text has one fault, paired with a fragment of the message it must cause. With two
    // vertices only indices 0 and 1 exist, so "s 0 2" is out of range, and three numbers cannot
    // form pairs.
    const struct {
        const char* text;
        const char* error;
    } broken[] = {
        {"mesh KST32B.TXT_0041\nv 0 0 1 1\ns 0 2\nend\n", "index out of range"},
        {"mesh KST32B.TXT_0041\nv 0 0 1\nend\n", "odd number"},
        {"mesh KST32B.TXT_0041\nv 0 0 1 1\n", "no end"},
        {"v 0 0 1 1\n", "outside a mesh"},
        {"mesh KST32B.TXT_0041\nq 1 2\nend\n", "unknown line"},
    };
    for (auto& c : broken) {
        std::ofstream(path) << c.text;
        std::map<char16_t, GlyphMesh> out;
        std::string err;
        EXPECT_FALSE(readMeshText(path, out, err)) << c.text;
        EXPECT_NE(err.find(c.error), std::string::npos) << err;
    }
}

TEST(Repertoire, CoversJisX0208AndTheRequiredRanges)
{
    std::set<char16_t> jis;
    std::string error;
    ASSERT_TRUE(jisX0208Characters(jis, error)) << error;
    EXPECT_EQ(jis.size(), 6879u);
    size_t kanji = 0;  // levels 1 and 2 fill rows 16 to 84
    for (int row = 16; row <= 84; ++row) {
        std::vector<char16_t> chars;
        ASSERT_TRUE(jisRowCharacters(row, chars, error)) << error;
        kanji += chars.size();
    }
    EXPECT_EQ(kanji, 6355u);

    std::set<char16_t> all;
    // 0x3000 is requested as an extra character, yet must be missing below: blanks are left out
    // even when asked for.
    ASSERT_TRUE(buildRepertoire({0x2605, 0x3000}, all, error)) << error;
    // Includes both Unicode forms in use for the same JIS character, such as 0x301c and 0xff5e for
    // the wave dash, or 0x2016 and 0x2225 for the double bar.
    for (char16_t u : {0x21, 0x7e, 0xa1, 0xb1, 0xd7, 0xff, 0x3042, 0x547d, 0x6575, 0xff01, 0xff5e, 0x301c,
                       0xffe5, 0x2225, 0x2016, 0x2605, 0x2500})
        EXPECT_TRUE(all.count(static_cast<char16_t>(u))) << std::hex << u;
    for (char16_t u : {0x20, 0xa0, 0x3000, 0x7f, 0x0a})
        EXPECT_FALSE(all.count(static_cast<char16_t>(u))) << std::hex << u;

    std::vector<char16_t> row4;
    ASSERT_TRUE(jisRowCharacters(4, row4, error));
    // Row 4 is the hiragana row. The size is asserted first because front and back need a vector
    // that is not empty.
    ASSERT_EQ(row4.size(), 83u);
    EXPECT_EQ(row4.front(), 0x3041);
    EXPECT_EQ(row4.back(), 0x3093);
}

TEST(Utf, DecodesToUtf16)
{
    // Covers sequences of one, three and four bytes; the last is U+1F600, which needs a surrogate
    // pair.
    EXPECT_EQ(utf8ToUtf16("a\xe5\x91\xbd\xf0\x9f\x98\x80"), (std::u16string{0x61, 0x547d, 0xd83d, 0xde00}));
    // The literal is split because a hex escape would otherwise take the following b as another
    // digit. 0xff can start no sequence, and 0xe5 0x91 lacks its third byte.
    EXPECT_EQ(utf8ToUtf16("\xff"
                          "b\xe5\x91"),
              std::u16string{0x62})
        << "broken bytes are skipped";
}

}  // namespace
