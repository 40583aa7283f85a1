// The framebuffer on SDL2: the pixels in plain memory, presented through a
// streaming texture of the window's renderer (m_bitmap) in the same 0xAARRGGBB
// layout; the top byte is not shown.
#include "dib_section.h"

#include <SDL.h>

#include "util.h"

Result DIBSection::create(void* hwnd)
{
    if (m_bitmap != nullptr) return RES_E_ALREADY_CREATED;

    SDL_Renderer* renderer = SDL_GetRenderer(static_cast<SDL_Window*>(hwnd));
    SDL_Texture* texture =
        renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 512, 384)
                 : nullptr;
    if (!texture) {
        logWin32Error("SDL_CreateTexture");
        return RES_E_FAIL;
    }
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    m_pixels = new std::uint32_t[512 * 384];
    m_bitmap = texture;
    m_memDC = renderer;
    m_width = 512;
    m_height = 384;
    return RES_OK;
}

Result DIBSection::destroy()
{
    if (m_bitmap == nullptr) return RES_E_NOT_CREATED;

    SDL_DestroyTexture(static_cast<SDL_Texture*>(m_bitmap));
    delete[] m_pixels;
    m_bitmap = nullptr;
    m_memDC = nullptr;
    m_pixels = nullptr;
    // A framebuffer without memory has no area, so a stray draw fails its check
    // instead of writing into freed memory.
    m_width = 0;
    m_height = 0;
    return RES_OK;
}
