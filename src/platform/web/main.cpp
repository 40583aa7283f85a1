// The page's entry: the stored scores are loaded, then start-up, the title
// screen and the frame loop, which the browser drives once per display frame.
// There is no single-instance guard (every tab plays; storage.cpp keeps their
// scores apart) and no log folder (the log is the browser's console).
//   Implements: the page's entry (main) and the frame call back.
//   Cannot: block: the browser drives the loop.
//   Depends on: emscripten (main loop), storage, the core.
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>
#include <glog/logging.h>
#include <sys/stat.h>

#include <string>

#include "app.h"
#include "screen_host.h"
#include "title_state.h"
#include "util.h"
#include "web.h"
#include "window.h"

namespace {

// A pass may start this many ms before its deadline: the browser's call
// backs jitter by about that much around the display's beat.
constexpr std::uint32_t EARLY_MS = 2;
// Passes caught up in one call back at most: a display at a quarter of the
// game's rate still keeps up, a machine too slow for the updates stays usable.
constexpr std::uint32_t MAX_PASSES = 4;
// Call backs further apart than this mean the page was stopped (hidden,
// frozen): the time missed is a pause.
constexpr double PAUSE_MS = 1000.0;

// Figures the page keeps of its own timing for whoever looks (the tests and
// the measurements): call backs and passes run, and the time of each call back
// that ran exactly one pass (the last 600). The game's state is the tests'
// line (test_state.h), asked for with _kolo_web_test_state().
EM_JS(void, notePasses, (double ms, int passes), {
    const stats = Module.koloStats;
    stats.callBacks += 1;
    stats.passes += passes;
    if (passes == 1) {
        stats.passMs.push(ms);
        if (stats.passMs.length > 600) {
            stats.passMs.shift();
        }
    }
});

EM_JS(void, setUpPage, (), {
    Module.koloStats = {callBacks: 0, passes: 0, passMs: [], firstPicture: 0};
    Module.koloWasHidden = false;
    document.addEventListener('visibilitychange', () => {
        if (document.hidden) {
            Module.koloWasHidden = true;
        }
    });
    // Errors met on the JavaScript side go to the game's log.
    Module.koloLogError = (text) => {
        const size = lengthBytesUTF8(text) + 1;
        const p = _malloc(size);
        stringToUTF8(text, p, size);
        _kolo_web_log_error(p);
        _free(p);
    };
});

EM_JS(int, takeWasHidden, (), {
    const was = Module.koloWasHidden;
    Module.koloWasHidden = false;
    return was ? 1 : 0;
});

// Held by the page (the watch controls, watch.js): no pass runs, so the game
// neither updates nor draws and the picture stays; released, it goes on from
// where it stood, as after a hidden page.
bool g_held = false;

EM_BOOL frame(double, void*)
{
    static double s_lastCallBack = 0.0;
    const double t0 = emscripten_get_now();
    // A page hidden gets no call backs; the game resumes where it stood.
    if (takeWasHidden() || t0 - s_lastCallBack > PAUSE_MS) {
        App::resumeLoop();
    }
    s_lastCallBack = t0;
    openArrivedArchive();
    const std::uint32_t passes = g_held ? 0 : App::runDuePasses(EARLY_MS, MAX_PASSES);
    if (g_held) {
        // A phone turned meanwhile: the picture still fits.
        keepPictureInPlace();
    }
    notePasses(emscripten_get_now() - t0, static_cast<int>(passes));
    tellPagePlaying();
    storeDatabaseIfChanged();
    if (g_pWindow->m_closed) {
        App::teardown();
        return EM_FALSE;
    }
    return EM_TRUE;
}

void start()
{
    if (!App::setup()) {
        App::teardown();
        return;
    }
    nameSoundVoices();
    g_pGameProcess->changeState(new TitleState());
    listenForReplayDrops();
    App::startLoop();
    emscripten_request_animation_frame_loop(frame, nullptr);
}

// mkdir -p for the folders of a file's path.
void makeParents(const std::string& file)
{
    for (std::size_t i = 1; i < file.size(); ++i) {
        if (file[i] == '/') {
            mkdir(file.substr(0, i).c_str(), 0755);
        }
    }
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void kolo_web_hold(int on)
{
    if (g_held && !on) {
        App::resumeLoop();
    }
    g_held = on != 0;
    holdSound(g_held);
}

}  // extern "C"

int main()
{
    google::InitGoogleLogging("kolo");
    setUpPage();
    std::string path;
    appDataPath(DATABASE_SUFFIX, path);
    makeParents(path);
    loadStoredDatabase(path.c_str(), start);
    return 0;
}
