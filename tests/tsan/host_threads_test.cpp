// The exports called from host threads while the game runs on a thread of its
// own. Built with ThreadSanitizer, which fails the run on any unsynchronised
// access. The tests run in this order in one process: the first one needs a
// process in which no game has started yet.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "app.h"
#include "app_hud.h"
#include "platform/null/null_platform.h"
#include "player.h"
#include "screen_host.h"
#include "temp_dir.h"
#include "thread.h"

namespace {

class HostThreadsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetNullPlatform();
        m_temp.useAsAppData();
    }
    // The game thread has ended: its last screen and the game process remain.
    void TearDown() override
    {
        if (g_pGameProcess) {
            g_pGameProcess->changeState(nullptr);
        }
        delete g_pGameProcess;
        g_pGameProcess = nullptr;
        kolo_start();
    }

    TempDir m_temp{"kolo-host"};
};

TEST_F(HostThreadsTest, FpsSettingIsStoredWhileTheGameKeepsItsPace)
{
    EXPECT_EQ(kolo_get_fps(), 0) << "no game has started";
    std::promise<void> running;
    std::promise<void> resume;
    std::shared_future<void> resumed = resume.get_future().share();
    // The first pass waits for the host, so that it looks at a game in progress.
    g_nullPlatform.onPump = [&running, resumed](int pump) {
        if (pump == 1) {
            running.set_value();
            resumed.wait();
        }
        return pump == 121;
    };
    const int threads = null_thread::created();
    kolo_run();
    ASSERT_EQ(null_thread::created(), threads + 1);
    if (running.get_future().wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        resume.set_value();  // a late game thread must not wait for ever
        FAIL() << "the game thread did not reach its first pass within 30 s";
    }
    EXPECT_EQ(kolo_get_fps(), 60);
    kolo_set_fps(30);
    EXPECT_EQ(kolo_get_fps(), 30);
    kolo_run();
    EXPECT_EQ(null_thread::created(), threads + 1) << "a second kolo_run while the game runs";
    resume.set_value();

    EXPECT_EQ(null_thread::join(g_appThread.m_native), 0u);
    // 120 passes of 1000/60 ms, each drawn, then the measuring 121st.
    EXPECT_EQ(g_measuredFps, 60.0);
    EXPECT_EQ(g_nullPlatform.clock, 121u * 1000u / 60u);
    EXPECT_EQ(kolo_get_fps(), 30) << "shut-down leaves the setting";
    kolo_run();
    EXPECT_EQ(null_thread::created(), threads + 1) << "a second kolo_run after the game";
}

// Costs the player a life on every update, as hits do in a game, so that the
// game thread changes the lives while the host adds to them.
struct HitScreen : IState {
    std::atomic<int> updates{0};
    void onInit() override {}
    void onExit() override {}
    void update(float) override
    {
        g_pPlayer->m_life -= 1;
        updates += 1;
    }
    void draw() override {}
    IState* nextState() override { return nullptr; }
    ScreenKind kind() const override { return ScreenKind::GAME; }
    std::uint32_t frameCount() const override { return static_cast<std::uint32_t>(updates.load()); }
};

struct WatchedGame : AppThread {
    std::atomic<bool> ended{false};
    std::uint32_t run() override
    {
        const std::uint32_t code = AppThread::run();
        ended = true;
        return code;
    }
};

TEST_F(HostThreadsTest, ExportsRaceTheGameThroughUpdatesAndShutDown)
{
    auto* screen = new HitScreen();
    std::atomic<bool> finish{false};
    std::atomic<bool> counted{false};
    bool closing = false;
    std::int32_t livesAtEnd = 0;
    int hitsAtEnd = 0;
    // After the host says it has finished, one more pass hands over what it
    // added; that pass counts and closes the window.
    g_nullPlatform.onPump = [&](int pump) {
        if (pump == 1) {
            g_pGameProcess->changeState(screen);
        }
        if (closing) {
            livesAtEnd = g_pPlayer->m_life;
            hitsAtEnd = screen->updates;
            counted = true;
            return true;
        }
        closing = finish;
        return false;
    };
    WatchedGame game;
    ASSERT_EQ(game.start(), RES_OK);

    while (screen->updates == 0) {
        std::this_thread::yield();  // lives added before start-up would not count
    }
    std::int32_t added = 0;
    for (int i = 0; screen->updates < 200; ++i) {
        kolo_add_life();
        added += 1;
        if (i % 64 == 0) {
            kolo_stop();
        } else if (i % 64 == 32) {
            kolo_start();
        }
    }
    finish = true;
    while (!counted) {
        kolo_stop();
        kolo_start();
    }
    // On through the shut-down, which deletes the player.
    while (!game.ended) {
        kolo_add_life();
        kolo_stop();
        kolo_start();
    }
    EXPECT_EQ(null_thread::join(game.m_native), 0u);
    EXPECT_GE(hitsAtEnd, 200);
    EXPECT_EQ(livesAtEnd, added - hitsAtEnd) << "every life added reached the player, none lost to a hit";
}

TEST_F(HostThreadsTest, TwoHostsStartingOneThreadStartItOnce)
{
    struct ShortThread : Thread {
        std::uint32_t run() override { return 7; }
    } thread;
    const int threads = null_thread::created();
    Result first = 0;
    Result second = 0;
    std::thread a([&] { first = thread.start(); });
    std::thread b([&] { second = thread.start(); });
    a.join();
    b.join();
    EXPECT_EQ(std::min(first, second), RES_E_ALREADY_CREATED);
    EXPECT_EQ(std::max(first, second), RES_OK);
    EXPECT_EQ(null_thread::created(), threads + 1);
    EXPECT_EQ(null_thread::join(thread.m_native), 7u);
}

}  // namespace
