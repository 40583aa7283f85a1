#include <windows.h>

#include "dib_section.h"
#include "util.h"

Result DIBSection::create(void* hwnd)
{
    if (m_bitmap != nullptr) return RES_E_ALREADY_CREATED;

    BITMAPINFO info;
    ZeroMemory(&info, sizeof(info));
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 512;
    info.bmiHeader.biHeight = -384;  // negative: top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;

    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr) {
        logWin32Error("CreateDIBSection");
        return RES_E_FAIL;
    }

    HWND window = static_cast<HWND>(hwnd);
    HDC windowDC = GetDC(window);
    HDC memDC = CreateCompatibleDC(windowDC);
    if (memDC == nullptr) logWin32Error("CreateCompatibleDC");
    ReleaseDC(window, windowDC);
    if (memDC == nullptr) {
        // Without a DC the bitmap could never be presented; do not keep half an object.
        DeleteObject(bitmap);
        return RES_E_FAIL;
    }

    m_bitmap = bitmap;
    setMemory(static_cast<std::uint32_t*>(bits), 512, 384);
    m_memDC = memDC;
    m_oldBitmap = SelectObject(memDC, bitmap);
    return RES_OK;
}

Result DIBSection::destroy()
{
    if (m_bitmap == nullptr) return RES_E_NOT_CREATED;

    HDC memDC = static_cast<HDC>(m_memDC);
    SelectObject(memDC, static_cast<HGDIOBJ>(m_oldBitmap));
    DeleteObject(static_cast<HBITMAP>(m_bitmap));
    DeleteDC(memDC);
    m_bitmap = nullptr;
    m_oldBitmap = nullptr;
    m_memDC = nullptr;
    // A framebuffer without memory has no area, so a stray draw fails its check
    // instead of writing into freed memory.
    setMemory(nullptr, 0, 0);
    return RES_OK;
}
