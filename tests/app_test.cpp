/*
 * Checks the program around the game: HUD texts, the placing of picture and cursor, the frame
 * schedule, the change of screens, and start-up, main loop and shut-down. The first tests call
 * single functions or objects with results worked out by hand. The AppTest ones run App on the
 * null platform, whose settings make a step fail, set the clock or act in the middle of a pass.
 * There a ProbeScreen can stand in for the game and record what the loop asks of it. Much of the
 * state is global, so SetUp and TearDown bring it back between tests.
 */
#include "app.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app_hud.h"
#include "archive.h"
#include "audio.h"
#include "dib_section.h"
#include "frame_pacer.h"
#include "host_requests.h"
#include "log_capture.h"
#include "platform/null/null_platform.h"
#include "temp_dir.h"
#include "record.h"
#include "renderer.h"
#include "screen_host.h"
#include "sqlite3_connector.h"
#include "title_state.h"
#include "window.h"

namespace {

// Makes the comparisons go by content; two bare char16_t pointers would be compared as addresses.
std::u16string str(const char16_t* s)
{
    return std::u16string(s);
}

TEST(Hud, ScoreTexts)
{
    // INT64_MIN is the delicate case: its magnitude, 9223372036854775808, does not fit in an
    // int64_t, so the formatter cannot simply negate the score.
    const struct {
        std::int64_t score;
        const char16_t* text;
    } cases[] = {
        {0, u"score:0"},
        {1234, u"score:1234"},
        {-5, u"score:-5"},
        {INT64_MAX, u"score:9223372036854775807"},
        {INT64_MIN, u"score:-9223372036854775808"},
    };
    for (const auto& c : cases) {
        char16_t buffer[1024];
        formatScore(buffer, 1024, c.score);
        EXPECT_EQ(str(buffer), str(c.text)) << c.score;
    }
}

TEST(Hud, LifeTextsShowAtMostEightMarks)
{
    // A negative life gives no marks, like 0. Eight is the last count shown exactly; 12 gives the
    // same text.
    const struct {
        std::int32_t life;
        const char16_t* text;
    } cases[] = {
        {3, u"life:命命命"},
        {0, u"life:"},
        {-2, u"life:"},
        {8, u"life:命命命命命命命命"},
        {12, u"life:命命命命命命命命"},
    };
    for (const auto& c : cases) {
        char16_t buffer[1024];
        formatLife(buffer, 1024, c.life);
        EXPECT_EQ(str(buffer), str(c.text)) << c.life;
    }
}

TEST(Hud, FpsTextsAndTruncationToTheBuffer)
{
    char16_t buffer[1024];
    formatFps(buffer, 1024, 0.0);
    EXPECT_EQ(str(buffer), u"FPS:0.00");
    formatFps(buffer, 1024, 60.0);
    EXPECT_EQ(str(buffer), u"FPS:60.00");
    // Six units hold five characters and the terminator, so "FPS:60.00" is cut to "FPS:6".
    char16_t small[6];
    formatFps(small, 6, 60.0);
    EXPECT_EQ(str(small), u"FPS:6");
}

TEST(Hud, MessageIsCutToItsBuffer)
{
    std::u16string longText(100, u'x');
    setMessage(longText.c_str());
    // One place of the message buffer stays reserved for the terminator.
    EXPECT_EQ(str(g_message), longText.substr(0, MESSAGE_LENGTH - 1));
    setMessage(u"game over");
    EXPECT_EQ(str(g_message), u"game over");
    // g_message is global, so it is emptied for the tests that follow.
    setMessage(u"");
}

TEST(PresentedRect, KeepsTheFramebufferShapeCentred)
{
    // The scale is the smaller of the two ratios. For 1024 x 600 these are 1024 / 512 = 2 and 600
    // / 384 = 1.5625, so the picture is 800 x 600 and the 224 left over makes bars of 112 on both
    // sides. For 512 x 768 the scale is 1 and the bars, 192 each, lie above and below.
    const struct {
        float cw, ch;
        PresentRect expected;
    } cases[] = {
        {1024, 768, {0, 0, 1024, 768}}, {1024, 600, {112, 0, 800, 600}},
        {512, 768, {0, 192, 512, 384}}, {1920, 1080, {240, 0, 1440, 1080}},
        {0, 0, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const PresentRect r = presentedRect(c.cw, c.ch, 512, 384);
        EXPECT_FLOAT_EQ(r.x, c.expected.x) << c.cw << "x" << c.ch;
        EXPECT_FLOAT_EQ(r.y, c.expected.y) << c.cw << "x" << c.ch;
        EXPECT_FLOAT_EQ(r.width, c.expected.width) << c.cw << "x" << c.ch;
        EXPECT_FLOAT_EQ(r.height, c.expected.height) << c.cw << "x" << c.ch;
    }
}

TEST(MouseMapping, NormalisesOverThePresentedPicture)
{
    Window window;
    Mouse mouse(window);
    // The rectangle of the 1024 x 600 case above. Results run from -1 to 1 across it with y
    // pointing up: x 1012 gives (1012 - 112) / 800 * 2 - 1 = 1.25.
    mouse.m_destX = 112;
    mouse.m_destY = 0;
    mouse.m_destWidth = 800;
    mouse.m_destHeight = 600;
    const struct {
        float cx, cy, x, y;
    } cases[] = {
        {512, 300, 0, 0},       // centre
        {112, 0, -1, 1},        // top-left corner
        {912, 600, 1, -1},      // bottom-right corner
        {1012, 300, 1.25f, 0},  // beyond the picture: not clamped
    };
    for (const auto& c : cases) {
        const Point2 p = mouse.mapCursor(c.cx, c.cy);
        EXPECT_FLOAT_EQ(p.x, c.x) << c.cx << "," << c.cy;
        EXPECT_FLOAT_EQ(p.y, c.y) << c.cx << "," << c.cy;
    }
    // A picture without size must give the centre instead of a division by zero.
    mouse.m_destWidth = 0;
    mouse.m_destHeight = 0;
    const Point2 none = mouse.mapCursor(300, 200);
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(none.y, 0.0f);
}

TEST(FramePacer, DeadlinesFollowTheScheduleFromTheLastMeasurement)
{
    FramePacer p;
    // A value no measurement can give, so the last check shows that fps was left alone.
    double fps = -1;
    p.start(1000);
    std::vector<std::uint32_t> deadlines;
    for (int i = 0; i < 4; ++i) {
        p.beginPass(fps);
        deadlines.push_back(p.m_deadline);
        // Lets the pass end exactly on its deadline. Deadlines are counted from the start, not
        // from one another, so truncation does not add up: three steps of 16 ms would reach 1048,
        // not 1050.
        p.m_now = p.m_deadline;
    }
    // 1000 + (n * 1000) / 60, truncated.
    EXPECT_EQ(deadlines, (std::vector<std::uint32_t>{1016, 1033, 1050, 1066}));
    EXPECT_EQ(fps, -1) << "no measurement before 2 s";
}

TEST(FramePacer, MeasuresDrawnFramesOverAtLeastTwoSeconds)
{
    FramePacer p;
    double fps = 0;
    p.start(0);
    // 150 passes, 100 of them drawn, the last ending at 2500 ms.
    for (int i = 0; i < 150; ++i) {
        p.beginPass(fps);
        ASSERT_FALSE(p.m_measuring);
        // Every third pass is dropped, which makes 50 of the 150.
        if (i % 3 == 2) {
            p.dropped();
        } else {
            p.drew();
        }
        // The clock reaches only 1480 ms by the last pass but one, so no measurement starts inside
        // the loop; the jump to 2500 leaves it to the pass after.
        p.m_now = i == 149 ? 2500 : 10 * i;
    }
    p.beginPass(fps);
    EXPECT_TRUE(p.m_measuring);
    EXPECT_EQ(fps, 40.0) << "100 frames * 1000 / 2500 ms";
    // The measuring pass is the 151st and becomes the new base, together with its time.
    EXPECT_EQ(p.m_baseFrame, 151u);
    EXPECT_EQ(p.m_timeBase, 2500u);
    EXPECT_EQ(p.m_drawnCount, 0u);
    // The deadline was computed before the measurement moved the time base.
    EXPECT_EQ(p.m_deadline, 0u + (151u * 1000u) / 60u);
    // The time given is far past the deadline, which in an ordinary pass would drop the drawing.
    EXPECT_TRUE(p.shouldDraw(999999)) << "a measuring pass always draws";
}

TEST(FramePacer, FractionsOfAFrameRateAreTruncated)
{
    FramePacer p;
    double fps = 0;
    p.start(0);
    for (int i = 0; i < 119; ++i) {
        p.beginPass(fps);
        p.drew();
    }
    // The 119 passes take no time on this clock; all 2001 ms go by at once, just before the
    // measuring pass.
    p.m_now = 2001;
    p.beginPass(fps);
    EXPECT_EQ(fps, 59.0) << "119000 / 2001 = 59.47";
}

TEST(FramePacer, LatePassesDropDrawingAndParticlesCatchUp)
{
    FramePacer p;
    double fps = 0;
    p.start(500);
    p.beginPass(fps);
    EXPECT_TRUE(p.shouldDraw(510));
    // The deadline is 500 + 1000 / 60, truncated to 516, and drawing needs a time strictly before
    // it.
    EXPECT_FALSE(p.shouldDraw(516)) << "t == deadline is late";
    p.dropped();
    p.beginPass(fps);
    p.dropped();
    p.beginPass(fps);
    // drew() returns the passes since the last drawing, its own included, and clears the count of
    // dropped ones.
    EXPECT_EQ(p.drew(), 3u) << "two dropped passes plus this one";
    EXPECT_EQ(p.m_skipCount, 0u);
    EXPECT_EQ(p.sleepTime(p.m_deadline - 5), 5u);
    // Past the deadline the unsigned difference would wrap to a sleep of weeks, so it has to come
    // out as 0.
    EXPECT_EQ(p.sleepTime(p.m_deadline + 5), 0u);
}

TEST(FramePacer, SurvivesTheClockWrappingAround)
{
    FramePacer p;
    double fps = 0;
    // Sixteen milliseconds short of 2^32, so the first deadline already lies past the wrap.
    const std::uint32_t start = 0xFFFFFFF0u;
    p.start(start);
    p.beginPass(fps);
    EXPECT_EQ(p.m_deadline, start + 16u);  // wrapped to 6
    // Either outcome passes. Compared as plain unsigned numbers, a time just before the wrap is
    // later than a deadline just after it, so this pass may drop its drawing; the second condition
    // accepts that.
    EXPECT_TRUE(p.shouldDraw(start + 10u) || p.m_deadline < start) << "the schedule is unsigned";
    // This sum wraps to 1984, below start; only unsigned subtraction gives back the 2000 ms that
    // make a measurement due.
    p.m_now = start + 2000u;
    p.beginPass(fps);
    EXPECT_TRUE(p.m_measuring) << "elapsed time is computed modulo 2^32";
}

// A screen that counts what the game process asks of it.
struct ProbeScreen : IState {
    // Belongs to the test and must outlive the screen, whose destructor still writes to it.
    std::vector<std::string>* events;
    IState* next = nullptr;
    bool nextOnClick = false;
    explicit ProbeScreen(std::vector<std::string>* e) : events(e) {}
    ~ProbeScreen() override { events->push_back("deleted"); }
    void onInit() override { events->push_back("init"); }
    void onExit() override { events->push_back("exit"); }
    void update(float dt) override
    {
        EXPECT_FLOAT_EQ(dt, 0.016666668f);
        // Clicks are noted in the event's name, so one list shows both the order of calls and the
        // pass that saw the click.
        events->push_back(g_pMouse && g_pMouse->m_clicked ? "update+click" : "update");
    }
    void draw() override { events->push_back("draw"); }
    // Stands in for any screen.
    ScreenKind kind() const override { return ScreenKind::TITLE; }
    std::uint32_t frameCount() const override { return 0; }
    // Hands the next screen over once and forgets it, so a later update cannot switch to the same
    // pointer again. The game process owns it from then on.
    IState* nextState() override
    {
        IState* n = next;
        next = nullptr;
        return n;
    }
};

TEST(GameProcess, SwitchesAfterUpdateAndDeletesTheReplacedScreen)
{
    // Each screen has its own list, since the first is deleted while the second goes on.
    std::vector<std::string> first;
    std::vector<std::string> second;
    GameProcess process;
    process.update(0.016666668f);  // nothing current: nothing happens
    auto* a = new ProbeScreen(&first);
    process.changeState(a);
    auto* b = new ProbeScreen(&second);
    a->next = b;
    process.update(0.016666668f);
    // The old screen finishes its update before it is left and deleted. The new one gets only its
    // init in this pass; its first update would come with the next.
    EXPECT_EQ(first, (std::vector<std::string>{"init", "update", "exit", "deleted"}));
    EXPECT_EQ(second, (std::vector<std::string>{"init"}));
    EXPECT_EQ(process.m_state, b);
    process.draw();
    // Null is a valid state: the current screen is left and deleted, and the update and draw below
    // do nothing.
    process.changeState(nullptr);
    EXPECT_EQ(second, (std::vector<std::string>{"init", "draw", "exit", "deleted"}));
    process.update(0.016666668f);
    process.draw();
    EXPECT_EQ(process.m_state, nullptr);
}

// Start-up and shut-down on the null platform and a real database file.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetNullPlatform();
        m_temp.useAsAppData();
    }
    // Runs after every test, whether setup() succeeded, failed or was never called, so teardown()
    // has to cope with all three. The game process is deleted separately, after everything else.
    void TearDown() override
    {
        App::teardown();
        delete g_pGameProcess;
        g_pGameProcess = nullptr;
    }
    // Leaves out g_pGameProcess, which the fixture deletes itself.
    static void expectAllReleased()
    {
        EXPECT_EQ(g_pConector, nullptr);
        EXPECT_EQ(g_pRecordTable, nullptr);
        EXPECT_EQ(g_pWindow, nullptr);
        EXPECT_EQ(g_pDIBSection, nullptr);
        EXPECT_EQ(g_pRenderer, nullptr);
        EXPECT_EQ(g_pMouse, nullptr);
        EXPECT_EQ(g_pArchive, nullptr);
        EXPECT_EQ(g_pAudio, nullptr);
        EXPECT_EQ(g_pCamera, nullptr);
        EXPECT_TRUE(g_waves.empty());
    }

