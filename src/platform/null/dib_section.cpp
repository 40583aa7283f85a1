// The null platform's framebuffer (dib_section.h): plain memory, so the
// portable drawing code runs through the real DIBSection.
//   Implements: DIBSection's create and destroy.
//   Cannot: share its pixels with a display.
//   Depends on: nothing but the core.
#include "dib_section.h"

struct NativeFrame {
    std::uint32_t pixels[512 * 384];
};

Result DIBSection::create(const Window* /*window*/)
{
    if (m_native != nullptr) return RES_E_ALREADY_CREATED;
    m_native = new NativeFrame;
    setMemory(m_native->pixels, 512, 384);
    return RES_OK;
}

Result DIBSection::destroy()
{
    if (m_native == nullptr) return RES_E_NOT_CREATED;
    delete m_native;
    m_native = nullptr;
    setMemory(nullptr, 0, 0);
    return RES_OK;
}
