// Process entry: single-instance guard, log set-up, then start-up, the frame
// loop and shut-down.
#include <windows.h>
#include <shlobj.h>

#include <string>

#include <glog/logging.h>

#include "app.h"
#include "util.h"

namespace {

const char MUTEX_NAME[] = "tumblox_1_0_";
// Shown through the wide API so they read right whatever the system's code page.
const wchar_t NOTICE_TITLE[] = L"tumbloxからのおしらせ";
const wchar_t ALREADY_RUNNING[] = L"あ…ごめんなさい\n多重起動、できないんですよ";
const wchar_t ALREADY_RUNNING_AGAIN[] = L"そう言われましても…\nセーブデータっぽいファイルがあれものでして…";
const wchar_t NO_APPDATA[] =
    L"環境変数 appdata が設定されていないため、セーブデータとログの場所を決められません。\n"
    L"tumblox を終了します。";

void tellAlreadyRunning()
{
    if (MessageBoxW(nullptr, ALREADY_RUNNING, NOTICE_TITLE, MB_YESNO) != IDYES) {
        MessageBoxW(nullptr, ALREADY_RUNNING_AGAIN, NOTICE_TITLE, MB_OK);
    }
}

// Creates the log directory under the application-data directory, and with it
// the folder of the score database. False when "appdata" is not set.
bool makeLogDirectory(std::string& path)
{
    if (!appDataPath(LOG_DIRECTORY_SUFFIX, path)) {
        return false;
    }
    SHCreateDirectoryExA(nullptr, path.c_str(), nullptr);
    return true;
}

// glog names its files after the program name; characters that cannot be in a
// file name would leave the log uncreatable, so they become '_'.
std::string logProgramName(const char* commandLine)
{
    std::string name = commandLine ? commandLine : "";
    for (char& c : name) {
        if (c == '"' || c == '<' || c == '>' || c == '|' || c == ':' || c == '*' || c == '?') {
            c = '_';
        }
    }
    return name;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int)
{
    HANDLE mutex = CreateMutexA(nullptr, TRUE, MUTEX_NAME);
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        ReleaseMutex(mutex);
        CloseHandle(mutex);
        tellAlreadyRunning();
        return 0;
    }

    const std::string programName = logProgramName(commandLine);
    std::string logDirectory;
    if (!makeLogDirectory(logDirectory)) {
        // Nowhere to keep the log or the scores: say so and create nothing.
        FLAGS_logtostderr = true;
        google::InitGoogleLogging(programName.c_str());
        LOG(ERROR) << "環境変数appdataが設定されていないため起動できません";
        MessageBoxW(nullptr, NO_APPDATA, NOTICE_TITLE, MB_OK | MB_ICONERROR);
        ReleaseMutex(mutex);
        CloseHandle(mutex);
        return 0;
    }

    google::InitGoogleLogging(programName.c_str());
    FLAGS_log_dir = logDirectory;

    if (App::setup()) {
        App::mainLoop();
    }
    App::teardown();

    ReleaseMutex(mutex);
    CloseHandle(mutex);
    return 0;
}
