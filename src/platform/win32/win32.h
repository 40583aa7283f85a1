#pragma once

// What the files of the Win32 layer ask of each other.

#include <windows.h>

// The framebuffer's GDI side: a DIB section over its pixels, selected into a
// memory DC compatible with the window's (dib_section.cpp), which window.cpp
// stretches onto the window.
struct NativeFrame {
    HBITMAP bitmap;
    HGDIOBJ oldBitmap;
    HDC memDC;
};

// Logs the calling thread's last Win32 error with the system's text for it;
// `what` names the call that failed.
void logWin32Error(const char* what = nullptr);

// What a thread that runs the game holds while it runs: a single-threaded COM
// apartment for XAudio2, and a 1 ms timer period so that the frame loop's
// sleeps end on time. The process entry and the hosting exports' thread each
// take one around start-up, the frame loop and shut-down.
class GameThreadScope {
public:
    GameThreadScope();
    ~GameThreadScope();
    GameThreadScope(const GameThreadScope&) = delete;
    GameThreadScope& operator=(const GameThreadScope&) = delete;
};
