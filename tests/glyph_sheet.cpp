// glyph_sheet [DIR]: renders every on-screen text of the game and pages of
// sample characters from the embedded archive, at amplitude 0, into
// 512 x 384 PNG files, so the stroke font can be judged by eye.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "archive.h"
#include "dib_section.h"
#include "glyph_sheet_texts.h"
#include "png_file.h"
#include "renderer.h"
#include "text.h"

namespace {

// Only the presence of the archive entry counts here. g_pArchive must be set before the first
// call.
bool hasGlyph(char16_t u)
{
    char key[GLYPH_KEY_LENGTH + 1];
    glyphKey(u, key);
    return g_pArchive->find(key, GLYPH_KEY_LENGTH, nullptr) != nullptr;
}

// Lines of the code units first .. last that have glyphs, perRow to a line.
void drawRange(char16_t first, char16_t last, int perRow, float& y)
{
    std::u16string line;
    // u is wider than last so that the count can step past 0xffff, where a char16_t would wrap to
    // 0 and loop on. Starting from y = 19, rows 19 down to 1 give at most 19 lines.
    for (char32_t u = first; u <= last && y >= 1; ++u) {
        if (!hasGlyph(static_cast<char16_t>(u))) continue;
        line += static_cast<char16_t>(u);
        if (static_cast<int>(line.size()) == perRow) {
            // y is the caller's, so each line drawn also moves the start of the next range down a
            // row.
            drawText(line.c_str(), 0xffffffff, 0, y--);
            line.clear();
        }
    }
    // A part-filled row still takes a whole one: 94 characters at 38 to a row go out as 38, 38 and
    // 18.
    if (!line.empty() && y >= 1) drawText(line.c_str(), 0xffffffff, 0, y--);
}

void drawFloor()
{
    g_pRenderer->m_view = lookAt(Vec3{0, 400, -520}, Vec3{0, 0, 40});
    g_pRenderer->setProjection(perspective(512.0f / 384.0f));
    drawField();
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string dir = argc > 1 ? argv[1] : GLYPH_SHEET_DIR;
    std::filesystem::create_directories(dir);
    DIBSection dib;
    if (dib.create(nullptr) < 0) return 1;
    Renderer renderer(nullptr, &dib);
    renderer.setViewport(viewportMatrix(dib.m_width, dib.m_height));
    g_pRenderer = &renderer;
    Archive archive(kolo_archive_image, kolo_archive_image_size);
    g_pArchive = &archive;

    int missing = 0;
    std::vector<std::string> written;
    // The first failed write ends the program with 1, so the paths are printed only when every
    // page was written.
    const auto save = [&](const std::string& name) {
        const std::string path = dir + "/" + name + ".png";
        std::string error;
        if (!writePng(path, pictureOf(dib.m_pixels, dib.m_width, dib.m_height), error)) {
            std::fprintf(stderr, "glyph_sheet: cannot write %s: %s\n", path.c_str(), error.c_str());
            std::exit(1);
        }
        written.push_back(path);
    };

    const std::vector<GameText> texts = gameTexts();
    int pageIndex = 0;
    for (const char* page : GAME_TEXT_PAGES) {
        dib.clear();
        // Only the title and game pages, 0 and 1, get the field, drawn ahead of their texts.
        if (pageIndex <= 1) drawFloor();
        for (const GameText& t : texts) {
            if (t.page != pageIndex) continue;
            drawText(t.text.c_str(), t.colour, t.x, t.y);
            for (char16_t u : t.text) {
                // Spaces need no glyph. Each occurrence counts, so one absent character used in
                // three texts adds at least 3.
                if (u != u' ' && !hasGlyph(u)) {
                    std::fprintf(stderr, "glyph_sheet: no glyph for U+%04X in %s\n",
                                 static_cast<unsigned>(u), t.where.c_str());
                    ++missing;
                }
            }
        }
        save(std::to_string(pageIndex + 1) + "-" + page);
        ++pageIndex;
    }

    dib.clear();
    float y = 19;
    drawRange(0x21, 0x7e, 38, y);  // 19 cells: the 20th ends at the edge
    drawRange(0xa1, 0xff, 38, y);
    drawRange(0x3041, 0x3096, 20, y);
    drawRange(0x30a1, 0x30fa, 20, y);
    // With no glyph absent, the ranges above take 3 + 3 + 5 + 5 = 16 rows, and the three left hold
    // 60 of these 94.
    drawRange(0xff01, 0xff5e, 20, y);
    // The loop over the six text pages leaves pageIndex at 6, so this picture is number 7 and the
    // kanji 8.
    save(std::to_string(++pageIndex) + "-ascii-kana");

    dib.clear();
    y = 19;
    drawRange(0x4e00, 0x9fff, 20, y);  // the first 19 rows of kanji
    save(std::to_string(++pageIndex) + "-kanji");

    for (const std::string& path : written)
        std::printf("%s\n", path.c_str());
    dib.destroy();
    return missing == 0 ? 0 : 2;
}