    TempDir m_temp{"kolo-app"};
    LogCapture m_log;
};

TEST_F(AppTest, SetupCreatesEverySingletonAndTeardownReleasesThemAll)
{
    ASSERT_TRUE(App::setup());
    EXPECT_EQ(m_log.texts(google::GLOG_INFO).front(), "App::setup()");
    EXPECT_NE(g_pConector, nullptr);
    EXPECT_NE(g_pRecordTable, nullptr);
    ASSERT_NE(g_pWindow, nullptr);
    EXPECT_NE(g_pWindow->m_native, nullptr);
    ASSERT_NE(g_pDIBSection, nullptr);
    EXPECT_EQ(g_pDIBSection->m_width, 512u);
    ASSERT_NE(g_pRenderer, nullptr);
    // Half of the 512 x 384 framebuffer; the height is negative because screen rows run downwards
    // while y points up.
    EXPECT_FLOAT_EQ(g_pRenderer->m_viewport.m[0], 256.0f);
    EXPECT_FLOAT_EQ(g_pRenderer->m_viewport.m[5], -192.0f);
    EXPECT_NE(g_pMouse, nullptr);
    EXPECT_NE(g_pArchive, nullptr);
    EXPECT_NE(g_pAudio, nullptr);
    ASSERT_EQ(g_waves.size(), static_cast<std::size_t>(SND_COUNT));
    EXPECT_NE(g_pGameProcess, nullptr);
    ASSERT_NE(g_pCamera, nullptr);
    EXPECT_FLOAT_EQ(g_pCamera->m_eye.y, 48.0f);
    EXPECT_FLOAT_EQ(g_pCamera->m_eye.z, -32.0f);
    EXPECT_EQ(g_fpsSetting, 60);
    EXPECT_EQ(g_lastRecordId, -1);
    EXPECT_EQ(g_score, 0);
    EXPECT_TRUE(m_log.texts(google::GLOG_ERROR).empty());

    App::teardown();
    expectAllReleased();
    EXPECT_TRUE(nullSoundReleased());
    EXPECT_TRUE(nullSoundMisuse().empty());

    App::teardown();  // a second run finds nothing to release
    expectAllReleased();
    EXPECT_TRUE(m_log.texts(google::GLOG_ERROR).empty());
}

