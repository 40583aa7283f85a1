// Process entry on Linux: the data folder, the single-copy lock, the log, the
// display, then start-up, the frame loop and shut-down.
//
// What differs from Windows: the lock is an flock on a file in the data folder
// (the kernel drops it when the process ends, however it ends); a missing or
// unusable data folder and a missing display end the program with exit code 1
// after a line on standard error.
//
// `kolo --replay FILE` (or `kolo FILE`) shows a replay and ends: no lock, no
// data folder, the log on standard error only, the scores in memory.
//   Implements: the process entry (main).
//   Cannot: run a second copy on the same data folder: the lock ends it.
//   Depends on: SDL2, glog, the core.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include <SDL.h>
#include <glog/logging.h>

#include "app.h"
#include "app_replay.h"
#include "replay.h"
#include "replay_files.h"
#include "replay_screen.h"
#include "util.h"

namespace {

constexpr char LOCK_SUFFIX[] = "/quillmoth/tumblox/kolo.lock";
const char NOTICE_TITLE[] = "tumbloxからのおしらせ";
const char ALREADY_RUNNING[] = "あ…ごめんなさい\n多重起動、できないんですよ";
const char ALREADY_RUNNING_AGAIN[] = "そう言われましても…\nセーブデータっぽいファイルがあれものでして…";
constexpr int EXIT_STARTUP_FAILED = 1;
constexpr int EXIT_USAGE = 2;

// True when the user answered Yes. Without a display the notice goes to
// standard error and counts as Yes.
bool ask(const char* text, bool yesNo)
{
    const SDL_MessageBoxButtonData yesNoButtons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "はい"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "いいえ"},
    };
    const SDL_MessageBoxButtonData okButton[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 1, "OK"},
    };
    SDL_MessageBoxData box;
    SDL_zero(box);
    box.flags = SDL_MESSAGEBOX_INFORMATION;
    box.title = NOTICE_TITLE;
    box.message = text;
    box.numbuttons = yesNo ? 2 : 1;
    box.buttons = yesNo ? yesNoButtons : okButton;
    int answer = 1;
    if (SDL_ShowMessageBox(&box, &answer) != 0) {
        std::fprintf(stderr, "%s: %s\n(%s)\n", NOTICE_TITLE, text, SDL_GetError());
        return true;
    }
    return answer == 1;
}

void tellAlreadyRunning()
{
    if (!ask(ALREADY_RUNNING, true)) {
        ask(ALREADY_RUNNING_AGAIN, false);
    }
}

// mkdir -p; true when the directory exists afterwards.
bool makeDirectories(const std::string& path)
{
    for (std::size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            const std::string part = path.substr(0, i);
            if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
                return false;
            }
        }
    }
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Without a display SDL falls back to its off-screen driver, unless one was
// asked for by name: nobody would see the game. Empty when there is a display.
std::string missingDisplay()
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        return SDL_GetError();
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!SDL_getenv("SDL_VIDEODRIVER") && driver &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        return "X11もWaylandも見つかりません (DISPLAY, WAYLAND_DISPLAY)";
    }
    return std::string();
}

// Says on standard error (glog's ERROR lines go there too) why the program
// cannot start, and returns the exit code for it.
int refuse(const std::string& why)
{
    LOG(ERROR) << why;
    return EXIT_STARTUP_FAILED;
}

// The same before the log folder can be had: glog writes to standard error only.
int refuseWithoutLog(const char* program, const std::string& why)
{
    FLAGS_logtostderr = true;
    google::InitGoogleLogging(program);
    return refuse(why);
}

void closeWindow()
{
    SDL_Event quit;
    SDL_zero(quit);
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
}

int showReplay(const char* program, const char* path)
{
    FLAGS_logtostderr = true;
    google::InitGoogleLogging(program);
    Replay replay;
    const ReplayError error = loadReplay(path, replay);
    int code = 0;
    if (error != ReplayError::NONE) {
        LOG(ERROR) << replayErrorText(error) << ": " << path;
        code = EXIT_BAD_REPLAY;
    } else if (const std::string noDisplay = missingDisplay(); !noDisplay.empty()) {
        code = refuse("ディスプレイに接続できません: " + noDisplay);
    } else {
        if (App::setup(":memory:")) {
            startReplay(std::move(replay), closeWindow);
            App::runLoop();
        } else {
            code = EXIT_STARTUP_FAILED;
        }
        App::teardown();
    }
    SDL_Quit();
    google::ShutdownGoogleLogging();
    return code;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--replay") == 0) {
        return showReplay(argv[0], argv[2]);
    }
    if (argc == 2 && argv[1][0] != '-') {
        return showReplay(argv[0], argv[1]);
    }
    if (argc != 1) {
        std::fprintf(stderr, "usage: %s [--replay FILE]\n", argv[0]);
        return EXIT_USAGE;
    }
    std::string logDirectory;
    std::string lockPath;
    if (!appDataPath(LOG_DIRECTORY_SUFFIX, logDirectory) || !appDataPath(LOCK_SUFFIX, lockPath)) {
        return refuseWithoutLog(
            argv[0], "XDG_DATA_HOMEもHOMEも設定されていないため、セーブデータとログの場所を決められません");
    }
    // The log directory and with it the folder of data.db and of the lock.
    if (!makeDirectories(logDirectory)) {
        const char* cause = std::strerror(errno);
        return refuseWithoutLog(argv[0], "データフォルダを作れません: " + logDirectory + ": " + cause);
    }
    const int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0) {
        const char* cause = std::strerror(errno);
        return refuseWithoutLog(argv[0], "データフォルダを使えません: " + lockPath + ": " + cause);
    }
    if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
        const int cause = errno;
        close(lock);
        if (cause != EWOULDBLOCK) {
            return refuseWithoutLog(argv[0], "データフォルダを使えません: " + lockPath + ": " + std::strerror(cause));
        }
        tellAlreadyRunning();
        return 0;
    }

    google::InitGoogleLogging(argv[0]);
    FLAGS_log_dir = logDirectory;

    int code = 0;
    const std::string noDisplay = missingDisplay();
    if (!noDisplay.empty()) {
        code = refuse("ディスプレイに接続できません: " + noDisplay);
    } else {
        if (App::setup()) {
            App::mainLoop();
        }
        App::teardown();
    }
    SDL_Quit();
    google::ShutdownGoogleLogging();
    close(lock);
    return code;
}
