// The framebuffer in the browser: plain memory, which the window converts
// into the canvas' RGBA bytes when it presents a frame.
//   Implements: DIBSection's create and destroy (dib_section.h).
//   Cannot: be shown without the window's conversion.
//   Depends on: the core alone.
#include "dib_section.h"

struct NativeFrame {
    std::uint32_t pixels[512 * 384];
};

namespace {
NativeFrame g_frame;
}  // namespace

Result DIBSection::create(const Window*)
{
    if (m_native != nullptr) return RES_E_ALREADY_CREATED;
    m_native = &g_frame;
    setMemory(g_frame.pixels, 512, 384);
    return RES_OK;
}

Result DIBSection::destroy()
{
    if (m_native == nullptr) return RES_E_NOT_CREATED;
    m_native = nullptr;
    // No area: a stray draw fails its check instead of writing on.
    setMemory(nullptr, 0, 0);
    return RES_OK;
}
