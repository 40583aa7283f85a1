// The game's thread on Linux.
//   Implements: createNativeThread (thread.h).
//   Cannot: stop a thread; it is detached.
//   Depends on: std::thread.
#include "thread.h"

#include <system_error>
#include <thread>

// The thread runs detached, as a Windows thread whose handle nobody waits on;
// the std::thread object is the handle and lives as long as the process.
void* createNativeThread(Thread& thread)
{
    try {
        auto* native = new std::thread([&thread] { thread.run(); });
        native->detach();
        return native;
    } catch (const std::system_error&) {
        return nullptr;
    }
}
