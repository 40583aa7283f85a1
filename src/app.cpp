// Start-up and shut-down of every singleton, and the frame loop.
#include "app.h"

#include <cstdlib>
#include <string>

#include <glog/logging.h>

#include "app_hud.h"
#include "app_replay.h"
#include "app_replay_hooks.h"
#include "archive.h"
#include "audio.h"
#include "dib_section.h"
#include "enemy.h"
#include "frame_pacer.h"
#include "frame_step.h"
#include "game_end.h"
#include "host_requests.h"
#include "particle.h"
#include "player.h"
#include "record.h"
#include "renderer.h"
#include "screen_host.h"
#include "test_state.h"
#include "text.h"
#include "title_state.h"
#include "util.h"
#include "window.h"

namespace {

constexpr std::size_t HUD_BUFFER = 1024;

// Ends a failed start-up: the failing step's message (none when the step has
// logged it itself), the general one, then the release of what exists.
bool fail(const char* message)
{
    if (message) {
        LOG(ERROR) << message;
    }
    LOG(ERROR) << "アプリケーションの初期化に失敗しました";
    App::teardown();
    return false;
}

template <typename T>
void release(T*& p)
{
    delete p;
    p = nullptr;
}

}  // namespace

bool App::setup(const char* database)
{
    LOG(INFO) << "App::setup()";

    std::string dbPath = database ? database : "";
    if (!database && !appDataPath(DATABASE_SUFFIX, dbPath)) {
        LOG(ERROR) << "環境変数appdataが設定されていません";
        return fail("DBファイルのオープンに失敗しました");
    }
    // Logs the connector's or the table's failure line itself.
    if (!setupRecords(dbPath)) {
        return fail(nullptr);
    }

    g_pWindow = new Window();
    if (failed(g_pWindow->create())) {
        return fail("ウィンドウの生成に失敗しました");
    }
    g_pDIBSection = new DIBSection();
    if (failed(g_pDIBSection->create(g_pWindow))) {
        return fail("DIBSectionの生成に失敗しました");
    }
    g_pRenderer = new Renderer(g_pWindow, g_pDIBSection);
    g_pMouse = new Mouse(*g_pWindow);
    g_pArchive = new Archive(kolo_archive_image, kolo_archive_image_size);

    g_pAudio = new Audio();
    if (failed(g_pAudio->create())) {
        return fail("Audioの生成に失敗しました");
    }
    const bool loaded = loadSoundBank([](const char* key, std::size_t keySize, std::size_t* valueSize) {
        return static_cast<const void*>(g_pArchive->find(key, keySize, valueSize));
    });
    if (!loaded) {
        // The bank has logged which sound it could not load.
        return fail(nullptr);
    }

    g_pGameProcess = new GameProcess();
    g_pParticleGroup = new ParticleGroup();
    g_pCamera = new Camera();
    g_pRenderer->setViewport(viewportMatrix(g_pDIBSection->m_width, g_pDIBSection->m_height));
    g_pPlayer = new Player();
    g_pPlayer->m_gameOver = endGame;
    g_pReplayHooks = new ReplayHooks();
    g_fpsSetting = 60;
    openAddedLives();
    g_pCamera->m_height = 600.0f;
    g_pCamera->m_distance = 400.0f;
    g_pCamera->update();
    g_lastRecordId = -1;
    g_score = 0;
    return true;
}

void App::teardown()
{
    LOG(INFO) << "App::teardown()";
    closeAddedLives();
    stopReplay();
    release(g_pReplayHooks);
    release(g_pPlayer);
    release(g_pParticleGroup);
    release(g_pCamera);
    release(g_pArchive);
    release(g_pRenderer);
    // The waves from the back, then the engine itself.
    unloadSoundBank();
    release(g_pMouse);
    if (g_pDIBSection) {
        if (failed(g_pDIBSection->destroy())) {
            LOG(ERROR) << "DIBSectionの破棄に失敗しました";
        }
        release(g_pDIBSection);
    }
    if (g_pWindow) {
        if (failed(g_pWindow->destroy())) {
            LOG(ERROR) << "Windowの破棄に失敗しました";
        }
        release(g_pWindow);
    }
    teardownRecords();
}

void App::mainLoop()
{
    g_pGameProcess->changeState(new TitleState());
    runLoop();
}

