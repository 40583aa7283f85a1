// The main window's Win32 side: class, window procedure, display modes,
// message pump, presentation and the cursor.
//   Implements: Window's operations and pumpMessages (window.h).
//   Cannot: resize the picture other than by stretching it into the client area.
//   Depends on: user32, gdi32, win32.h.
#include "window.h"

#include <windows.h>

#include <cstdlib>

#include <glog/logging.h>

#include "dib_section.h"
#include "resource.h"
#include "win32.h"

namespace {

const char CLASS_NAME[] = "KVR1";
const char TITLE[] = "tumblox 1.0(Z82 ver.)";
// Used both to create the window and to return from fullscreen, so the two compute the same frame.
// It has no sizing border.
constexpr DWORD WINDOWED_STYLE = WS_POPUP | WS_CAPTION | WS_SYSMENU;

HWND hwndOf(const Window& w)
{
    return static_cast<HWND>(w.m_native);
}

// The Window pointer is null until create() stores it, after CreateWindowExA has returned, so
// messages sent during creation arrive without one; hence the null tests. All messages but
// WM_DESTROY go on to DefWindowProcA, even those acted on here.
LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    auto* window = reinterpret_cast<Window*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    switch (msg) {
        // Closing by the user ends here: DefWindowProcA answers WM_CLOSE by destroying the window,
        // and the quit message posted now makes pumpMessages set m_closed.
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        case WM_ACTIVATE:
            if (window) {
                window->m_active = LOWORD(wp) != WA_INACTIVE;
            }
            break;
        case WM_KEYDOWN:
            // Bit 30 marks a key repeat: holding F toggles only once.
            if (window && wp == 'F' && (lp & (1 << 30)) == 0) {
                window->setFullscreen(!window->m_fullscreen);
            }
            break;
        // With Alt held, Enter arrives as a system key and not as WM_KEYDOWN, so Alt+Enter is
        // caught here.
        case WM_SYSKEYDOWN:
            if (window && wp == VK_RETURN) {
                window->setFullscreen(!window->m_fullscreen);
            }
            break;
        case WM_LBUTTONDOWN:
            if (window) {
                window->m_pressCount += 1;
            }
            break;
        default:
            break;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

void unregisterWindowClass()
{
    if (!UnregisterClassA(CLASS_NAME, GetModuleHandleA(nullptr))) {
        logWin32Error("UnregisterClassA");
    }
}

// A failure is only logged; CreateWindowExA then fails for want of the class, and create() reports
// that. The class is unregistered at exit only if it was registered.
void registerWindowClass()
{
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof wc;
    wc.style = CS_CLASSDC;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_KOLO));
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.lpszClassName = CLASS_NAME;
    if (!RegisterClassExA(&wc)) {
        logWin32Error("RegisterClassExA");
        return;
    }
    std::atexit(unregisterWindowClass);
}

}  // namespace

Result Window::create()
{
    static bool registered = false;
    if (!registered) {
        registered = true;
        registerWindowClass();
    }
    if (m_native) {
        return RES_E_ALREADY_CREATED;
    }
    // WINDOW_WIDTH and WINDOW_HEIGHT are the client area. The call grows the rectangle outwards,
    // so left and top can go negative and the outer size is a difference: with 3-pixel borders, a
    // width of 640 becomes -3 to 643, or 646.
    RECT rect = {0, 0, WINDOW_WIDTH, WINDOW_HEIGHT};
    if (!AdjustWindowRect(&rect, WINDOWED_STYLE, FALSE)) {
        logWin32Error("AdjustWindowRect");
        return RES_E_FAIL;
    }
    HWND hwnd =
        CreateWindowExA(0, CLASS_NAME, TITLE, WINDOWED_STYLE, WINDOW_X, WINDOW_Y, rect.right - rect.left,
                        rect.bottom - rect.top, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!hwnd) {
        logWin32Error("CreateWindowExA");
        return RES_E_FAIL;
    }
    m_native = hwnd;
    // Must come before ShowWindow, whose WM_ACTIVATE would otherwise find no Window and leave
    // m_active unset.
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_width = WINDOW_WIDTH;
    m_height = WINDOW_HEIGHT;
    m_pressCount = 0;
    ShowWindow(hwnd, SW_SHOWDEFAULT);
    UpdateWindow(hwnd);
    return RES_OK;
}