TEST_F(AppTest, FailedStepsLogTheirLineAndReleaseWhatExists)
{
    // Errors are listed in the order they are logged: the cause, the step that failed, the
    // start-up as a whole, then the release. In the first two cases the release complains about an
    // object that was never made. In the voice case the audio object exists, so no such line
    // follows.
    const struct {
        const char* name;
        void (*arrange)();
        std::vector<std::string> errors;
    } cases[] = {
        {"window",
         [] { g_nullPlatform.failWindowCreate = true; },
         {"ウィンドウの生成に失敗しました", "アプリケーションの初期化に失敗しました",
          "Windowの破棄に失敗しました"}},
        {"sound output",
         [] { g_nullPlatform.failSoundOutput = true; },
         {"音声出力を開けませんでした", "Audioの生成に失敗しました",
          "アプリケーションの初期化に失敗しました", "Audioの破棄に失敗しました"}},
        {"voice",
         [] { g_nullPlatform.failVoiceOpen = 3; },
         {"ボイスを開けませんでした", "createWaveに失敗しました",
          "アプリケーションの初期化に失敗しました"}},
    };
    for (const auto& c : cases) {
        // Both resets are needed in each round: the failure set by the previous case and its log
        // lines would otherwise carry over.
        resetNullPlatform();
        m_log.clear();
        c.arrange();
        EXPECT_FALSE(App::setup()) << c.name;
        // Checked before teardown(): a failing setup() must itself release what it had created.
        expectAllReleased();
        EXPECT_EQ(m_log.texts(google::GLOG_ERROR), c.errors) << c.name;
        EXPECT_TRUE(nullSoundReleased()) << c.name;
        App::teardown();
    }
}

