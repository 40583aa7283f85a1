#include "platform_fake.h"
#include "util.h"

#include <cstdlib>

void logWin32Error(const char* what)
{
    g_fakePlatform.win32Errors.push_back(what ? what : "");
}

// As on Windows: the variable and the suffix as they are.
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
    const std::uint32_t t = g_fakePlatform.clock;
    g_fakePlatform.clock += g_fakePlatform.tick;
    return t;
}

void sleepFor(std::uint32_t ms)
{
    g_fakePlatform.sleeps.push_back(ms);
    g_fakePlatform.clock += ms;
}

void beginTimerPeriod()
{
    g_fakePlatform.timerPeriods += 1;
}
// Like Windows, an end without a matching begin, or an uninitialisation
// without an initialisation, has no effect.
void endTimerPeriod()
{
    if (g_fakePlatform.timerPeriods > 0) {
        g_fakePlatform.timerPeriods -= 1;
    }
}
void initCom()
{
    g_fakePlatform.comInits += 1;
}
void uninitCom()
{
    if (g_fakePlatform.comInits > 0) {
        g_fakePlatform.comInits -= 1;
    }
}

namespace {
// The Windows C runtime's generator: per thread, without a lock (glibc's rand
// locks on every call, which the game's jitter would pay twice a vertex).
thread_local unsigned g_crtState = 1;
}  // namespace

int crtRand()
{
    return windowsCrtRand(g_crtState);
}

void crtSeed(unsigned seed)
{
    g_crtState = seed;
}
