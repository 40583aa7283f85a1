#include "text.h"

#include <glog/logging.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "archive.h"
#include "renderer.h"

void glyphKey(char16_t unit, char (&key)[GLYPH_KEY_LENGTH + 1])
{
    // "KST32B.TXT_%04x" by hand: one key per character drawn, every frame.
    static constexpr char PREFIX[] = "KST32B.TXT_";
    static constexpr char DIGITS[] = "0123456789abcdef";
    static_assert(sizeof PREFIX - 1 + 4 == GLYPH_KEY_LENGTH, "four hex digits follow the prefix");
    std::memcpy(key, PREFIX, sizeof PREFIX - 1);
    for (unsigned i = 0; i < 4; ++i) {
        key[sizeof PREFIX - 1 + i] = DIGITS[(static_cast<unsigned>(unit) >> (12 - 4 * i)) & 0xfu];
    }
    key[GLYPH_KEY_LENGTH] = 0;
}

namespace {

// True the first time it is asked after another archive was opened: what was
// looked up in the one before must be looked up again. (Serials start at 1.)
bool archiveChanged(std::uint64_t& seen)
{
    if (g_pArchive->serial() == seen) return false;
    seen = g_pArchive->serial();
    return true;
}

// The glyph of each code unit, remembered once looked up: every frame draws
// the same few characters again, and a look-up in the archive hashes the key
// and reads the archive's tables, far apart in memory. Forgotten when another
// archive is opened. (Only the entries of units drawn are ever touched.)
const void* glyphMesh(char16_t unit)
{
    static const void* glyphs[0x10000];  // null: not looked up yet
    static const char noGlyph = 0;       // the archive has none
    static std::uint64_t archiveSerial = 0;
    if (archiveChanged(archiveSerial)) std::fill(std::begin(glyphs), std::end(glyphs), nullptr);
    const void*& glyph = glyphs[unit];
    if (!glyph) {
        char key[GLYPH_KEY_LENGTH + 1];
        glyphKey(unit, key);
        const void* found = g_pArchive->find(key, GLYPH_KEY_LENGTH, nullptr);
        glyph = found ? found : &noGlyph;
    }
    return glyph == &noGlyph ? nullptr : glyph;
}

}  // namespace

void drawField()
{
    // A quarter turn about x and a scale of 7.5: grid point (x, y) -> (7.5x, 0, 7.5y).
    g_pRenderer->setWorld(Matrix4(7.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 7.5f, 0.0f, 0.0f, -7.5f, 0.0f, 0.0f,
                                  0.0f, 0.0f, 0.0f, 1.0f));
    g_pRenderer->combine();
    // Looked up once per archive opened, as the glyphs are: a look-up every
    // frame would hash the key and read tables far apart in memory.
    static const void* mesh = nullptr;
    static std::uint64_t archiveSerial = 0;
    if (archiveChanged(archiveSerial)) mesh = g_pArchive->find("field.obj", 9, nullptr);
    CHECK(mesh != nullptr) << "field.obj is part of the built-in archive";
    drawMesh(g_pRenderer->m_dib, g_pRenderer->m_combined, g_pRenderer->m_viewport,
             static_cast<const MeshRecord*>(mesh), 0xff606060, g_pRenderer->m_shake);
}

void drawText(const char16_t* text, std::uint32_t colour, float x, float y)
{
    constexpr float kScale = 0.003f;  // 32 design units -> about 0.1 device units
    for (; *text != 0; ++text) {
        const char16_t unit = *text;
        const void* glyph = glyphMesh(unit);
        if (glyph != nullptr) {
            // Double arithmetic with 0.95 as its float value, so cell 0 lands on -0.95f exactly.
            const float tx = static_cast<float>(static_cast<double>(x) * 0.1 - static_cast<double>(0.95f));
            const float ty = static_cast<float>(static_cast<double>(y) * 0.1 - 1.05);
            g_pRenderer->setCombined(Matrix4(kScale, 0.0f, 0.0f, 0.0f, 0.0f, kScale, 0.0f, 0.0f, 0.0f, 0.0f,
                                             kScale, 0.0f, tx, ty, 0.0f, 1.0f));
            drawMesh(g_pRenderer->m_dib, g_pRenderer->m_combined, g_pRenderer->m_viewport,
                     static_cast<const MeshRecord*>(glyph), colour, g_pRenderer->m_shake);
        }
        x += unit > 0xff ? 1.0f : 0.5f;
    }
}