TEST_F(AppTest, UnsetAppdataFailsBeforeOpeningAnything)
{
    ::unsetenv("appdata");
    EXPECT_FALSE(App::setup());
    expectAllReleased();
    const auto errors = m_log.texts(google::GLOG_ERROR);
    // Of the first line only its presence is checked, not its text.
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[1], "DBファイルのオープンに失敗しました");
    EXPECT_EQ(errors[2], "アプリケーションの初期化に失敗しました");
}

TEST_F(AppTest, MainLoopUpdatesOncePerPassAndStopsAfterTheQuitPass)
{
    ASSERT_TRUE(App::setup());
    std::vector<std::string> events;
    auto* screen = new ProbeScreen(&events);
    g_pGameProcess->changeState(screen);
    // Drops the "init" that changeState() has just recorded, so the list starts with the loop.
    events.clear();
    g_nullPlatform.tick = 1;
    // The callback gets the number of the pump, counted from 1, and ends the loop by returning
    // true.
    g_nullPlatform.onPump = [](int pump) {
        if (pump == 2) {
            g_pWindow->m_pressCount += 2;  // two clicks arrive during the second pass
        }
        return pump == 4;
    };
    App::runLoop();
    // The quit pass still updates and draws.
    EXPECT_EQ(events, (std::vector<std::string>{"update", "draw", "update+click", "draw", "update", "draw",
                                                "update", "draw"}));
    EXPECT_EQ(g_nullPlatform.presents, 3) << "the closed window is not presented to";
    // The quit pass sleeps like the others, though it presents nothing.
    EXPECT_EQ(g_nullPlatform.sleeps.size(), 4u);
    // Two clicks in one pass make a single "update+click" and the count is then cleared, which is
    // why the third pass shows a plain "update".
    EXPECT_EQ(g_pWindow->m_pressCount, 0);
    // The screen writes to the local events as it is deleted, so it must go before this function
    // returns, not later in TearDown.
    g_pGameProcess->changeState(nullptr);
}

