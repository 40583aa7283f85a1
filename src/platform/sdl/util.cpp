// Process services on Linux. The clock is the monotonic one cut to 32 bits, so
// it wraps like timeGetTime; sleeps are accurate without asking for a timer
// resolution, and there is no COM.
#include "util.h"

#include <time.h>

#include <cstdlib>
#include <thread>

#include <SDL.h>
#include <glog/logging.h>

void logWin32Error(const char* what)
{
    LOG(ERROR) << "SDL fail message:" << SDL_GetError() << (what ? " (" : "") << (what ? what : "")
               << (what ? ")" : "");
}

// $XDG_DATA_HOME, else ~/.local/share; the suffix's '\' become '/'. The base
// directory rules ignore a relative XDG_DATA_HOME.
bool appDataPath(const char* suffix, std::string& path)
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (xdg && xdg[0] == '/') {
        path = xdg;
    } else if (home && home[0] == '/') {
        path = home;
        path += "/.local/share";
    } else {
        return false;
    }
    for (const char* c = suffix; *c; ++c) {
        path += *c == '\\' ? '/' : *c;
    }
    return true;
}

std::uint32_t timeNow()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                                      static_cast<std::uint64_t>(now.tv_nsec) / 1000000u);
}

void sleepFor(std::uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void beginTimerPeriod() {}
void endTimerPeriod() {}
void initCom() {}
void uninitCom() {}
