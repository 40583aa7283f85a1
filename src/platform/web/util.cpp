// Process services in the browser: the page's clock, no timer resolution or
// COM to set up, the database folder in the page's memory file system.
#include "util.h"


#include <emscripten/emscripten.h>
#include <glog/logging.h>


void logWin32Error(const char* what)
{
    // No Win32 here; the web layer's calls report their own failures.
    LOG(ERROR) << "platform call failed" << (what ? ": " : "") << (what ? what : "");
}

// Milliseconds since the page started, wrapping as timeGetTime does.
std::uint32_t timeNow()
{
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(emscripten_get_now()));
}

// Never called by the browser's loop, which returns to the page instead.
void sleepFor(std::uint32_t) {}

void beginTimerPeriod() {}
void endTimerPeriod() {}
void initCom() {}
void uninitCom() {}

// The application-data folder is /appdata in the page's file system; the
// Windows-style suffix becomes a path of the same folders.
bool appDataPath(const char* suffix, std::string& path)
{
    path = "/appdata";
    for (const char* p = suffix; *p; ++p) {
        path += *p == '\\' ? '/' : *p;
    }
    return true;
}