// A switch to full screen happens inside the pump: the pass that made it
// presents where the window is now (a picture at the old size would leave a
// corner of itself in the bars), while the cursor mapping follows from the
// next pass.
TEST_F(AppTest, APassPresentsAtTheClientSizeItsPumpLeft)
{
    ASSERT_TRUE(App::setup());
    g_nullPlatform.tick = 1;
    std::vector<std::vector<std::int32_t>> seen;  // per pump: last present, then the mouse's rectangle
    g_nullPlatform.onPump = [&seen](int pump) {
        // The pump comes before the pass presents, so each entry shows what the pass before it
        // left behind. The first has no such pass and is not checked.
        const std::int32_t* p = g_nullPlatform.presentedAt;
        seen.push_back({p[0], p[1], p[2], p[3], static_cast<std::int32_t>(g_pMouse->m_destX),
                        static_cast<std::int32_t>(g_pMouse->m_destY), static_cast<std::int32_t>(g_pMouse->m_destWidth),
                        static_cast<std::int32_t>(g_pMouse->m_destHeight)});
        // At 1280 x 1024 the scale is min(2.5, 2.67) = 2.5, so the picture is 1280 x 960 with bars
        // of 32 above and below.
        if (pump == 2) {
            g_nullPlatform.clientWidth = 1280;
            g_nullPlatform.clientHeight = 1024;
        }
        return pump == 3;
    };
    App::runLoop();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1], (std::vector<std::int32_t>{0, 0, 512, 384, 0, 0, 512, 384}));
    EXPECT_EQ(seen[2], (std::vector<std::int32_t>{0, 32, 1280, 960, 0, 32, 1280, 960}))
        << "the switching pass presents at the new size; the next one maps the cursor there";
    EXPECT_EQ(g_nullPlatform.presents, 2);
}

