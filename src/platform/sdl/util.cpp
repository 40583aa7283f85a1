// Process services on Linux. The clock is the monotonic one cut to 32 bits, so
// it wraps as the game's clock does everywhere; sleeps end on the millisecond.
//   Implements: appDataPath, timeNow, sleepFor (util.h).
//   Cannot: tell time finer than a millisecond.
//   Depends on: POSIX clocks, the environment (XDG_DATA_HOME, HOME), SDL2 (its errors).
#include "util.h"

#include <errno.h>
#include <time.h>

#include <cstdlib>

#include <SDL.h>
#include <glog/logging.h>

#include "sdl_error.h"

void logSdlError(const char* what)
{
    LOG(ERROR) << "SDL fail message:" << SDL_GetError() << (what ? " (" : "") << (what ? what : "")
               << (what ? ")" : "");
}

// $XDG_DATA_HOME, else ~/.local/share. The base directory rules ignore a
// relative XDG_DATA_HOME.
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
    path += suffix;
    return true;
}

namespace {

// The monotonic clock in whole milliseconds.
std::uint64_t monotonicMs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

}  // namespace

std::uint32_t timeNow()
{
    return static_cast<std::uint32_t>(monotonicMs());
}

// Until the millisecond clock timeNow() reads has gone on by ms: from the
// middle of a millisecond a relative sleep would wake in the one after as
// often as not, a millisecond after the frame was due (Windows' Sleep, at a
// 1 ms timer period, wakes on the tick).
void sleepFor(std::uint32_t ms)
{
    const std::uint64_t wakeMs = monotonicMs() + ms;
    timespec wake;
    wake.tv_sec = static_cast<time_t>(wakeMs / 1000u);
    wake.tv_nsec = static_cast<long>((wakeMs % 1000u) * 1000000u);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
    }
}
