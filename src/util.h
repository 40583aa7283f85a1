#pragma once

#include <cstdint>

// Process services the game needs from the platform: the Win32 failure log,
// the millisecond clock and sleeping, the timer resolution and COM. Windows:
// util_win32.cpp; the native tests link a fake.

// Logs the calling thread's last Win32 error with the system's text for it;
// `what` names the call that failed.
void logWin32Error(const char* what = nullptr);

// Wrapping 32-bit millisecond clock (timeGetTime).
std::uint32_t timeNow();
void sleepFor(std::uint32_t ms);

// Asks for (and gives back) a 1 ms timer resolution.
void beginTimerPeriod();
void endTimerPeriod();

// A single-threaded COM apartment for the audio engine; results are ignored.
void initCom();
void uninitCom();