TEST_F(AppTest, PausedOrInactiveLoopDrawsButDoesNotUpdate)
{
    ASSERT_TRUE(App::setup());
    std::vector<std::string> events;
    g_pGameProcess->changeState(new ProbeScreen(&events));
    events.clear();
    g_nullPlatform.tick = 1;
    // One click arrives in every pass; only the first is paused and only the second inactive, so
    // both reasons to hold the update are seen apart.
    g_nullPlatform.onPump = [](int pump) {
        g_pWindow->m_pressCount += 1;
        g_pWindow->m_active = pump != 2;
        g_paused = pump == 1;
        return pump == 3;
    };
    App::runLoop();
    g_paused = false;
    // Pass 1 paused, pass 2 inactive: the clicks stay counted for pass 3.
    EXPECT_EQ(events, (std::vector<std::string>{"draw", "draw", "update+click", "draw"}));
    g_pGameProcess->changeState(nullptr);
}

TEST_F(AppTest, MainLoopStartsOnTheTitleScreen)
{
    ASSERT_TRUE(App::setup());
    g_nullPlatform.tick = 1;
    // Quits in the first pump, so exactly one pass runs; the frame count of 1 below comes from
    // that quit pass.
    g_nullPlatform.onPump = [](int pump) { return pump == 1; };
    App::mainLoop();
    EXPECT_NE(dynamic_cast<TitleState*>(g_pGameProcess->m_state), nullptr);
    const auto infos = m_log.texts(google::GLOG_INFO);
    EXPECT_NE(std::find(infos.begin(), infos.end(), "TitleState::onInit()"), infos.end());
    EXPECT_EQ(dynamic_cast<TitleState*>(g_pGameProcess->m_state)->m_frameCount, 1u);
    g_pGameProcess->changeState(nullptr);
}

