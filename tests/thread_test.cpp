/*
 * Checks that a thread object starts a single time, then runs the whole game on the null platform.
 * The game tests share one fixture and steer the loop through g_nullPlatform.onPump, which is
 * called with the pass number and ends the loop by returning true. Whatever a test does inside
 * that callback, such as pausing, adding lives or swapping the screen, therefore happens at a
 * known pass. The game lives in globals, so a test joins the game thread before reading them, and
 * the fixture puts them back afterwards.
 */
#include "thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "app.h"
#include "log_capture.h"
#include "particle.h"
#include "platform/null/null_platform.h"
#include "player.h"
#include "screen_host.h"
#include "temp_dir.h"
#include "window.h"

namespace {

// A thread body that only says it ran.
struct ShortThread : Thread {
    // Written on the started thread and read by the test, hence atomic.
    std::atomic<int> runs{0};
    std::uint32_t run() override
    {
        runs += 1;
        return 7;
    }
};

TEST(Thread, StartsOnceAndKeepsItsHandle)
{
    ShortThread thread;
    ASSERT_EQ(thread.start(), RES_OK);
    void* const handle = thread.m_native;
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(thread.start(), RES_E_ALREADY_CREATED);
    // Joining first makes sure the body has ended, so the next start() is refused because of the
    // kept handle and not because the thread is still running.
    EXPECT_EQ(null_thread::join(handle), 7u) << "run's result is the exit code";
    EXPECT_EQ(thread.start(), RES_E_ALREADY_CREATED) << "not even once it has ended";
    EXPECT_EQ(thread.m_native, handle);
    EXPECT_EQ(thread.runs, 1);
}

TEST(Thread, FailedCreationIsLoggedAndLeavesTheThreadStartable)
{
    LogCapture log;
    ShortThread thread;
    null_thread::failCreation(true);
    EXPECT_EQ(thread.start(), RES_E_FAIL);
    // The switch is global to the null platform, so it goes back before the second start() below,
    // which has to succeed on the same object.
    null_thread::failCreation(false);
    EXPECT_EQ(thread.m_native, nullptr);
    EXPECT_EQ(log.lines(),
              (std::vector<LogLine>{{google::GLOG_ERROR, "thread.cpp", "スレッドの生成に失敗しました"}}));
    ASSERT_EQ(thread.start(), RES_OK);
    EXPECT_EQ(null_thread::join(thread.m_native), 7u);
}

// Counts what the game process asks of the current screen.
struct CountingScreen : IState {
    // Doubles as the screen's frameCount().
    int updates = 0;
    int draws = 0;
    void onInit() override {}
    void onExit() override {}
    void update(float) override { updates += 1; }
    void draw() override { draws += 1; }
    IState* nextState() override { return nullptr; }
    ScreenKind kind() const override { return ScreenKind::TITLE; }
    std::uint32_t frameCount() const override { return static_cast<std::uint32_t>(updates); }
};

// The game on the null platform, as a host runs it.
class HostedGameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetNullPlatform();
        m_temp.useAsAppData();
    }
    void TearDown() override
    {
        // Runs even where the game thread or the test has already torn the game down. The current
        // screen is then dropped through the process object, so that must come before the delete.
        App::teardown();
        if (g_pGameProcess) {
            g_pGameProcess->changeState(nullptr);
        }
        delete g_pGameProcess;
        g_pGameProcess = nullptr;
        // Undoes a kolo_stop() left by a test, so the pause does not carry over into the next one.
        kolo_start();
    }

    TempDir m_temp{"kolo-thread"};
    LogCapture m_log;
};

TEST_F(HostedGameTest, GameThreadRunsStartUpTheLoopAndShutDown)
{
    // Passes 1 and 2 run on; the third call ends the loop, which gives the pump count of 3 below.
    g_nullPlatform.onPump = [](int pump) { return pump == 3; };
    AppThread game;
    ASSERT_EQ(game.start(), RES_OK);
    EXPECT_EQ(null_thread::join(game.m_native), 0u);
    EXPECT_EQ(g_nullPlatform.pumps, 3);
    std::vector<std::string> steps;
    for (const LogLine& line : m_log.lines()) {
        if (line.file == "app.cpp") {
            steps.push_back(line.text);
        }
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"App::setup()", "App::teardown()"}));
    EXPECT_EQ(g_pWindow, nullptr);
    EXPECT_EQ(g_pPlayer, nullptr);
    EXPECT_TRUE(m_log.errors().empty());
}

