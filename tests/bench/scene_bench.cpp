// Whole frames of the game, built through its own code on the null platform:
// the title screen, the peak of the densest wave while a hit burst flies, a
// screen full of text, and the clearing of the whole framebuffer as the
// baseline.
// Each frame's update and draw are timed apart on the thread's CPU clock (the
// machine is shared: time spent descheduled is not the game's), and the heap
// allocations they make are counted.
#include <benchmark/benchmark.h>
#include <glog/logging.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app.h"
#include "app_replay.h"
#include "archive.h"
#include "bench/bench.h"
#include "bench/densest_wave.h"
#include "dib_section.h"
#include "enemy.h"
#include "enemy_generator.h"
#include "frame_step.h"
#include "game_state.h"
#include "particle.h"
#include "platform/null/null_platform.h"
#include "player.h"
#include "record.h"
#include "renderer.h"
#include "screen_host.h"
#include "text.h"
#include "title_state.h"
#include "window.h"
#include "util.h"

namespace {

std::int64_t cpuNow()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Per-frame samples of one scene, over all its repetitions.
struct SceneFigures {
    const char* name = "";
    bool updates = true;         // false: the scene has no update step
    std::vector<double> update;  // ns
    std::vector<double> draw;    // ns
    std::uint64_t allocations = 0;
};

enum SceneId { TITLE, DENSEST_WAVE, TEXT, CLEAR, SCENE_COUNT };

SceneFigures s_figures[SCENE_COUNT] = {
    {"1 title screen", true, {}, {}, 0},
    {"2 densest wave + hit burst", true, {}, {}, 0},
    {"3 text, 19 lines x 20 kanji", false, {}, {}, 0},
    {"4 baseline: clear", false, {}, {}, 0},
};

// The camera as start-up leaves it: every scene starts its screen from there,
// with the view of a frame drawn from it for the first update's cursor pick.
Camera s_camera;

void restoreCamera()
{
    *g_pCamera = s_camera;
    g_pRenderer->setProjection(perspective(512.0f / 384.0f));
    g_pRenderer->m_view = g_pCamera->viewMatrix();
}

// The world of App::setup on the null platform, with a private appdata folder; made
// by the first scene that needs it.
class World {
public:
    static void ensure()
    {
        static World world;
        s_alive = &world;
    }
    static void finish()
    {
        if (s_alive) s_alive->release();
    }

private:
    World()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kolo-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::fprintf(stderr, "cannot create %s\n", pattern.c_str());
            std::exit(1);
        }
        m_appdata = pattern;
        // The waves' INFO lines would drown the table.
        FLAGS_minloglevel = google::GLOG_ERROR;
        resetNullPlatform();
        // Natively the backslashes of the database path are part of a file name:
        // the trailing slash keeps that file inside the folder.
        ::setenv("appdata", (m_appdata + "/").c_str(), 1);
        if (!App::setup()) {
            std::fprintf(stderr, "App::setup failed\n");
            std::exit(1);
        }
        // The presented rectangle the loop would store for a 512 x 384 window.
        g_pMouse->m_destWidth = 512.0f;
        g_pMouse->m_destHeight = 384.0f;
        s_camera = *g_pCamera;
    }
    void release()
    {
        if (g_pGameProcess) g_pGameProcess->changeState(nullptr);
        App::teardown();
        delete g_pGameProcess;
        g_pGameProcess = nullptr;
        std::error_code ignored;
        std::filesystem::remove_all(m_appdata, ignored);
        s_alive = nullptr;
    }

    std::string m_appdata;
    static World* s_alive;
};

World* World::s_alive = nullptr;

// One pass's game step and its drawing branch, as App::runLoop runs them when
// no frame is dropped (the stretch onto the window aside); a game's update is
// recorded for its replay.
void updateStep()
{
    g_pMouse->m_clicked = false;
    recordReplayInput();
    g_pGameProcess->update(FRAME_STEP);
    replayAfterUpdate();
}

void drawStep()
{
    const float fw = static_cast<float>(g_pDIBSection->m_width);
    const float fh = static_cast<float>(g_pDIBSection->m_height);
    g_pParticleGroup->update(1);
    g_pDIBSection->clear();
    g_pRenderer->setProjection(perspective(fw / fh));
    g_pRenderer->m_view = g_pCamera->viewMatrix();
    App::draw();
    replayFrameDrawn();
}

void pass()
{
    updateStep();
    drawStep();
}

