#include "text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "archive.h"
#include "dib_section.h"
#include "glyph_sheet_texts.h"
#include "image.h"
#include "mesh_text.h"
#include "renderer.h"

namespace {

using Pixel = std::pair<int, int>;  // (x, y)

std::set<Pixel> litPixels(const DIBSection& dib, std::uint32_t colour)
{
    std::set<Pixel> lit;
    for (std::uint32_t y = 0; y < dib.m_height; ++y)
        for (std::uint32_t x = 0; x < dib.m_width; ++x) {
            const std::uint32_t p = dib.m_pixels[x + y * dib.m_width];
            if (p != 0) {
                EXPECT_EQ(p, colour) << x << "," << y;
                lit.emplace(x, y);
            }
        }
    return lit;
}

// Framebuffer, renderer at amplitude 0 with the game's viewport; the archive
// is chosen per fixture.
class Drawing : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GE(dib.create(nullptr), 0);
        dib.clear();
        renderer.setViewport(viewportMatrix(dib.m_width, dib.m_height));
        savedRenderer = g_pRenderer;
        savedArchive = g_pArchive;
        g_pRenderer = &renderer;
    }
    void TearDown() override
    {
        g_pRenderer = savedRenderer;
        g_pArchive = savedArchive;
        dib.destroy();
    }

    DIBSection dib;
    Renderer renderer{nullptr, &dib};
    Renderer* savedRenderer = nullptr;
    Archive* savedArchive = nullptr;
};

// Every glyph of this archive is one dot at design point (10, 20), which lands
// at pixel (12.8 + 25.6x + 7.68, 393.6 - 19.2y - 11.52): well inside a pixel,
// so truncation cannot hide a wrong placement.
class TextPlacement : public Drawing {
protected:
    void SetUp() override
    {
        Drawing::SetUp();
        std::string text;
        for (const char* code : {"0041", "0042", "00b1", "547d"})
            text += std::string("mesh KST32B.TXT_") + code + "\nv 10 20\ns 0 0\nend\n";
        std::istringstream in(text);
        image = pack::buildImage(pack::parseMeshText(in, "dots"));
        archive = std::make_unique<Archive>(image.data(), image.size());
        g_pArchive = archive.get();
    }

    static Matrix4 placement(float tx, float ty)
    {
        return Matrix4(0.003f, 0, 0, 0, 0, 0.003f, 0, 0, 0, 0, 0.003f, 0, tx, ty, 0, 1);
    }

    std::vector<std::uint8_t> image;
    std::unique_ptr<Archive> archive;
};

TEST_F(TextPlacement, PlacesEachGlyphOnItsCell)
{
    struct Case {
        const char16_t* text;
        float x, y;
        std::set<Pixel> pixels;
    };
    const Case cases[] = {
        {u"A", 0, 10, {{20, 190}}},
        {u"AB", 0, 10, {{20, 190}, {33, 190}}},       // half-width advance: 12.8 pixels
        {u"命A", 0, 10, {{20, 190}, {46, 190}}},      // full-width advance: 25.6 pixels
        {u" A", 0, 0, {{33, 382}}},                   // the space has no glyph but advances
        {u"CA", 0, 0, {{33, 382}}},                   // as does any unit without a glyph
        {u"\u00b1A", 0, 10, {{20, 190}, {33, 190}}},  // U+00B1 is full-size yet advances half a cell
        {u"\u4e00A", 0, 10, {{46, 190}}},             // absent above 0xff: a full cell
        {u"\u00ffA", 0, 10, {{33, 190}}},             // 0xff is the last half-width unit
        {u"\u0100A", 0, 10, {{46, 190}}},
        {u"A", 18.5f, 19, {{494, 17}}},  // the top right cell
        {u"A\u0241A", 0, 10, {{20, 190}, {58, 190}}},  // units whose low bits agree keep their own glyphs
        {u"", 0, 10, {}},
    };
    for (const Case& c : cases) {
        dib.clear();
        drawText(c.text, 0xff10e020, c.x, c.y);
        EXPECT_EQ(litPixels(dib, 0xff10e020), c.pixels)
            << "text of " << std::char_traits<char16_t>::length(c.text) << " units at (" << c.x << ", " << c.y
            << ")";
    }
}

TEST_F(TextPlacement, DrawsTheGlyphsOfTheArchiveOpenNow)
{
    drawText(u"A", 0xffffffff, 0, 10);
    // Another archive, whose A is a dot 32 design units further right.
    std::istringstream in("mesh KST32B.TXT_0041\nv 42 20\ns 0 0\nend\n");
    const std::vector<std::uint8_t> other = pack::buildImage(pack::parseMeshText(in, "moved"));
    Archive moved(other.data(), other.size());
    g_pArchive = &moved;
    dib.clear();
    drawText(u"AB", 0xffffffff, 0, 10);
    EXPECT_EQ(litPixels(dib, 0xffffffff), (std::set<Pixel>{{45, 190}}));
    g_pArchive = archive.get();
}

