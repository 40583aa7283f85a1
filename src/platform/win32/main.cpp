// Process entry: single-instance guard, log set-up, then start-up, the frame
// loop and shut-down.
//
// `kolo.exe --replay FILE`, or a replay file dropped on kolo.exe (its one
// argument), shows the replay and ends: no mutex (it is not the running copy),
// the scores in memory; its log files are named "replay".
//   Implements: the process entry (WinMain).
//   Cannot: run a second copy: the guard ends it.
//   Depends on: Win32 (mutex, message boxes), log_files.h, the core.
#include <windows.h>
#include <shlobj.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cwchar>
#include <string>
#include <utility>

#include <glog/logging.h>

#include "app.h"
#include "app_replay.h"
#include "log_files.h"
#include "replay.h"
#include "replay_files.h"
#include "replay_screen.h"
#include "unicode.h"
#include "util.h"
#include "wide.h"
#include "win32.h"
#include "window.h"

namespace {

const char MUTEX_NAME[] = "tumblox_1_0_";
// Shown through the wide API so they read right whatever the system's code page.
const wchar_t NOTICE_TITLE[] = L"tumbloxからのおしらせ";
const wchar_t ALREADY_RUNNING[] = L"あ…ごめんなさい\n多重起動、できないんですよ";
const wchar_t ALREADY_RUNNING_AGAIN[] = L"そう言われましても…\nセーブデータっぽいファイルがあれものでして…";
const wchar_t BAD_REPLAY[] = L"このリプレイファイルは再生できません";
const wchar_t NO_APPDATA[] =
    L"環境変数 appdata が設定されていないため、セーブデータとログの場所を決められません。\n"
    L"tumblox を終了します。";

void tellAlreadyRunning()
{
    if (MessageBoxW(nullptr, ALREADY_RUNNING, NOTICE_TITLE, MB_YESNO) != IDYES) {
        MessageBoxW(nullptr, ALREADY_RUNNING_AGAIN, NOTICE_TITLE, MB_OK);
    }
}

// Creates the log directory, and with it the folder of the score database.
// An existing directory is the normal case; any other failure is logged with
// the path, and start-up goes on to say what it then cannot open.
void makeLogDirectory(const std::string& path)
{
    std::wstring wide;
    const int result =
        widePath(path, wide) ? SHCreateDirectoryExW(nullptr, wide.c_str(), nullptr) : ERROR_NO_UNICODE_TRANSLATION;
    if (result != ERROR_SUCCESS && result != ERROR_ALREADY_EXISTS && result != ERROR_FILE_EXISTS) {
        SetLastError(result);
        logWin32Error("SHCreateDirectoryExW");
        LOG(ERROR) << "ログフォルダの作成に失敗しました: " << path;
    }
}

// The parts glog names its log files after, read through the wide calls.
LogFileNames logFileNames(const std::string& directory, const std::string& program)
{
    LogFileNames names{directory, program, "", "", GetCurrentProcessId()};
    wchar_t host[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
    if (GetComputerNameW(host, &length)) {
        utf16ToUtf8(std::u16string(host, host + length), names.host);
    }
    readEnvironment("USERNAME", names.user);
    return names;
}

// Creates a new log file by its wide name, as glog does by its narrow one:
// never an existing file, text mode.
std::FILE* openNewLogFile(const std::string& path)
{
    std::wstring wide;
    if (!widePath(path, wide)) {
        errno = EINVAL;
        return nullptr;
    }
    const int fd = _wopen(wide.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, "a");
    if (!file) {
        _close(fd);
    }
    return file;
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

// The replay file the command line names: `--replay FILE`, or one argument
// that is no option (a file dropped on the program).
bool replayArgument(std::string& path)
{
    int count = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!args) {
        return false;
    }
    const wchar_t* file = nullptr;
    if (count == 3 && std::wcscmp(args[1], L"--replay") == 0) {
        file = args[2];
    } else if (count == 2 && args[1][0] != L'-') {
        file = args[1];
    }
    const bool found = file && utf16ToUtf8(std::u16string(file, file + std::wcslen(file)), path);
    LocalFree(args);
    return found;
}

void closeWindow()
{
    PostMessageW(static_cast<HWND>(g_pWindow->m_native), WM_CLOSE, 0, 0);
}

int showReplay(const std::string& path)
{
    Replay replay;
    const ReplayError error = loadReplay(path, replay);
    if (error != ReplayError::NONE) {
        LOG(ERROR) << replayErrorText(error) << ": " << path;
        std::wstring text = BAD_REPLAY;
        std::wstring widePathText;
        if (widePath(path, widePathText)) {
            text += L"\n" + widePathText;
        }
        MessageBoxW(nullptr, text.c_str(), NOTICE_TITLE, MB_OK | MB_ICONERROR);
        return EXIT_BAD_REPLAY;
    }
    int code = 0;
    GameThreadScope scope;
    if (App::setup(":memory:")) {
        startReplay(std::move(replay), closeWindow);
        App::runLoop();
    } else {
        code = 1;
    }
    App::teardown();
    return code;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int)
{
    std::string replayPath;
    if (replayArgument(replayPath)) {
        std::string logDirectory;
        if (!appDataPath(LOG_DIRECTORY_SUFFIX, logDirectory)) {
            FLAGS_logtostderr = true;
            google::InitGoogleLogging("replay");
            return showReplay(replayPath);
        }
        google::InitGoogleLogging("replay");
        for (google::LogSeverity s = 0; s < google::NUM_SEVERITIES; ++s) {
            google::SetLogDestination(s, "");
        }
        LogFiles logFiles(logFileNames(logDirectory, "replay"), &openNewLogFile);
        google::AddLogSink(&logFiles);
        makeLogDirectory(logDirectory);
        const int code = showReplay(replayPath);
        google::RemoveLogSink(&logFiles);
        return code;
    }

    HANDLE mutex = CreateMutexA(nullptr, TRUE, MUTEX_NAME);
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        ReleaseMutex(mutex);
        CloseHandle(mutex);
        tellAlreadyRunning();
        return 0;
    }

    const std::string programName = logProgramName(commandLine);
    std::string logDirectory;
    if (!appDataPath(LOG_DIRECTORY_SUFFIX, logDirectory)) {
        // Nowhere to keep the log or the scores: say so and create nothing.
        FLAGS_logtostderr = true;
        google::InitGoogleLogging(programName.c_str());
        LOG(ERROR) << "環境変数appdataが設定されていないため起動できません";
        MessageBoxW(nullptr, NO_APPDATA, NOTICE_TITLE, MB_OK | MB_ICONERROR);
        ReleaseMutex(mutex);
        CloseHandle(mutex);
        return 0;
    }

    // glog's own files give way to LogFiles, which can open every path.
    google::InitGoogleLogging(programName.c_str());
    for (google::LogSeverity s = 0; s < google::NUM_SEVERITIES; ++s) {
        google::SetLogDestination(s, "");
    }
    LogFiles logFiles(logFileNames(logDirectory, programName), &openNewLogFile);
    google::AddLogSink(&logFiles);
    makeLogDirectory(logDirectory);

    {
        GameThreadScope scope;
        if (App::setup()) {
            App::mainLoop();
        }
        App::teardown();
    }
    google::RemoveLogSink(&logFiles);

    ReleaseMutex(mutex);
    CloseHandle(mutex);
    return 0;
}
