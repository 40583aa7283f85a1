// Process services in the browser: the page's clock, the application-data
// folder in the page's memory file system.
//   Implements: appDataPath, timeNow, sleepFor (util.h).
//   Cannot: sleep: the browser calls back per frame.
//   Depends on: emscripten.
#include "util.h"

#include <emscripten/emscripten.h>

// Milliseconds since the page started, wrapping as the game's clock does.
std::uint32_t timeNow()
{
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(emscripten_get_now()));
}

// Never called by the browser's loop, which returns to the page instead.
void sleepFor(std::uint32_t) {}

// The application-data folder is /appdata in the page's file system.
bool appDataPath(const char* suffix, std::string& path)
{
    path = "/appdata";
    path += suffix;
    return true;
}
