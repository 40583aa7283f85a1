// The null platform's threads (thread.h): each a std::thread, kept until the
// process ends so that a test joins it through its handle.
//   Implements: createNativeThread.
//   Cannot: stop or detach a thread; a handle stays until the process ends.
//   Depends on: std::thread, null_platform.h.
#include "null_platform.h"

#include <atomic>
#include <list>
#include <mutex>
#include <thread>

#include "thread.h"

namespace {

struct NullThread {
    std::thread thread;
    std::uint32_t exitCode = 0;
    ~NullThread()
    {
        if (thread.joinable()) {
            thread.join();
        }
    }
};

std::mutex g_lock;
std::list<NullThread> g_threads;  // handles stay valid until the process ends
std::atomic<bool> g_fail{false};

}  // namespace

void* createNativeThread(Thread& thread)
{
    if (g_fail) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_lock);
    NullThread& fake = g_threads.emplace_back();
    fake.thread = std::thread([&fake, &thread] { fake.exitCode = thread.run(); });
    return &fake;
}

void null_thread::failCreation(bool fail)
{
    g_fail = fail;
}

int null_thread::created()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return static_cast<int>(g_threads.size());
}

std::uint32_t null_thread::join(void* handle)
{
    auto* fake = static_cast<NullThread*>(handle);
    fake->thread.join();
    return fake->exitCode;
}
