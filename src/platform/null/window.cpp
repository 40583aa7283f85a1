// The null platform's window (window.h): created at the game's size and
// active, it shows nothing; its client size and cursor are NullPlatform's, its
// presents are counted and handed to NullPlatform::onPresent.
//   Implements: Window's operations, pumpMessages.
//   Cannot: show anything, take input other than what a test sets.
//   Depends on: null_platform.h.
#include "window.h"

#include "null_platform.h"

namespace {
int g_nullWindowHandle;
}

Result Window::create()
{
    if (m_native) {
        return RES_E_ALREADY_CREATED;
    }
    if (g_nullPlatform.failWindowCreate) {
        return RES_E_FAIL;
    }
    m_native = &g_nullWindowHandle;
    m_width = WINDOW_WIDTH;
    m_height = WINDOW_HEIGHT;
    m_pressCount = 0;
    m_active = true;  // a shown window is activated
    return RES_OK;
}

Result Window::destroy()
{
    if (!m_native) {
        return RES_E_NOT_CREATED;
    }
    if (!m_closed && g_nullPlatform.failWindowDestroy) {
        return RES_E_FAIL;
    }
    m_native = nullptr;
    m_closed = true;
    return RES_OK;
}

bool Window::setFullscreen(bool on)
{
    m_fullscreen = on;
    m_pressCount = 0;
    return true;
}

void Window::clientSize(std::int32_t& width, std::int32_t& height) const
{
    width = g_nullPlatform.clientWidth;
    height = g_nullPlatform.clientHeight;
}

void Window::present(const DIBSection& dib, std::int32_t x, std::int32_t y, std::int32_t width,
                     std::int32_t height) const
{
    g_nullPlatform.presents += 1;
    g_nullPlatform.presentedAt[0] = x;
    g_nullPlatform.presentedAt[1] = y;
    g_nullPlatform.presentedAt[2] = width;
    g_nullPlatform.presentedAt[3] = height;
    if (g_nullPlatform.onPresent) {
        g_nullPlatform.onPresent(dib);
    }
}

void Window::cursorPosition(float& x, float& y) const
{
    x = g_nullPlatform.cursorX;
    y = g_nullPlatform.cursorY;
}

void pumpMessages()
{
    g_nullPlatform.pumps += 1;
    if (g_nullPlatform.onPump && g_nullPlatform.onPump(g_nullPlatform.pumps)) {
        g_pWindow->m_closed = true;
    }
}
