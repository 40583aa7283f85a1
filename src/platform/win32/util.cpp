#include "util.h"

#include <cstdlib>

#include <windows.h>
#include <mmsystem.h>

#include <glog/logging.h>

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

bool appDataPath(const char* suffix, std::string& path)
{
    const char* appdata = std::getenv("appdata");
    if (!appdata) {
        return false;
    }
    path = appdata;
    path += suffix;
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

void beginTimerPeriod()
{
    timeBeginPeriod(1);
}

void endTimerPeriod()
{
    timeEndPeriod(1);
}

void initCom()
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
}

void uninitCom()
{
    CoUninitialize();
}

int crtRand()
{
    return std::rand();
}

void crtSeed(unsigned seed)
{
    std::srand(seed);
}
