// The window's icon: the Windows build's kolo.ico, whose bytes the build
// embeds (kolo_icon.inc). Its 32-bit image is a bitmap stored bottom-up in
// B, G, R, A order, which is SDL's ARGB8888 row by row.
//   Implements: the window's icon (window_manager.h).
//   Cannot: read any image but a 32-bit one.
//   Depends on: SDL2, kolo_icon.inc.
#include <SDL.h>
#include <glog/logging.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "little_endian.h"
#include "sdl_error.h"
#include "window_manager.h"

namespace {

const unsigned char ICON[] = {
#include "kolo_icon.inc"
};

// The largest 32-bit bitmap image of an icon file, top row first; empty when
// the file holds none.
std::vector<std::uint32_t> iconImage(const unsigned char* file, std::size_t size, int& side)
{
    constexpr std::size_t DIRECTORY = 6;
    constexpr std::size_t ENTRY = 16;
    constexpr std::size_t BITMAP_HEADER = 40;
    std::vector<std::uint32_t> best;
    side = 0;
    if (size < DIRECTORY || le::get16(file) != 0 || le::get16(file + 2) != 1) {
        return best;
    }
    const std::uint32_t count = le::get16(file + 4);
    for (std::uint32_t i = 0; i < count && DIRECTORY + (i + 1) * ENTRY <= size; ++i) {
        const unsigned char* entry = file + DIRECTORY + i * ENTRY;
        const std::uint32_t offset = le::get32(entry + 12);
        if (offset > size || size - offset < BITMAP_HEADER) continue;
        const unsigned char* header = file + offset;
        // Width, height of image and mask together, 32 bits a pixel, no compression.
        const std::uint32_t width = le::get32(header + 4);
        if (le::get32(header) != BITMAP_HEADER || width == 0 || width > 256 ||
            le::get32(header + 8) != 2 * width || le::get16(header + 14) != 32 ||
            le::get32(header + 16) != 0) {
            continue;
        }
        const std::size_t row = width * 4;
        if (static_cast<int>(width) <= side || size - offset - BITMAP_HEADER < row * width) continue;
        best.resize(static_cast<std::size_t>(width) * width);
        const unsigned char* bottom = header + BITMAP_HEADER;
        for (std::uint32_t y = 0; y < width; ++y) {
            for (std::uint32_t x = 0; x < width; ++x) {
                best[y * width + x] = le::get32(bottom + (width - 1 - y) * row + x * 4);
            }
        }
        side = static_cast<int>(width);
    }
    return best;
}

}  // namespace

void setWindowIcon(SDL_Window* window)
{
    int side = 0;
    std::vector<std::uint32_t> pixels = iconImage(ICON, sizeof ICON, side);
    if (pixels.empty()) {
        LOG(ERROR) << "アイコンに32ビットの画像がありません";
        return;
    }
    SDL_Surface* icon =
        SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), side, side, 32, side * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!icon) {
        logSdlError("SDL_CreateRGBSurfaceWithFormatFrom");
        return;
    }
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}
