/*
 * Fakes the window and message pump by reading scripted values from g_fakePlatform and writing
 * back counters and the last present. Tests set the fields before running the code that uses them.
 */
#include "platform_fake.h"
#include "window.h"

FakePlatform g_fakePlatform;

void resetFakePlatform()
{
    // Replaces the whole struct, so the callbacks are dropped too.
    g_fakePlatform = FakePlatform();
}

namespace {
// Only its address matters, as a non-null native handle.
int g_fakeWindowHandle;
}

Result Window::create()
{
    if (m_native) {
        return RES_E_ALREADY_CREATED;
    }
    if (g_fakePlatform.failWindowCreate) {
        return RES_E_FAIL;
    }
    m_native = &g_fakeWindowHandle;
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
    // A window already closed by the quit message skips the scripted failure and is destroyed
    // normally.
    if (!m_closed && g_fakePlatform.failWindowDestroy) {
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
    width = g_fakePlatform.clientWidth;
    height = g_fakePlatform.clientHeight;
}

void Window::present(const DIBSection& dib, std::int32_t x, std::int32_t y, std::int32_t width,
                     std::int32_t height) const
{
    g_fakePlatform.presents += 1;
    g_fakePlatform.presentedAt[0] = x;
    g_fakePlatform.presentedAt[1] = y;
    g_fakePlatform.presentedAt[2] = width;
    g_fakePlatform.presentedAt[3] = height;
    // Runs last, so the callback already sees this present's count and position.
    if (g_fakePlatform.onPresent) {
        g_fakePlatform.onPresent(dib);
    }
}

void Window::cursorPosition(float& x, float& y) const
{
    x = g_fakePlatform.cursorX;
    y = g_fakePlatform.cursorY;
}

void pumpMessages()
{
    // Counted first, so onPump gets 1 on the first pump. When it returns true, g_pWindow must
    // point to a window.
    g_fakePlatform.pumps += 1;
    if (g_fakePlatform.onPump && g_fakePlatform.onPump(g_fakePlatform.pumps)) {
        g_pWindow->m_closed = true;
    }
}