// With KOLO_BENCH_DIGEST set, every measured frame's pixels and the world after
// it (enemies, particles, score, player) are folded into one FNV-1a digest,
// printed at the end: an optimisation must leave it unchanged.
const bool s_digesting = std::getenv("KOLO_BENCH_DIGEST") != nullptr;
std::uint64_t s_digest = 14695981039346656037ull;

template <class T>
void digest(const T& value)
{
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    for (unsigned char b : bytes) {
        s_digest = (s_digest ^ b) * 1099511628211ull;
    }
}

void digestFrame()
{
    const std::size_t count = static_cast<std::size_t>(g_pDIBSection->m_width) * g_pDIBSection->m_height;
    for (std::size_t i = 0; i < count; ++i) {
        digest(g_pDIBSection->m_pixels[i]);
    }
    for (const Enemy* e : g_enemyList) {
        digest(e->m_pos);
        digest(e->m_angle);
        digest(e->m_stat);
    }
    digest(g_pParticleGroup->activeCount());
    digest(g_score);
    digest(g_pPlayer->m_pos);
}

// Times each iteration as one frame: update, then draw.
template <class Update, class Draw>
void measureFrames(benchmark::State& state, SceneFigures& figures, Update update, Draw draw)
{
    figures.update.reserve(figures.update.size() + 4096);
    figures.draw.reserve(figures.draw.size() + 4096);
    for (auto _ : state) {
        const std::uint64_t a0 = heapAllocations();
        const std::int64_t t0 = cpuNow();
        update();
        const std::int64_t t1 = cpuNow();
        draw();
        const std::int64_t t2 = cpuNow();
        const std::uint64_t allocations = heapAllocations() - a0;
        benchmark::DoNotOptimize(g_pDIBSection->m_pixels);
        benchmark::ClobberMemory();
        if (s_digesting) digestFrame();
        figures.update.push_back(static_cast<double>(t1 - t0));
        figures.draw.push_back(static_cast<double>(t2 - t1));
        figures.allocations += allocations;
        state.SetIterationTime(static_cast<double>(t2 - t0) * 1e-9);
    }
}

// ---- Scene 1: the title screen ----

void SceneTitle(benchmark::State& state)
{
    World::ensure();
    seedAll();
    g_pParticleGroup->update(1000);  // nothing left flying from before
    restoreCamera();
    g_pGameProcess->changeState(new TitleState());
    // The camera settles onto its orbit.
    for (int i = 0; i < 240; ++i) {
        pass();
    }
    measureFrames(state, s_figures[TITLE], updateStep, drawStep);
}
BENCHMARK(SceneTitle)->UseManualTime()->Iterations(600)->Repetitions(5)->ReportAggregatesOnly(true);

// ---- Scene 2: the peak of the densest wave ----

std::size_t collidableEnemies()
{
    std::size_t n = 0;
    for (const Enemy* e : g_enemyList) {
        if (e->m_collidable) n += 1;
    }
    return n;
}

// Builds the densest pattern in a new game and plays on until an enemy first
// blows the player away; returns false when the game did not get there.
bool reachDensestPeak()
{
    seedAll();
    g_pParticleGroup->update(1000);
    restoreCamera();
    // Recorded from here, as a game the tutorial starts.
    replayGameStarting();
    g_pGameProcess->changeState(new GameState());
    auto* game = static_cast<GameState*>(g_pGameProcess->m_state);
    openDensestPattern(*game);
    // The cursor stays on the screen centre: the player holds about its place
    // while the chasers close in.
    g_nullPlatform.cursorX = 256.0f;
    g_nullPlatform.cursorY = 192.0f;
    for (int f = 0; f < 2000; ++f) {
        pass();
        if (g_pPlayer->m_stat == P_ST_FUTTOBI) {
            return game->m_generator.m_commands.empty() && g_enemyList.size() == DENSEST_ENEMIES &&
                   collidableEnemies() == DENSEST_ENEMIES && g_pParticleGroup->activeCount() >= 1000;
        }
    }
    return false;
}

void SceneDensestWave(benchmark::State& state)
{
    World::ensure();
    static bool warm = false;
    if (!warm) {
        // Once through untimed, so that the particle pool has grown to its size.
        if (!reachDensestPeak()) {
            state.SkipWithError("the densest wave did not reach its peak");
            return;
        }
        for (std::int64_t i = 0; i < state.max_iterations; ++i) {
            pass();
        }
        warm = true;
    }
    if (!reachDensestPeak()) {
        state.SkipWithError("the densest wave did not reach its peak");
        return;
    }
    measureFrames(state, s_figures[DENSEST_WAVE], updateStep, drawStep);
}
BENCHMARK(SceneDensestWave)->UseManualTime()->Iterations(60)->Repetitions(5)->ReportAggregatesOnly(true);

