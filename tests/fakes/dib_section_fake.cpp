// Native stand-in for src/platform/win32/dib_section.cpp: plain memory instead of a GDI bitmap,
// so the portable drawing code runs through the real DIBSection in tests.
#include "dib_section.h"

Result DIBSection::create(void* /*hwnd*/)
{
    if (m_bitmap != nullptr) return RES_E_ALREADY_CREATED;
    setMemory(new std::uint32_t[512 * 384], 512, 384);
    m_bitmap = m_pixels;
    return RES_OK;
}

Result DIBSection::destroy()
{
    if (m_bitmap == nullptr) return RES_E_NOT_CREATED;
    delete[] m_pixels;
    m_bitmap = nullptr;
    setMemory(nullptr, 0, 0);
    return RES_OK;
}
