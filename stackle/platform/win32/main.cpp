// stackle: the Win32 program around the board rules. One loop redraws a
// 200 x 200 bitmap every 100 ms and stretches it onto the 800 x 800 client area.
#include <windows.h>

#include <cstdlib>

#include "board.h"

namespace {

// Wide throughout: the window procedure hands messages to DefWindowProcW,
// which would read an ANSI title as UTF-16.
const wchar_t CLASS_NAME[] = L"stackle";
constexpr int CLIENT_SIZE = 800;

// Closing the window reaches DefWindowProcW, which destroys it; the WM_DESTROY that follows posts
// the WM_QUIT that ends the loop in WinMain.
LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

bool held(int key)
{
    // Any nonzero value counts, not just the high bit for "down now": the low bit reports a press
    // since the last call, so a short tap between two steps is not lost.
    return GetAsyncKeyState(key) != 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.style = CS_CLASSDC;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.lpszClassName = CLASS_NAME;
    RegisterClassExW(&wc);

    RECT rect = {0, 0, CLIENT_SIZE, CLIENT_SIZE};
    // Grows the rectangle by the frame and caption around the client area. Left and top become
    // negative, which is why the window's size is taken as differences.
    AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE);
    HWND hwnd = CreateWindowW(CLASS_NAME, L"stackle", WS_OVERLAPPEDWINDOW, 100, 100, rect.right - rect.left,
                              rect.bottom - rect.top, nullptr, nullptr, instance, nullptr);
    ShowWindow(hwnd, SW_SHOWDEFAULT);
    UpdateWindow(hwnd);

    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = stackle::BITMAP_SIZE;
    // A negative height makes row 0 the top row in memory.
    info.bmiHeader.biHeight = -stackle::BITMAP_SIZE;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC windowDC = GetDC(hwnd);
    HDC memDC = CreateCompatibleDC(windowDC);
    ReleaseDC(hwnd, windowDC);
    // The bitmap owns the memory that bits points to, so pixels is valid only until DeleteObject.
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(memDC, bitmap);
    auto* pixels = static_cast<std::uint32_t*>(bits);

    // The C runtime's rand, never seeded: every run deals the same pieces.
    auto* board = new stackle::Board([] { return std::rand(); });

    bool quit = false;
    while (!quit) {
        stackle::Keys keys;
        keys.left = held(VK_LEFT);
        keys.right = held(VK_RIGHT);
        keys.rotateCcw = held('X');
        keys.rotateCw = held('Z');
        keys.down = held(VK_DOWN);
        board->step(keys);

        ZeroMemory(pixels, sizeof(std::uint32_t) * stackle::BITMAP_SIZE * stackle::BITMAP_SIZE);
        board->drawBoard(pixels);

        MSG msg;
        // PeekMessageW does not wait, so the board goes on without input. The break leaves only
        // this inner loop; the outer one ends at its next test.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                quit = true;
                break;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }

        HDC dc = GetDC(hwnd);
        StretchBlt(dc, 0, 0, CLIENT_SIZE, CLIENT_SIZE, memDC, 0, 0, stackle::BITMAP_SIZE,
                   stackle::BITMAP_SIZE, SRCCOPY);
        ReleaseDC(hwnd, dc);
        Sleep(100);
    }

    delete board;
    // A bitmap must not be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(memDC, previous);
    DeleteObject(bitmap);
    DeleteDC(memDC);
    UnregisterClassW(CLASS_NAME, instance);
    return 0;
}