TEST_F(HostedGameTest, GameThreadWhoseStartUpFailsEndsWithoutALoop)
{
    g_nullPlatform.failWindowCreate = true;
    AppThread game;
    ASSERT_EQ(game.start(), RES_OK);
    // The exit code is 0 here too, as after a good run; the failure shows in the log and in the
    // pump count of 0.
    EXPECT_EQ(null_thread::join(game.m_native), 0u);
    EXPECT_EQ(g_nullPlatform.pumps, 0);
    const auto errors = m_log.errors();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.front(), "ウィンドウの生成に失敗しました");
    EXPECT_EQ(g_pWindow, nullptr);
}

TEST_F(HostedGameTest, StopHaltsUpdatesButNotDrawingNorParticles)
{
    ASSERT_TRUE(App::setup());
    auto* screen = new CountingScreen();
    struct Seen {
        int updates, draws;
        float sparkX;
        std::int32_t sparkLife;
    };
    std::vector<Seen> seen;  // at the start of passes 3 and 5
    // The callback runs before its pass updates and draws, so the counts seen at pass 3 come from
    // passes 1 and 2.
    g_nullPlatform.onPump = [screen, &seen](int pump) {
        if (pump == 1) {
            g_pGameProcess->changeState(screen);
            // One spark flying along x at 60 units a second, for 100 frames.
            g_pParticleGroup->emit(1, Vec3{0, 10, 0}, 0, 0, 0, 0, 60, 0, 100, 0, Vec3{}, Vec3{}, 0xffffffffu);
            kolo_stop();
        }
        if (pump == 3 || pump == 5) {
            const Particle& spark = *g_pParticleGroup->m_particles.at(0);
            seen.push_back({screen->updates, screen->draws, spark.pos.x, spark.life});
        }
        if (pump == 3) {
            // Comes after the snapshot and takes effect in this same pass, so passes 3 and 4 make
            // the two updates seen at pass 5.
            kolo_start();
        }
        return pump == 5;
    };
    App::mainLoop();
    ASSERT_EQ(seen.size(), 2u);
    // Passes 1 and 2 paused: drawn, the spark flew on, the screen stood still.
    EXPECT_EQ(seen[0].updates, 0);
    EXPECT_EQ(seen[0].draws, 2);
    // At 60 units a second a pass moves the spark one unit, a step of 1/60 s, and takes one frame
    // off its life: after two passes x is 2 and life is 100 - 2 = 98.
    EXPECT_NEAR(seen[0].sparkX, 2.0f, 1e-5f);
    EXPECT_EQ(seen[0].sparkLife, 98);
    // Passes 3 and 4 after kolo_start: updated from where the game stood.
    EXPECT_EQ(seen[1].updates, 2);
    EXPECT_EQ(seen[1].draws, 4);
    EXPECT_NEAR(seen[1].sparkX, 4.0f, 1e-5f);
    EXPECT_EQ(seen[1].sparkLife, 96);
}

TEST_F(HostedGameTest, AddedLivesReachThePlayerOnlyWhileItExists)
{
    kolo_add_life();  // no player yet
    ASSERT_TRUE(App::setup());
    std::vector<std::int32_t> lives;  // as each pass sees them, after the hand-over
    g_nullPlatform.onPump = [&lives](int pump) {
        lives.push_back(g_pPlayer->m_life);
        if (pump == 1) {
            kolo_add_life();
            kolo_add_life();
        }
        if (pump == 2) {
            kolo_stop();  // paused: the lives still arrive
            for (int i = 0; i < 4; ++i) {
                kolo_add_life();
            }
        }
        return pump == 3;
    };
    App::mainLoop();
    // Lives added during a pass show at the next: 0 at pass 1, as the call before setup was
    // dropped, then 0 + 2 = 2, then 2 + 4 = 6.
    EXPECT_EQ(lives, (std::vector<std::int32_t>{0, 2, 6}));

    kolo_add_life();  // still pending when the game ends: it goes with the player
    App::teardown();
    kolo_add_life();  // and after shut-down
    g_pGameProcess->changeState(nullptr);
    delete g_pGameProcess;
    g_pGameProcess = nullptr;
    ASSERT_TRUE(App::setup());
    lives.clear();
    // Ends the loop at its first pass, after one reading of the new player's lives.
    g_nullPlatform.onPump = [&lives](int) {
        lives.push_back(g_pPlayer->m_life);
        return true;
    };
    App::mainLoop();
    EXPECT_EQ(lives, (std::vector<std::int32_t>{0})) << "the next game's player starts without them";
}

}  // namespace
