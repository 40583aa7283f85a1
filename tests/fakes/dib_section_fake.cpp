// Native stand-in for src/platform/win32/dib_section.cpp: plain memory instead of a GDI bitmap,
// so the portable drawing code runs through the real DIBSection in tests.
#include "dib_section.h"

Result DIBSection::create(void* /*hwnd*/)
{
    if (m_bitmap != nullptr) return RES_E_ALREADY_CREATED;
    m_pixels = new std::uint32_t[512 * 384];
    m_bitmap = m_pixels;
    m_width = 512;
    m_height = 384;
    return RES_OK;
}

Result DIBSection::destroy()
{
    if (m_bitmap == nullptr) return RES_E_NOT_CREATED;
    delete[] m_pixels;
    m_pixels = nullptr;
    m_bitmap = nullptr;
    m_width = 0;
    m_height = 0;
    return RES_OK;
}
