// The HUD's text work per frame: drawText of a score line, a life line and the
// frame rate, with the game's jitter, from the embedded archive.
#include <benchmark/benchmark.h>

#include "archive.h"
#include "dib_section.h"
#include "renderer.h"
#include "text.h"

namespace {

void BM_DrawHudText(benchmark::State& state)
{
    DIBSection dib;
    dib.create(nullptr);
    Renderer renderer(nullptr, &dib);
    renderer.setViewport(viewportMatrix(dib.m_width, dib.m_height));
    renderer.m_shake = 1.0f;
    Archive archive(kolo_archive_image, kolo_archive_image_size);
    g_pRenderer = &renderer;
    g_pArchive = &archive;
    std::int64_t units = 0;
    for (auto _ : state) {
        dib.clear();
        drawText(u"score:1234567890", 0x00ffffff, 10, 19);
        drawText(u"life:命命命", 0x00ffffff, 0, 19);
        drawText(u"FPS:60.00", 0x00ffffff, 0, 18);
        benchmark::DoNotOptimize(dib.m_pixels);
        units += 16 + 8 + 9;
    }
    state.counters["units/s"] = benchmark::Counter(static_cast<double>(units), benchmark::Counter::kIsRate);
    g_pRenderer = nullptr;
    g_pArchive = nullptr;
    dib.destroy();
}
BENCHMARK(BM_DrawHudText);

// Key formatting and lookup alone, over printable ASCII.
void BM_GlyphLookup(benchmark::State& state)
{
    const Archive archive(kolo_archive_image, kolo_archive_image_size);
    char16_t unit = 0x20;
    for (auto _ : state) {
        char key[GLYPH_KEY_LENGTH + 1];
        glyphKey(unit, key);
        benchmark::DoNotOptimize(archive.find(key, GLYPH_KEY_LENGTH, nullptr));
        unit = unit == 0x7e ? 0x20 : unit + 1;
    }
}
BENCHMARK(BM_GlyphLookup);

}  // namespace
