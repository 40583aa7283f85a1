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
#include "renderer.h"
#include "text.h"

namespace {

std::uint32_t crc32(const std::uint8_t* p, std::size_t n, std::uint32_t crc = 0)
{
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

void putBE(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 3; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void chunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& data)
{
    putBE(png, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    putBE(png, crc32(&png[start], png.size() - start));
}

// RGB PNG with stored (uncompressed) deflate blocks: no zlib needed.
bool writePng(const std::string& path, const DIBSection& dib)
{
    std::vector<std::uint8_t> raw;
    for (std::uint32_t y = 0; y < dib.m_height; ++y) {
        raw.push_back(0);  // filter: none
        for (std::uint32_t x = 0; x < dib.m_width; ++x) {
            const std::uint32_t c = dib.m_pixels[x + y * dib.m_width];
            for (int shift : {16, 8, 0})
                raw.push_back(static_cast<std::uint8_t>(c >> shift));
        }
    }
    std::vector<std::uint8_t> z = {0x78, 0x01};
    for (std::size_t at = 0; at < raw.size();) {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        z.push_back(at + n == raw.size() ? 1 : 0);
        for (std::uint32_t v : {static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(~n & 0xffff)}) {
            z.push_back(static_cast<std::uint8_t>(v));
            z.push_back(static_cast<std::uint8_t>(v >> 8));
        }
        z.insert(z.end(), raw.begin() + at, raw.begin() + at + n);
        at += n;
    }
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    putBE(z, (b << 16) | a);

    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<std::uint8_t> header;
    putBE(header, dib.m_width);
    putBE(header, dib.m_height);
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", {});
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    return std::fclose(f) == 0 && ok;
}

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
    for (char32_t u = first; u <= last && y >= 1; ++u) {
        if (!hasGlyph(static_cast<char16_t>(u))) continue;
        line += static_cast<char16_t>(u);
        if (static_cast<int>(line.size()) == perRow) {
            drawText(line.c_str(), 0xffffffff, 0, y--);
            line.clear();
        }
    }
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
    const auto save = [&](const std::string& name) {
        const std::string path = dir + "/" + name + ".png";
        if (!writePng(path, dib)) {
            std::fprintf(stderr, "glyph_sheet: cannot write %s\n", path.c_str());
            std::exit(1);
        }
        written.push_back(path);
    };

    int pageIndex = 0;
    for (const char* page : GAME_TEXT_PAGES) {
        dib.clear();
        if (pageIndex <= 1) drawFloor();
        for (const GameText& t : GAME_TEXTS) {
            if (t.page != pageIndex) continue;
            drawText(t.text, t.colour, t.x, t.y);
            for (const char16_t* u = t.text; *u; ++u) {
                if (*u != u' ' && !hasGlyph(*u)) {
                    std::fprintf(stderr, "glyph_sheet: no glyph for U+%04X in %s\n",
                                 static_cast<unsigned>(*u), t.where);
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
    drawRange(0xff01, 0xff5e, 20, y);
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
