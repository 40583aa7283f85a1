#include "platform_fake.h"
#include "util.h"

#include <cstdlib>

#if defined(_WIN32)
#include <glog/logging.h>

#include "platform/win32/win32.h"

// The Windows replays folder (platform/win32/replay_files.cpp), which the
// cross-built soak program links, reports its failed calls here.
void logWin32Error(const char* what)
{
    LOG(ERROR) << "Win32API fail code:" << GetLastError() << (what ? " (" : "") << (what ? what : "")
               << (what ? ")" : "");
}
#endif

// As on Windows: the variable (UTF-8 here already) and the suffix with
// Windows' separator, so a native test's appdata holds the files under the
// names the Windows build gives them.
bool appDataPath(const char* suffix, std::string& path)
{
    const char* appdata = std::getenv("appdata");
    if (!appdata) {
        return false;
    }
    path = appdata;
    for (const char* c = suffix; *c; ++c) {
        path += *c == '/' ? '\\' : *c;
    }
    return true;
}

std::uint32_t timeNow()
{
    const std::uint32_t t = g_fakePlatform.clock;
    g_fakePlatform.clock += g_fakePlatform.tick;
    return t;
}

void sleepFor(std::uint32_t ms)
{
    g_fakePlatform.sleeps.push_back(ms);
    g_fakePlatform.clock += ms;
}
