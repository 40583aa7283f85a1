// The game thread and the exports through which a host program drives it.
#include "thread.h"

#include <cstdint>

#include <glog/logging.h>

#include "app.h"
#include "host_requests.h"

AppThread g_appThread;

Result Thread::start()
{
    std::lock_guard<std::mutex> lock(m_startLock);
    // A handle from an earlier start stays set after run() returns, so a finished thread is
    // refused as well.
    if (m_native) {
        return RES_E_ALREADY_CREATED;
    }
    void* handle = createNativeThread(*this);
    if (!handle) {
        LOG(ERROR) << "スレッドの生成に失敗しました";
        // m_native is still null here, so a later call may try again.
        return RES_E_FAIL;
    }
    m_native = handle;
    return RES_OK;
}

std::uint32_t Thread::run()
{
    return 0;
}

std::uint32_t AppThread::run()
{
    if (App::setup()) {
        App::mainLoop();
    }
    // Reached even when setup() returned false, so teardown() has to cope with a partial start-up.
    App::teardown();
    return 0;
}

void kolo_run()
{
    // A repeated call ends in RES_E_ALREADY_CREATED, which is dropped here.
    g_appThread.start();
}

void kolo_start()
{
    g_paused = false;
}

void kolo_stop()
{
    g_paused = true;
}

void kolo_set_fps(std::int32_t fps)
{
    g_fpsSetting = fps;
}

std::int32_t kolo_get_fps()
{
    return g_fpsSetting;
}

void kolo_add_life()
{
    requestAddedLife();
}
