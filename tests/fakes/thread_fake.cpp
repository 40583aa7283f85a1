/*
 * Runs each started Thread on a std::thread kept in a list, whose element address serves as the
 * handle. The Thread object must outlive its run, since only a reference is captured.
 */
#include "thread_fake.h"

#include <atomic>
#include <list>
#include <mutex>
#include <thread>

#include "thread.h"

namespace {

struct FakeThread {
    std::thread thread;
    std::uint32_t exitCode = 0;
    // Destroying a joinable std::thread would terminate the process.
    ~FakeThread()
    {
        if (thread.joinable()) {
            thread.join();
        }
    }
};

std::mutex g_lock;
std::list<FakeThread> g_threads;  // handles stay valid until the process ends
std::atomic<bool> g_fail{false};

}  // namespace

void* createNativeThread(Thread& thread)
{
    if (g_fail) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_lock);
    FakeThread& fake = g_threads.emplace_back();
    fake.thread = std::thread([&fake, &thread] { fake.exitCode = thread.run(); });
    return &fake;
}

void fake_thread::failCreation(bool fail)
{
    g_fail = fail;
}

int fake_thread::created()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return static_cast<int>(g_threads.size());
}

std::uint32_t fake_thread::join(void* handle)
{
    auto* fake = static_cast<FakeThread*>(handle);
    // Joining first makes exitCode readable without a lock; a handle can be joined only once.
    fake->thread.join();
    return fake->exitCode;
}