// If DestroyWindow fails, m_native is kept, so the call can be repeated. On success it is cleared,
// and a second call returns RES_E_NOT_CREATED.
Result Window::destroy()
{
    if (!m_native) {
        return RES_E_NOT_CREATED;
    }
    // A window the user closed is gone already.
    if (!m_closed && !DestroyWindow(hwndOf(*this))) {
        logWin32Error("DestroyWindow");
        return RES_E_FAIL;
    }
    m_native = nullptr;
    m_closed = true;
    return RES_OK;
}

// Fullscreen is a frameless topmost window over the display at its current resolution; the display
// mode itself is left alone. The window is hidden while its style and size change. Going back uses
// m_width and m_height, the client size set by create().
bool Window::setFullscreen(bool on)
{
    HWND hwnd = hwndOf(*this);
    ShowWindow(hwnd, SW_HIDE);
    DWORD style = WINDOWED_STYLE;
    DWORD exStyle = 0;
    int x = WINDOW_X;
    int y = WINDOW_Y;
    int width = m_width;
    int height = m_height;
    if (on) {
        style = WS_POPUP;
        exStyle = WS_EX_TOPMOST;
        x = 0;
        y = 0;
        DEVMODEA mode = {};
        mode.dmSize = sizeof mode;
        if (EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode)) {
            width = static_cast<int>(mode.dmPelsWidth);
            height = static_cast<int>(mode.dmPelsHeight);
        } else {
            logWin32Error("EnumDisplaySettingsA");
            LOG(ERROR) << "EnumDisplaySettings()が0を返しました";
            LOG(ERROR) << "ディスプレイ解像度の取得に失敗しました";
            width = 0;
            height = 0;
        }
    }
    RECT rect = {0, 0, width, height};
    // WS_POPUP alone has no frame, so a 1920 by 1080 display gives a window of just that size; the
    // windowed style adds its caption and borders.
    if (!AdjustWindowRectEx(&rect, style, FALSE, exStyle)) {
        logWin32Error("AdjustWindowRectEx");
        return false;
    }
    const int w = rect.right - rect.left;
    const int h = rect.bottom - rect.top;
    SetWindowLongPtrA(hwnd, GWL_STYLE, static_cast<LONG_PTR>(style));
    SetWindowLongPtrA(hwnd, GWL_EXSTYLE, static_cast<LONG_PTR>(exStyle));
    SetWindowPos(hwnd, nullptr, x, y, w, h, 0);
    ShowWindow(hwnd, SW_SHOW);
    m_fullscreen = on;

    HDC hWinDC = GetDC(hwnd);
    CHECK(hWinDC != NULL);
    // present() paints only its target rectangle, so whatever lies outside it is blackened here.
    // BLACKNESS reads no source, which is why the source DC may be null.
    BitBlt(hWinDC, 0, 0, w, h, nullptr, 0, 0, BLACKNESS);
    ReleaseDC(hwnd, hWinDC);
    // Clicks made around the switch are not meant for the game.
    m_pressCount = 0;
    return true;
}

// The rectangle starts at zero, so a failed call yields 0 by 0 and not stray values.
void Window::clientSize(std::int32_t& width, std::int32_t& height) const
{
    RECT rect = {0, 0, 0, 0};
    GetClientRect(hwndOf(*this), &rect);
    width = rect.right - rect.left;
    height = rect.bottom - rect.top;
}

// Stretches the whole DIB into the given client rectangle. Without a DC the frame is skipped
// silently.
void Window::present(const DIBSection& dib, std::int32_t x, std::int32_t y, std::int32_t width,
                     std::int32_t height) const
{
    HWND hwnd = hwndOf(*this);
    HDC dc = GetDC(hwnd);
    if (!dc) {
        return;
    }
    StretchBlt(dc, x, y, width, height, dib.m_native->memDC, 0, 0, static_cast<int>(dib.m_width),
               static_cast<int>(dib.m_height), SRCCOPY);
    ReleaseDC(hwnd, dc);
}

// Gives client pixels, not picture pixels: the stretch of present() is not undone. Left of or
// above the client area the values are negative.
void Window::cursorPosition(float& x, float& y) const
{
    POINT p = {0, 0};
    GetCursorPos(&p);
    ScreenToClient(hwndOf(*this), &p);
    x = static_cast<float>(p.x);
    y = static_cast<float>(p.y);
}

// Empties the queue without waiting, so the caller's loop keeps running when no message is there.
// The null window filter matters: WM_QUIT belongs to the thread, and a filter on the window would
// miss it.
void pumpMessages()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // Tells destroy() that the window is already gone, so it does not call DestroyWindow
            // on a dead handle.
            g_pWindow->m_closed = true;
            return;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}