// What recording adds to each update of the densest wave (230 enemies): the
// input noted, the world's digest; ten minutes of updates, the pointer moving
// in each. Run with --benchmark_filter=BM_Replay.
void BM_ReplayRecording(benchmark::State& state)
{
    World::ensure();
    if (!reachDensestPeak()) {
        state.SkipWithError("the densest wave did not reach its peak");
        return;
    }
    const std::uint64_t a0 = heapAllocations();
    std::uint64_t n = 0;
    for (auto _ : state) {
        // The pointer moves every update: the largest record.
        g_pMouse->m_destX = static_cast<float>(n++ % 7);
        recordReplayInput();
        replayAfterUpdate();
    }
    g_pMouse->m_destX = 0.0f;
    state.counters["allocs/update"] =
        static_cast<double>(heapAllocations() - a0) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ReplayRecording)->Iterations(36000);

// ---- Scene 3: text only ----

// Twenty kanji taken evenly through the font's ideographs, so that the line
// has the strokes of an average kanji (about 28 vertices each).
char16_t s_kanjiLine[21] = {};

void SceneText(benchmark::State& state)
{
    World::ensure();
    std::vector<char16_t> ideographs;
    for (char32_t u = 0x4e00; u <= 0x9fff; ++u) {
        char key[GLYPH_KEY_LENGTH + 1];
        glyphKey(static_cast<char16_t>(u), key);
        if (g_pArchive->find(key, GLYPH_KEY_LENGTH, nullptr)) ideographs.push_back(static_cast<char16_t>(u));
    }
    if (ideographs.size() < 20) {
        state.SkipWithError("the font has too few ideographs");
        return;
    }
    for (std::size_t i = 0; i < 20; ++i) {
        s_kanjiLine[i] = ideographs[(2 * i + 1) * ideographs.size() / 40];
    }
    crtSeed(44);
    g_pRenderer->m_shake = 1.0f;
    measureFrames(
        state, s_figures[TEXT], [] {},
        [] {
            g_pDIBSection->clear();
            for (int y = 1; y <= 19; ++y) {
                drawText(s_kanjiLine, 0xffffffffu, 0.0f, static_cast<float>(y));
            }
        });
}
BENCHMARK(SceneText)->UseManualTime()->Iterations(300)->Repetitions(5)->ReportAggregatesOnly(true);

// ---- Scene 4: the baseline ----

void SceneClear(benchmark::State& state)
{
    World::ensure();
    // The whole framebuffer, as if all of it had been drawn: a fixed amount
    // of work (a clear after a frame writes only where that frame drew).
    measureFrames(
        state, s_figures[CLEAR],
        [] {
            DIBSection& dib = *g_pDIBSection;
            dib.setMemory(dib.m_pixels, dib.m_width, dib.m_height);
        },
        [] { g_pDIBSection->clear(); });
}
BENCHMARK(SceneClear)->UseManualTime()->Iterations(2000)->Repetitions(5)->ReportAggregatesOnly(true);

double median(std::vector<double> v)
{
    if (v.empty()) return 0.0;
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

}  // namespace

void finishFrameScenes(std::FILE* out)
{
    World::finish();
    if (s_digesting) {
        std::fprintf(out, "frame digest %016llx\n", static_cast<unsigned long long>(s_digest));
    }
    bool any = false;
    for (const SceneFigures& f : s_figures) {
        any = any || !f.draw.empty();
    }
    if (!any) return;
    const double baseline = median(s_figures[CLEAR].draw);
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::fprintf(out, "\nMedians per frame, thread CPU time; load average %.2f %.2f %.2f\n", load[0], load[1],
                 load[2]);
    std::fprintf(out, "%-30s %11s %11s %12s %13s\n", "scene", "update ms", "draw ms", "x baseline",
                 "allocs/frame");
    for (const SceneFigures& f : s_figures) {
        if (f.draw.empty()) continue;
        const double update = f.updates ? median(f.update) : 0.0;
        const double draw = median(f.draw);
        char updateText[32];
        if (f.updates) {
            std::snprintf(updateText, sizeof updateText, "%.4f", update * 1e-6);
        } else {
            std::snprintf(updateText, sizeof updateText, "-");
        }
        const double frames = static_cast<double>(f.draw.size());
        std::fprintf(out, "%-30s %11s %11.4f %12.1f %13.2f\n", f.name, updateText, draw * 1e-6,
                     baseline > 0 ? (update + draw) / baseline : 0.0,
                     static_cast<double>(f.allocations) / frames);
    }
}
