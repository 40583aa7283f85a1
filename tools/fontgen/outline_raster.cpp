/*
 * Renders single characters of a font through FreeType into cropped black-and-white bitmaps. A
 * successful open sets up the library, the face and the pixel size that the other calls depend on.
 * Each render draws the outline in grey on a canvas larger than the em, cuts it at half coverage,
 * and copies the ink's box out together with the origin's position relative to that box.
 */
#include "outline_raster.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cstring>

OutlineRaster::~OutlineRaster()
{
    // The face goes first, because closing the library also discards the faces it still owns. The
    // checks cover an object that was never opened.
    if (m_face) FT_Done_Face(m_face);
    if (m_library) FT_Done_FreeType(m_library);
}

bool OutlineRaster::open(const std::string& path, int faceIndex, int ppem, std::string& error)
{
    if (FT_Init_FreeType(&m_library) != 0) {
        error = "FreeType initialisation failed";
        return false;
    }
    if (FT_New_Face(m_library, path.c_str(), faceIndex, &m_face) != 0) {
        error = "cannot open font " + path;
        return false;
    }
    // Width 0 means the same as the height, so the em is ppem pixels both ways.
    if (FT_Set_Pixel_Sizes(m_face, 0, static_cast<FT_UInt>(ppem)) != 0) {
        error = "cannot set the pixel size";
        return false;
    }
    m_ppem = ppem;
    return true;
}

std::string OutlineRaster::familyName() const
{
    return m_face && m_face->family_name ? m_face->family_name : "";
}
std::string OutlineRaster::styleName() const
{
    return m_face && m_face->style_name ? m_face->style_name : "";
}

bool OutlineRaster::hasGlyph(char32_t cp) const
{
    return FT_Get_Char_Index(m_face, cp) != 0;
}

bool OutlineRaster::render(char32_t cp, RenderedGlyph& out)
{
    FT_UInt index = FT_Get_Char_Index(m_face, cp);
    // Index 0 is the font's missing-glyph shape, so an uncovered character fails instead of
    // yielding that shape.
    if (index == 0) return false;
    if (FT_Load_Glyph(m_face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return false;
    FT_GlyphSlot slot = m_face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;

    // The canvas spans one em plus half an em of margin on every side, with
    // the em square's bottom at the font's descent below the baseline.
    const int pad = m_ppem / 2;
    // With ppem 64 the margin is 32 and the canvas 128 pixels square; at a descent of 0.12 the
    // baseline lies at 128 - 32 - 7.68 = 88.32.
    const int size = m_ppem + 2 * pad;
    // The advance comes in 1/64 pixel; dividing by ppem as well makes it a fraction of the em.
    out.advance = slot->advance.x / 64.0 / m_ppem;
    out.originX = pad;
    out.originY = size - pad - m_descent * m_ppem;  // baseline row, measured from the top
    out.empty = slot->outline.n_contours == 0;
    // A blank glyph such as a space succeeds with its advance and origin set, but out.ink is left
    // untouched.
    if (out.empty) return true;

    std::vector<uint8_t> gray(static_cast<size_t>(size) * size, 0);
    FT_Bitmap target;
    std::memset(&target, 0, sizeof target);
    target.rows = static_cast<unsigned>(size);
    target.width = static_cast<unsigned>(size);
    target.pitch = size;
    target.buffer = gray.data();
    target.num_grays = 256;
    target.pixel_mode = FT_PIXEL_MODE_GRAY;
    // FreeType's bitmap row 0 is the top, at outline y = size; move the pen
    // origin to (originX, size - originY) in outline coordinates.
    FT_Outline_Translate(&slot->outline, static_cast<FT_Pos>(out.originX * 64),
                         static_cast<FT_Pos>((size - out.originY) * 64));
    if (FT_Outline_Get_Bitmap(m_library, &slot->outline, &target) != 0) return false;
    // Keep only the ink's box plus a blank border: later passes scan it often.
    int minX = size, minY = size, maxX = -1, maxY = -1;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (gray[static_cast<size_t>(y) * size + x] >= 128) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    // An outline too thin for any pixel to reach 128 ends here with a zero-sized image, although
    // out.empty is false.
    if (maxX < 0) {
        out.ink.width = out.ink.height = 0;
        out.ink.pixels.clear();
        return true;
    }
    const int border = 2;
    minX -= border;
    minY -= border;
    // Ink in columns 40 to 49 gives minX 38 and width 49 - 38 + 1 + 2 = 14, the 10 inked columns
    // plus 2 on each side.
    out.ink.width = maxX - minX + 1 + border;
    out.ink.height = maxY - minY + 1 + border;
    out.ink.pixels.assign(static_cast<size_t>(out.ink.width) * out.ink.height, 0);
    for (int y = 0; y < out.ink.height; ++y)
        for (int x = 0; x < out.ink.width; ++x) {
            int sx = x + minX, sy = y + minY;
            // The border may reach past the canvas when ink lies at its edge; those pixels stay
            // blank.
            if (sx >= 0 && sy >= 0 && sx < size && sy < size &&
                gray[static_cast<size_t>(sy) * size + sx] >= 128)
                out.ink.set(x, y, 1);
        }
    // The origin moves into the cropped image's coordinates and may turn negative: 32 with minX 38
    // becomes -6.
    out.originX -= minX;
    out.originY -= minY;
    return true;
}
