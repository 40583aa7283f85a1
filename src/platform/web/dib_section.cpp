// The framebuffer in the browser: plain memory, which the window converts
// into the canvas' RGBA bytes when it presents a frame.
#include "dib_section.h"

namespace {
std::uint32_t g_framePixels[512 * 384];
}  // namespace

Result DIBSection::create(void*)
{
    if (m_bitmap != nullptr) return RES_E_ALREADY_CREATED;
    m_bitmap = g_framePixels;
    setMemory(g_framePixels, 512, 384);
    return RES_OK;
}

Result DIBSection::destroy()
{
    if (m_bitmap == nullptr) return RES_E_NOT_CREATED;
    m_bitmap = nullptr;
    // No area: a stray draw fails its check instead of writing on.
    setMemory(nullptr, 0, 0);
    return RES_OK;
}