TEST_F(TextPlacement, LeavesTheLastPlacementCombined)
{
    struct Case {
        const char16_t* text;
        float x, y;
        Matrix4 combined;
    };
    const Matrix4 untouched(2);
    const Case cases[] = {
        {u"A", 0, 10, placement(-0.95f, -0.05f)},
        {u"AB", 0, 10, placement(-0.9f, -0.05f)},
        {u" A", 0, 0, placement(-0.9f, -1.05f)},
        {u"A ", 0, 0, placement(-0.95f, -1.05f)},  // a trailing blank changes nothing
        {u"", 0, 10, untouched},
        {u"  ", 0, 10, untouched},
    };
    for (const Case& c : cases) {
        renderer.setCombined(untouched);
        drawText(c.text, 0xffffffff, c.x, c.y);
        EXPECT_EQ(renderer.m_combined, c.combined) << "text of " << std::char_traits<char16_t>::length(c.text)
                                                   << " units at (" << c.x << ", " << c.y << ")";
    }
    // The offsets are computed in double with 0.95 taken as a float and 1.05 as a
    // double; these cells come out one float step apart under any other choice
    // (0.95 as a double, or float arithmetic throughout).
    const struct {
        float x, y, tx, ty;
    } precise[] = {
        {1.0f, 0.5f, -0.84999996423721313f, -1.0f},
        {1.5f, 1.0f, -0.80000001192092896f, -0.94999998807907104f},
    };
    for (const auto& c : precise) {
        drawText(u"A", 0xffffffff, c.x, c.y);
        EXPECT_EQ(renderer.m_combined, placement(c.tx, c.ty)) << "at (" << c.x << ", " << c.y << ")";
    }
}

TEST(GlyphKey, FourLowercaseHexDigits)
{
    const std::pair<char16_t, const char*> cases[] = {{u'A', "KST32B.TXT_0041"},
                                                      {u'命', "KST32B.TXT_547d"},
                                                      {0xffe5, "KST32B.TXT_ffe5"},
                                                      {0, "KST32B.TXT_0000"}};
    for (const auto& c : cases) {
        char key[GLYPH_KEY_LENGTH + 1];
        glyphKey(c.first, key);
        EXPECT_STREQ(key, c.second);
    }
}

class FieldDrawing : public Drawing {
protected:
    void SetUp() override
    {
        Drawing::SetUp();
        archive = std::make_unique<Archive>(kolo_archive_image, kolo_archive_image_size);
        g_pArchive = archive.get();
    }
    std::unique_ptr<Archive> archive;
};

TEST_F(FieldDrawing, DrawsTheGridWhereTheProjectionPutsIt)
{
    renderer.m_view = lookAt(Vec3{0, 500, -600}, Vec3{0, 0, 0});
    renderer.setProjection(perspective(512.0f / 384.0f));
    drawField();
    EXPECT_EQ(renderer.m_world, Matrix4(7.5f, 0, 0, 0, 0, 0, 7.5f, 0, 0, -7.5f, 0, 0, 0, 0, 0, 1));
    const Matrix4 combined = renderer.m_world * renderer.m_view * renderer.m_projection;
    EXPECT_EQ(renderer.m_combined, combined);

    // The expected picture: the 144 lattice lines drawn straight with drawLine.
    DIBSection expected;
    ASSERT_GE(expected.create(nullptr), 0);
    expected.clear();
    const auto pixel = [&](int k) {
        const Vec3 s =
            project(Vec3{-40.0f + 10 * (k / 9), -40.0f + 10 * (k % 9), 0}, combined, renderer.m_viewport);
        return std::make_pair(static_cast<std::int32_t>(s.x), static_cast<std::int32_t>(s.y));
    };
    const auto line = [&](int a, int b) {
        drawLine(&expected, pixel(a).first, pixel(a).second, pixel(b).first, pixel(b).second, 0xff606060);
    };
    for (int i = 0; i < 9; ++i)
        for (int j = 0; j < 8; ++j)
            line(9 * i + j, 9 * i + j + 1);
    for (int j = 0; j < 9; ++j)
        for (int i = 0; i < 8; ++i)
            line(9 * i + j, 9 * (i + 1) + j);
    const std::set<Pixel> want = litPixels(expected, 0xff606060);
    EXPECT_GT(want.size(), 1000u);
    EXPECT_EQ(litPixels(dib, 0xff606060), want);
    expected.destroy();
}

TEST_F(FieldDrawing, DrawsTheFieldOfTheArchiveOpenNow)
{
    renderer.m_view = lookAt(Vec3{0, 500, -600}, Vec3{0, 0, 0});
    renderer.setProjection(perspective(512.0f / 384.0f));
    drawField();
    EXPECT_GT(litPixels(dib, 0xff606060).size(), 1000u);
    // Another archive, whose field is one segment of no length: one pixel.
    std::istringstream in("mesh field.obj\nv 0 0\ns 0 0\nend\n");
    const std::vector<std::uint8_t> other = pack::buildImage(pack::parseMeshText(in, "dot"));
    Archive dot(other.data(), other.size());
    g_pArchive = &dot;
    dib.clear();
    drawField();
    EXPECT_EQ(litPixels(dib, 0xff606060).size(), 1u);
    g_pArchive = archive.get();
}

TEST(GlyphCoverage, EveryCharacterOfTheGameHasAGlyph)
{
    const Archive archive(kolo_archive_image, kolo_archive_image_size);
    if (archive.find("KST32B.TXT_0041", GLYPH_KEY_LENGTH, nullptr) == nullptr)
        GTEST_SKIP() << "the archive has no font yet";
    for (const GameText& t : gameTexts()) {
        for (char16_t u : t.text) {
            if (u == u' ') continue;
            char key[GLYPH_KEY_LENGTH + 1];
            glyphKey(u, key);
            EXPECT_NE(archive.find(key, GLYPH_KEY_LENGTH, nullptr), nullptr) << key << " in " << t.where;
        }
    }
}

}  // namespace
