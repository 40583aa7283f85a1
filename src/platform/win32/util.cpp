#include "util.h"

#include <cstdlib>

#include <windows.h>
#include <mmsystem.h>

#include <glog/logging.h>

#include "wide.h"
#include "win32.h"

void logWin32Error(const char* what)
{
    const DWORD code = GetLastError();
    char* text = nullptr;
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, code,
                   MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<char*>(&text), 0, nullptr);
    LOG(ERROR) << "Win32API fail code:" << static_cast<unsigned long>(code)
               << ", message:" << (text ? text : "") << (what ? " (" : "") << (what ? what : "")
               << (what ? ")" : "");
    LocalFree(text);
}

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
