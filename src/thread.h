#pragma once

#include <cstdint>
#include <mutex>

#include "result.h"

// A native thread object. The handle is kept once the thread has started, so a
// thread object runs at most once.
class Thread {
public:
    // Neither stops nor waits for the thread, nor closes its handle.
    virtual ~Thread() {}
    virtual Result start();
    // The thread's body; its result is the thread's exit code.
    virtual std::uint32_t run();

    // The platform's own thread (a HANDLE on Windows); null until started.
    void* m_native = nullptr;

private:
    // Two host threads may ask to start the same thread at once.
    std::mutex m_startLock;
};

// The game on a thread of its own: start-up, the frame loop, shut-down.
class AppThread : public Thread {
public:
    std::uint32_t run() override;
};

// The game thread behind kolo_run; lives as long as the process.
extern AppThread g_appThread;

// Starts a thread of the platform's that calls thread.run(); returns its
// handle, or null when it could not be created (platform/<name>/thread.cpp).
void* createNativeThread(Thread& thread);

#if defined(_WIN32)
#define KOLO_EXPORT __declspec(dllexport)
#else
#define KOLO_EXPORT
#endif

// What a host program calls, from any thread of its own (C linkage, plain names).
extern "C" {
// Runs the game on the game thread; only the first call in a process does anything.
KOLO_EXPORT void kolo_run();
// Resumes / pauses the game's updates from the next pass on; drawing goes on.
KOLO_EXPORT void kolo_start();
KOLO_EXPORT void kolo_stop();
// A frame-rate setting, only stored and returned: the game always runs at 60.
KOLO_EXPORT void kolo_set_fps(std::int32_t fps);
KOLO_EXPORT std::int32_t kolo_get_fps();
// One more life for the player, given by the next pass; nothing while there
// is no player.
KOLO_EXPORT void kolo_add_life();
}
