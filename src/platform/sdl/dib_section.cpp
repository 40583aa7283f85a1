// The framebuffer on SDL2: 0xAARRGGBB (the top byte is not shown), in memory
// shared with the X server where it offers that (g_pSharedFrame, put on the
// window as it is at the picture's own size), else in plain memory. Presented
// stretched through the window's own surface, from an SDL surface over those
// pixels; or, when the window has a renderer (SDL_RENDER_DRIVER asked for
// one), through a streaming texture of it (native_frame.h). Without shared
// memory, while the picture is shown at its own size, window.cpp points
// m_pixels into the window surface, so the game draws straight into what X is
// handed; the memory here stays the frame's home for every other size.
//   Implements: DIBSection's create and destroy (dib_section.h).
//   Cannot: share memory with a server that refuses it: then plain memory.
//   Depends on: SDL2, shared_frame.h (X shared memory).
#include "dib_section.h"

#include <SDL.h>
#include <glog/logging.h>

#include "native_frame.h"
#include "shared_frame.h"
#include "sdl_error.h"
#include "window.h"
#include "window_manager.h"

namespace {

constexpr int WIDTH = 512;
constexpr int HEIGHT = 384;

// The frame's memory: the shared frame's while there is one.
void releasePixels(std::uint32_t* pixels)
{
    if (g_pSharedFrame) {
        delete g_pSharedFrame;
        g_pSharedFrame = nullptr;
    } else {
        delete[] pixels;
    }
}

}  // namespace

Result DIBSection::create(const Window* shownIn)
{
    if (m_native != nullptr) return RES_E_ALREADY_CREATED;

    auto* window = static_cast<SDL_Window*>(shownIn ? shownIn->m_native : nullptr);
    const int pitch = WIDTH * static_cast<int>(sizeof(std::uint32_t));
    auto* renderer = static_cast<SDL_Renderer*>(SDL_GetWindowData(window, RENDERER_DATA));
    std::uint32_t* pixels = nullptr;
    if (!renderer) {
        auto* shared = new SharedFrame();
        if (shared->create(window, WIDTH, HEIGHT)) {
            g_pSharedFrame = shared;
            pixels = shared->pixels();
            LOG(INFO) << "SDL: frame in shared memory";
        } else {
            delete shared;
        }
    }
    if (!pixels) {
        pixels = new std::uint32_t[WIDTH * HEIGHT];
    }
    if (renderer) {
        SDL_Texture* texture =
            SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, WIDTH, HEIGHT);
        if (!texture) {
            logSdlError("SDL_CreateTexture");
            delete[] pixels;
            return RES_E_FAIL;
        }
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
        m_native = new NativeFrame;
        m_native->texture = texture;
    } else {
        // X's 24-bit visual is this layout with the top byte unused: the same
        // format on both sides makes the stretch a plain nearest-pixel copy.
        SDL_Surface* frame =
            SDL_CreateRGBSurfaceWithFormatFrom(pixels, WIDTH, HEIGHT, 32, pitch, SDL_PIXELFORMAT_RGB888);
        if (!frame) {
            logSdlError("SDL_CreateRGBSurfaceWithFormatFrom");
            releasePixels(pixels);
            return RES_E_FAIL;
        }
        m_native = new NativeFrame;
        m_native->surface = frame;
    }
    setMemory(pixels, WIDTH, HEIGHT);
    m_native->renderer = renderer;
    return RES_OK;
}

Result DIBSection::destroy()
{
    if (m_native == nullptr) return RES_E_NOT_CREATED;

    if (m_native->texture) {
        SDL_DestroyTexture(m_native->texture);
        delete[] m_pixels;
    } else {
        // m_pixels may be the window surface's; the frame's own memory is the
        // surface's here.
        SDL_Surface* frame = m_native->surface;
        releasePixels(static_cast<std::uint32_t*>(frame->pixels));
        SDL_FreeSurface(frame);
    }
    delete m_native;
    m_native = nullptr;
    // A framebuffer without memory has no area, so a stray draw fails its check
    // instead of writing into freed memory.
    setMemory(nullptr, 0, 0);
    return RES_OK;
}
