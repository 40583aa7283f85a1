// The page's entry: the stored scores are loaded, then start-up, the title
// screen and the frame loop, which the browser drives once per display frame.
// There is no single-instance guard (every tab plays; storage.cpp keeps their
// scores apart) and no log folder (the log is the browser's console).
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>
#include <glog/logging.h>
#include <sys/stat.h>

#include <string>

#include "app.h"
#include "game_state.h"
#include "player.h"
#include "record_state.h"
#include "screen_host.h"
#include "title_state.h"
#include "tutorial_state.h"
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

// Figures the page keeps for whoever looks (the tests): call backs and passes
// run, and the time of each call back that ran exactly one pass (the last 600).
EM_JS(void, notePasses, (double ms, int passes, int screenUpdates, int lives), {
    const stats = Module.koloStats;
    stats.callBacks += 1;
    stats.passes += passes;
    stats.screenUpdates = screenUpdates;
    stats.lives = lives;
    if (passes == 1) {
        stats.passMs.push(ms);
        if (stats.passMs.length > 600) {
            stats.passMs.shift();
        }
    }
});

// The player as the tests read it: its place on the floor, its state, and
// the tackles begun so far (a tackle lasts longer than a display frame).
EM_JS(void, notePlayer, (float x, float z, int stat, int tackling), {
    const player = Module.koloStats.player;
    player.tackles += tackling && !player.tackling;
    player.tackling = tackling;
    player.x = x;
    player.z = z;
    player.stat = stat;
});

EM_JS(void, setUpPage, (), {
    // screenUpdates: the updates the current screen has had; lives: the player's.
    Module.koloStats = {callBacks: 0, passes: 0, passMs: [], firstPicture: 0, screenUpdates: 0, lives: 0,
                        player: {x: 0, z: 0, stat: 0, tackling: 0, tackles: 0}};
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

// Every screen counts its updates.
std::uint32_t screenUpdates()
{
    const IState* state = g_pGameProcess->m_state;
    if (const auto* s = dynamic_cast<const TitleState*>(state)) return s->m_frameCount;
    if (const auto* s = dynamic_cast<const TutorialState*>(state)) return s->m_frameCount;
    if (const auto* s = dynamic_cast<const GameState*>(state)) return s->m_frameCount;
    if (const auto* s = dynamic_cast<const RecordState*>(state)) return s->m_frameCount;
    return 0;
}

EM_JS(int, takeWasHidden, (), {
    const was = Module.koloWasHidden;
    Module.koloWasHidden = false;
    return was ? 1 : 0;
});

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
    const std::uint32_t passes = App::runDuePasses(EARLY_MS, MAX_PASSES);
    notePasses(emscripten_get_now() - t0, static_cast<int>(passes), static_cast<int>(screenUpdates()),
               g_pPlayer->m_life);
    notePlayer(g_pPlayer->m_pos.x, g_pPlayer->m_pos.z, g_pPlayer->m_stat, g_pPlayer->m_stat == P_ST_TACKLE);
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
