// The densest wave in the Linux program's own frame loop: the scene of
// scene_bench.cpp (pattern 25, 230 enemies, played with the pointer on the
// picture's centre until an enemy first blows the player away) is reached
// without pacing, then App::runLoop runs on from it for about SECONDS
// (default 10) with the real window, events, pacing and presentation. Prints
// the lowest and the mean frame rate the game showed (FPS:...) and the CPU
// the process used meanwhile.
// Run by tools/perf/linux_densest_wave.sh on a private Xvfb.
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <SDL.h>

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

void project()
{
    g_pRenderer->setProjection(perspective(512.0f / 384.0f));
    g_pRenderer->m_view = g_pCamera->viewMatrix();
}

void frame()
{
    g_pMouse->m_clicked = false;
    g_pGameProcess->update(FRAME_STEP);
    g_pParticleGroup->update(1);
    g_pDIBSection->clear();
    project();
    App::draw();
}

bool reachPeak()
{
    seedAll();
    g_pParticleGroup->update(1000);
    project();
    g_pGameProcess->changeState(new GameState());
    auto* game = static_cast<GameState*>(g_pGameProcess->m_state);
    openDensestPattern(*game);
    for (int f = 0; f < 2000; ++f) {
        frame();
        if (g_pPlayer->m_stat == P_ST_FUTTOBI) {
            return g_enemyList.size() == DENSEST_ENEMIES && g_pParticleGroup->activeCount() >= 1000;
        }
    }
    return false;
}

// The pointer on the picture's centre, as the game reads it.
bool pointAtCentre()
{
    SDL_WarpMouseInWindow(static_cast<SDL_Window*>(g_pWindow->m_native), 256, 192);
    for (int i = 0; i < 200; ++i) {
        pumpMessages();
        float x = 0.0f;
        float y = 0.0f;
        g_pWindow->cursorPosition(x, y);
        if (x == 256.0f && y == 192.0f) return true;
        SDL_Delay(10);
    }
    return false;
}

Uint32 quit(Uint32, void*)
{
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
    return 0;
}

double cpuSeconds()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

bool makeDataFolder()
{
    std::string path;
    if (!appDataPath(LOG_DIRECTORY_SUFFIX, path)) return false;
    for (std::size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            if (mkdir(path.substr(0, i).c_str(), 0700) != 0 && errno != EEXIST) return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    if (!makeDataFolder()) {
        std::fprintf(stderr, "no data folder (XDG_DATA_HOME)\n");
        return 1;
    }
    if (!App::setup()) {
        std::fprintf(stderr, "App::setup failed\n");
        return 1;
    }
    int code = 0;
    if (!pointAtCentre()) {
        std::fprintf(stderr, "the pointer did not reach the picture's centre\n");
        code = 1;
    } else if (!reachPeak()) {
        std::fprintf(stderr, "the densest wave did not reach its peak\n");
        code = 1;
    } else {
        // The loop measures its frame rate every 2 s (what the game shows):
        // runs of a little more than that, each giving one measurement.
        const int runs = seconds / 2 > 0 ? seconds / 2 : 1;
        double lowest = 1e9;
        double sum = 0.0;
        std::string each;
        const double cpu = cpuSeconds();
        for (int r = 0; r < runs; ++r) {
            SDL_AddTimer(2200, quit, nullptr);
            App::runLoop();
            g_pWindow->m_closed = false;
            lowest = g_measuredFps < lowest ? g_measuredFps : lowest;
            sum += g_measuredFps;
            each += " " + std::to_string(static_cast<int>(g_measuredFps));
        }
        const double used = cpuSeconds() - cpu;
        std::printf(
            "densest wave, %d measurements of 2 s in the frame loop from its peak: lowest FPS:%.2f, "
            "mean %.2f (each:%s); %zu enemies left; CPU %.2f s (%.1f %% of one core)\n",
            runs, lowest, sum / runs, each.c_str(), g_enemyList.size(), used, 100.0 * used / (runs * 2.2));
    }
    App::teardown();
    SDL_Quit();
    return code;
}
