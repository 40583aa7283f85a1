// The densest wave's frames in the browser: the game's own update and draw of
// each frame, timed with the page's clock (performance.now), and the
// presentation onto the canvas apart. The scene is the one of scene_bench.cpp:
// pattern 25 (230 enemies) in a new game, played with the pointer on the
// picture's centre until an enemy first blows the player away, so that the
// hit burst flies among the contact sparks. Then the same scene runs in the
// page's own frame loop (the browser's call backs, App::runDuePasses) for a
// few seconds of page time, counting the updates it keeps up with. The
// medians and that rate go to Module.koloBench.
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "app.h"
#include "bench/densest_wave.h"
#include "dib_section.h"
#include "enemy.h"
#include "frame_step.h"
#include "game_state.h"
#include "particle.h"
#include "player.h"
#include "renderer.h"
#include "screen_host.h"
#include "util.h"
#include "window.h"

namespace {

constexpr int FRAMES = 60;
constexpr int REPETITIONS = 5;
// The frame loop's run, and its limits as the page's entry has them.
constexpr double LOOP_MS = 5000.0;
constexpr std::uint32_t EARLY_MS = 2;
constexpr std::uint32_t MAX_PASSES = 4;

void update()
{
    g_pMouse->m_clicked = false;
    g_pGameProcess->update(FRAME_STEP);
}

void draw()
{
    g_pParticleGroup->update(1);
    g_pDIBSection->clear();
    g_pRenderer->setProjection(perspective(512.0f / 384.0f));
    g_pRenderer->m_view = g_pCamera->viewMatrix();
    App::draw();
}

void present()
{
    g_pWindow->present(*g_pDIBSection, 0, 0, 512, 384);
}

bool reachPeak(const Camera& camera)
{
    seedAll();
    g_pParticleGroup->update(1000);
    *g_pCamera = camera;
    g_pRenderer->setProjection(perspective(512.0f / 384.0f));
    g_pRenderer->m_view = g_pCamera->viewMatrix();
    g_pGameProcess->changeState(new GameState());
    auto* game = static_cast<GameState*>(g_pGameProcess->m_state);
    openDensestPattern(*game);
    for (int f = 0; f < 2000; ++f) {
        update();
        draw();
        if (g_pPlayer->m_stat == P_ST_FUTTOBI) {
            return g_enemyList.size() == DENSEST_ENEMIES && g_pParticleGroup->activeCount() >= 1000;
        }
    }
    return false;
}

EM_JS(void, reportError, (const char* what), { Module.koloBench = {error: UTF8ToString(what)}; });

EM_JS(void, report, (double update, double draw, double present, double frame, int frames, double loopRate,
                     int loopEnemies), {
    Module.koloBench = {update: update, draw: draw, present: present, frame: frame, frames: frames,
                        loopRate: loopRate, loopEnemies: loopEnemies};
});

// Where the pointer is for the game: the page's pointer event.
EM_JS(void, pointAt, (int x, int y), {
    document.dispatchEvent(new PointerEvent('pointermove', {clientX: x, clientY: y, pointerType: 'mouse'}));
});

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double g_medians[4];
int g_frames;
double g_loopStart;
std::uint32_t g_loopPasses;

EM_BOOL loopFrame(double, void*)
{
    g_loopPasses += App::runDuePasses(EARLY_MS, MAX_PASSES);
    const double ms = emscripten_get_now() - g_loopStart;
    if (ms < LOOP_MS) {
        return EM_TRUE;
    }
    report(g_medians[0], g_medians[1], g_medians[2], g_medians[3], g_frames, g_loopPasses * 1000.0 / ms,
           static_cast<int>(g_enemyList.size()));
    return EM_FALSE;
}

}  // namespace

int main()
{
    // The database's folder, which the page's entry makes for the game.
    for (const char* folder : {"/appdata", "/appdata/quillmoth", "/appdata/quillmoth/tumblox"}) {
        mkdir(folder, 0755);
    }
    if (!App::setup()) {
        reportError("App::setup failed");
        return 0;
    }
    // The pointer on the centre of a picture presented at 512 x 384.
    g_pMouse->m_destWidth = 512.0f;
    g_pMouse->m_destHeight = 384.0f;
    pointAt(256, 192);
    const Camera camera = *g_pCamera;
    std::vector<double> updates, draws, presents, frames;
    for (int r = 0; r < REPETITIONS + 1; ++r) {
        if (!reachPeak(camera)) {
            reportError("the densest wave did not reach its peak");
            return 0;
        }
        for (int f = 0; f < FRAMES; ++f) {
            const double t0 = emscripten_get_now();
            update();
            const double t1 = emscripten_get_now();
            draw();
            const double t2 = emscripten_get_now();
            present();
            const double t3 = emscripten_get_now();
            // The first round only warms the particle pool and the engine.
            if (r > 0) {
                updates.push_back(t1 - t0);
                draws.push_back(t2 - t1);
                presents.push_back(t3 - t2);
                frames.push_back(t2 - t0);
            }
        }
    }
    g_medians[0] = median(updates);
    g_medians[1] = median(draws);
    g_medians[2] = median(presents);
    g_medians[3] = median(frames);
    g_frames = static_cast<int>(frames.size());
    if (!reachPeak(camera)) {
        reportError("the densest wave did not reach its peak");
        return 0;
    }
    App::startLoop();
    g_loopStart = emscripten_get_now();
    emscripten_request_animation_frame_loop(loopFrame, nullptr);
    return 0;
}
