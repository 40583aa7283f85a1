// Process services on Windows: the data folder, the millisecond clock, sleeps
// at the 1 ms timer period the game's thread holds.
//   Implements: appDataPath, timeNow, sleepFor (util.h), GameThreadScope (win32.h).
//   Cannot: tell time finer than a millisecond.
//   Depends on: kernel32, winmm (timeGetTime, timeBeginPeriod), ole32, wide.h.
#include "util.h"

#include <cstdlib>

#include <windows.h>
#include <mmsystem.h>

#include <glog/logging.h>

#include "wide.h"
#include "win32.h"

// Read through the wide call: the narrow environment has the folder in the
// ANSI code page, where characters outside it have become '?'.
bool appDataPath(const char* suffix, std::string& path)
{
    std::string folder;
    if (!readEnvironment("appdata", folder)) {
        return false;
    }
    path = folder;
    for (const char* c = suffix; *c; ++c) {
        path += *c == '/' ? '\\' : *c;
    }
    return true;
}

std::uint32_t timeNow()
{
    return timeGetTime();
}

void sleepFor(std::uint32_t ms)
{
    Sleep(ms);
}

GameThreadScope::GameThreadScope()
{
    // Results are ignored: the audio engine reports what it then cannot do.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    timeBeginPeriod(1);
}

GameThreadScope::~GameThreadScope()
{
    timeEndPeriod(1);
    CoUninitialize();
}
