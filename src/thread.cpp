// The game thread and the exports through which a host program drives it.
#include "thread.h"

#include <atomic>
#include <cstdint>

#include <glog/logging.h>

#include "app.h"
#include "player.h"

AppThread g_appThread;

namespace {

// Lives added by the host and not yet given to the player; CLOSED while there
// is no player to give them to.
constexpr std::int32_t CLOSED = -1;
std::atomic<std::int32_t> g_addedLives{CLOSED};

}  // namespace

Result Thread::start()
{
    std::lock_guard<std::mutex> lock(m_startLock);
    if (m_native) {
        return RES_E_ALREADY_CREATED;
    }
    void* handle = createNativeThread(*this);
    if (!handle) {
        LOG(ERROR) << "スレッドの生成に失敗しました";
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
    App::teardown();
    return 0;
}

void openAddedLives()
{
    g_addedLives = 0;
}

void closeAddedLives()
{
    g_addedLives = CLOSED;
}

void applyAddedLives()
{
    if (!g_pPlayer) {
        return;
    }
    std::int32_t lives = g_addedLives.load();
    while (lives > 0 && !g_addedLives.compare_exchange_weak(lives, 0)) {
    }
    if (lives > 0) {
        g_pPlayer->m_life += lives;
    }
}

void kolo_run()
{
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
    std::int32_t lives = g_addedLives.load();
    while (lives != CLOSED && lives < INT32_MAX && !g_addedLives.compare_exchange_weak(lives, lives + 1)) {
    }
}
