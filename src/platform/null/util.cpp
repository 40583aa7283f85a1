// The null platform's process services (util.h): the data folder from the
// environment, a clock that moves only when told.
//   Implements: appDataPath, timeNow, sleepFor.
//   Cannot: tell real time; sleepFor never waits.
//   Depends on: null_platform.h, the C library's getenv.
#include "util.h"

#include <cstdlib>

#include "null_platform.h"

// As on Windows: the variable (UTF-8 here already) and the suffix with
// Windows' separator, so a test's appdata holds the files under the names the
// Windows build gives them (on Windows itself the backslashes are folders).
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
    const std::uint32_t t = g_nullPlatform.clock;
    g_nullPlatform.clock += g_nullPlatform.tick;
    return t;
}

void sleepFor(std::uint32_t ms)
{
    g_nullPlatform.sleeps.push_back(ms);
    g_nullPlatform.clock += ms;
}