namespace {

// The loop's pacing between passes, shared by the blocking loop and the
// host-driven one.
FramePacer s_pacer;

// One pass up to its drawing; the wait until its deadline is the caller's.
void runPass()
{
    applyAddedLives();
    const float fw = static_cast<float>(g_pDIBSection->m_width);
    const float fh = static_cast<float>(g_pDIBSection->m_height);
    std::int32_t cw = 0;
    std::int32_t ch = 0;
    g_pWindow->clientSize(cw, ch);
    const PresentRect rect = presentedRect(static_cast<float>(cw), static_cast<float>(ch), fw, fh);
    s_pacer.beginPass(g_measuredFps);
    g_pMouse->m_destX = rect.x;
    g_pMouse->m_destY = rect.y;
    g_pMouse->m_destWidth = rect.width;
    g_pMouse->m_destHeight = rect.height;

    pumpMessages();
    bool updated = false;
    if (replayShowing()) {
        // The replay's input alone: the user's clicks meanwhile are dropped.
        g_pWindow->m_pressCount = 0;
        updated = feedReplayInput();
    } else if (!g_paused && g_pWindow->m_active) {
        g_pMouse->m_clicked = g_pWindow->m_pressCount > 0;
        g_pWindow->m_pressCount = 0;
        recordReplayInput();
        updated = true;
    }
    if (updated) {
        g_pGameProcess->update(FRAME_STEP);
        replayAfterUpdate();
    }
    noteTestPass(updated);

    if (s_pacer.shouldDraw(timeNow())) {
        g_pParticleGroup->update(s_pacer.drew());
        g_pDIBSection->clear();
        g_pRenderer->setProjection(perspective(fw / fh));
        g_pRenderer->m_view = g_pCamera->viewMatrix();
        App::draw();
        replayFrameDrawn();
        if (!g_pWindow->m_closed) {
            // The pump may have switched the window's mode: the picture goes
            // where the window is now. Drawn at the size it had, it would leave
            // a corner of itself in bars that are blackened only at the switch.
            g_pWindow->clientSize(cw, ch);
            const PresentRect shown = presentedRect(static_cast<float>(cw), static_cast<float>(ch), fw, fh);
            g_pWindow->present(*g_pDIBSection, static_cast<std::int32_t>(shown.x),
                               static_cast<std::int32_t>(shown.y), static_cast<std::int32_t>(shown.width),
                               static_cast<std::int32_t>(shown.height));
        }
    } else {
        s_pacer.dropped();
    }
}

}  // namespace

void App::startLoop()
{
    g_measuredFps = 0.0;
    s_pacer.start(timeNow());
}

void App::resumeLoop()
{
    s_pacer.start(timeNow());
}

void App::runLoop()
{
    startLoop();
    while (!g_pWindow->m_closed) {
        runPass();
        if (const std::uint32_t wait = s_pacer.sleepTime(timeNow())) {
            sleepFor(wait);
        }
        s_pacer.m_now = timeNow();
    }
}

std::uint32_t App::runDuePasses(std::uint32_t early, std::uint32_t maxPasses)
{
    std::uint32_t n = 0;
    for (; n < maxPasses && !g_pWindow->m_closed; ++n) {
        const std::uint32_t t = timeNow();
        const std::uint32_t wait = s_pacer.sleepTime(t);
        if (wait > early) {
            break;
        }
        // Where the blocking loop's sleep would have ended: a measurement
        // taken early must not move the schedule forward.
        s_pacer.m_now = t + wait;
        runPass();
    }
    return n;
}

void App::draw()
{
    char16_t text[HUD_BUFFER];
    drawField();
    g_pPlayer->draw();
    for (Enemy* enemy : g_enemyList) {
        enemy->draw();
    }
    g_pParticleGroup->draw();
    if (g_showScore) {
        formatScore(text, HUD_BUFFER, g_score);
        drawText(text, 0x00ffffff, 10.0f, 19.0f);
    }
    if (g_showLife) {
        formatLife(text, HUD_BUFFER, g_pPlayer->m_life);
        drawText(text, 0x00ffffff, 0.0f, 19.0f);
    }
    drawText(g_message, 0xffffffff, 3.0f, 10.0f);
    g_pGameProcess->draw();
    // The figure changes every two seconds at most: formatted only then.
    static double shownFps = -1.0;
    static char16_t fpsText[HUD_BUFFER];
    if (g_measuredFps != shownFps) {
        formatFps(fpsText, HUD_BUFFER, g_measuredFps);
        shownFps = g_measuredFps;
    }
    drawText(fpsText, 0x00ffffff, 0.0f, 18.0f);
}