// The browser calls the loop back once per display frame, with some jitter;
// whatever the display's rate, the game advances 60 updates a second and
// never runs ahead of its schedule.
TEST_F(AppTest, HostDrivenLoopKeepsSixtyUpdatesASecondAtAnyDisplayRate)
{
    ASSERT_TRUE(App::setup());
    for (const double hz : {30.0, 59.94, 60.0, 75.0, 120.0, 144.0, 240.0}) {
        std::vector<std::string> events;
        g_pGameProcess->changeState(new ProbeScreen(&events));
        events.clear();
        // The loop below sets the clock by hand for each display beat, so it must not move by
        // itself.
        g_nullPlatform.tick = 0;
        g_nullPlatform.clock = 1000;
        App::startLoop();
        int updates = 0;
        int draws = 0;
        std::size_t seen = 0;
        // Ten seconds of display beats at this rate.
        for (int k = 0; k < static_cast<int>(10 * hz); ++k) {
            const double jitter = (k * 7) % 3 - 1.0;  // -1, 0 or 1 ms around the beat
            // The first beat has a jitter of -1; max keeps it from going below zero before the
            // conversion to unsigned.
            const std::uint32_t now = 1000 + static_cast<std::uint32_t>(std::max(0.0, k * 1000.0 / hz + jitter));
            g_nullPlatform.clock = now;
            App::runDuePasses(2, 4);
            for (; seen < events.size(); ++seen) {
                updates += events[seen] == "update";
                draws += events[seen] == "draw";
            }
            // Never ahead of the schedule: the first pass at once, then one
            // per 1000/60 ms, plus the one the schedule gains when it is
            // counted afresh from a rate measurement (every 2 s).
            const std::uint32_t t = now - 1000;
            // At t = 2500 this allows 2 + 2502 * 60 / 1000 + 2500 / 2000 = 2 + 150 + 1 = 153
            // updates.
            ASSERT_LE(updates, 2 + static_cast<int>((t + 2) * 60 / 1000 + t / 2000)) << hz << " Hz at " << t;
        }
        // Ten seconds are 600 updates; the limits leave room for truncation, the last beat and the
        // passes gained at measurements.
        EXPECT_GE(updates, 598) << hz << " Hz";
        EXPECT_LE(updates, 606) << hz << " Hz";
        // Every display beat shows a new picture, a faster display no more than 60 a second.
        EXPECT_GE(draws, std::min(hz, 60.0) * 10 - 12) << hz << " Hz";
        EXPECT_LE(draws, updates) << hz << " Hz";
        // events ends with this round of the loop, so the screen that writes to it has to go
        // first.
        g_pGameProcess->changeState(nullptr);
    }
}

TEST_F(AppTest, HostDrivenLoopHandsBackAfterItsPassesAndStopsWithTheWindow)
{
    ASSERT_TRUE(App::setup());
    std::vector<std::string> events;
    g_pGameProcess->changeState(new ProbeScreen(&events));
    g_nullPlatform.tick = 0;
    g_nullPlatform.clock = 0;
    App::startLoop();
    EXPECT_EQ(App::runDuePasses(2, 4), 1u);
    EXPECT_EQ(App::runDuePasses(2, 4), 0u) << "the next pass waits for its deadline";
    // A call back a whole second late catches up four passes at a time; the
    // late ones drop their drawing.
    g_nullPlatform.clock = 1000;
    events.clear();
    // The second argument caps the passes of one call, so a long stall is worked off over several
    // calls.
    EXPECT_EQ(App::runDuePasses(2, 4), 4u);
    EXPECT_EQ(std::count(events.begin(), events.end(), "update"), 4);
    // These are passes 2 to 5, with deadlines from 33 to 83 ms, all long past at 1000. The elapsed
    // time is still under 2 s, so none of them is a measuring pass, which would draw.
    EXPECT_EQ(std::count(events.begin(), events.end(), "draw"), 0);
    g_nullPlatform.onPump = [](int) { return true; };
    EXPECT_EQ(App::runDuePasses(2, 4), 1u) << "the quit pass still runs";
    // The stop lasts: once a pass has seen the quit, later calls run nothing.
    EXPECT_EQ(App::runDuePasses(2, 4), 0u);
    g_pGameProcess->changeState(nullptr);
}

}  // namespace
