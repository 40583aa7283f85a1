#pragma once

// The whole game world on the null platform: App::setup with a temporary
// appdata folder, a fixed view and projection, a cursor that can be put over
// any floor point, and counts of the sounds played.

#include <gtest/gtest.h>

#include <string>

#include "app.h"
#include "audio.h"
#include "dib_section.h"
#include "enemy.h"
#include "frame_step.h"
#include "game_shutdown.h"
#include "log_capture.h"
#include "particle.h"
#include "platform/null/null_platform.h"
#include "player.h"
#include "record.h"
#include "renderer.h"
#include "screen_host.h"
#include "temp_dir.h"
#include "window.h"

class WorldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetNullPlatform();
        m_temp.useAsAppData();
        ASSERT_TRUE(App::setup());
        // What a drawn frame sets up, fixed for the test: the settled game camera.
        g_pCamera->m_eye = Vec3{0.0f, 600.0f, -400.0f};
        g_pRenderer->setProjection(perspective(512.0f / 384.0f));
        g_pRenderer->m_view = g_pCamera->viewMatrix();
        g_pMouse->m_destWidth = 512.0f;
        g_pMouse->m_destHeight = 384.0f;
        particleRandom().seed(7);
        clearSoundRecord();
    }
    void TearDown() override { shutDownGame(); }

public:
    // Puts the cursor over the floor point (x, z) of the current view.
    static void aimAt(float x, float z)
    {
        const Vec3 p = project(Vec3{x, 0.0f, z}, g_pRenderer->m_view * g_pRenderer->m_projection,
                               g_pRenderer->m_viewport);
        g_nullPlatform.cursorX = p.x;
        g_nullPlatform.cursorY = p.y;
    }

protected:
    // Times sound s was started since the last clearSoundRecord.
    static int plays(Sound s) { return nullVoiceState(g_waves[s]->m_voice).plays; }

    // One player update with or without a click.
    static void step(bool click = false)
    {
        g_pMouse->m_clicked = click;
        g_pPlayer->update(FRAME_STEP);
    }

    TempDir m_temp{"kolo-world"};
    LogCapture m_log;
};
