// The framebuffer on Windows: a top-down 32-bit DIB section, drawn into in
// place and blitted to the window by GDI.
//   Implements: DIBSection's create and destroy (dib_section.h).
//   Cannot: any other size or pixel format than the game's.
//   Depends on: gdi32, win32.h.
#include <windows.h>

#include "dib_section.h"
#include "win32.h"
#include "window.h"

Result DIBSection::create(const Window* window)
{
    if (m_native != nullptr) return RES_E_ALREADY_CREATED;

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

    HWND hwnd = window ? static_cast<HWND>(window->m_native) : nullptr;
    HDC windowDC = GetDC(hwnd);
    HDC memDC = CreateCompatibleDC(windowDC);
    if (memDC == nullptr) logWin32Error("CreateCompatibleDC");
    ReleaseDC(hwnd, windowDC);
    if (memDC == nullptr) {
        // Without a DC the bitmap could never be presented; do not keep half an object.
        DeleteObject(bitmap);
        return RES_E_FAIL;
    }

    setMemory(static_cast<std::uint32_t*>(bits), 512, 384);
    m_native = new NativeFrame{bitmap, SelectObject(memDC, bitmap), memDC};
    return RES_OK;
}

Result DIBSection::destroy()
{
    if (m_native == nullptr) return RES_E_NOT_CREATED;

    SelectObject(m_native->memDC, m_native->oldBitmap);
    DeleteObject(m_native->bitmap);
    DeleteDC(m_native->memDC);
    delete m_native;
    m_native = nullptr;
    // A framebuffer without memory has no area, so a stray draw fails its check
    // instead of writing into freed memory.
    setMemory(nullptr, 0, 0);
    return RES_OK;
}
