// A host program as a game's user would write one: loads kolo.dll and drives
// the game through its six exports. The Wine test sends it one command a line
// on standard input and reads one answer a line on standard output:
//   fps             "fps N"          kolo_get_fps
//   set_fps N       "ok"             kolo_set_fps
//   run             "run N"          kolo_run; N = threads it started
//   stop, start     "ok"             kolo_stop, kolo_start
//   life            "ok"             kolo_add_life
//   join            "exit N"         waits for the game thread's end and its exit code
//                                    ("running" after 60 s)
//   quit            ends the program
// Usage: kolo_host DLL-PATH. Exit code 2 when the DLL or an export is missing.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstring>
#include <set>

namespace {

using VoidFn = void (*)();
using GetFpsFn = int (*)();
using SetFpsFn = void (*)(int);

struct Exports {
    VoidFn run, start, stop, addLife;
    SetFpsFn setFps;
    GetFpsFn getFps;
};

template <typename F>
bool find(HMODULE dll, const char* name, F& fn)
{
    fn = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
    if (!fn) {
        std::printf("missing %s\n", name);
    }
    return fn != nullptr;
}

// Ids of this process's threads.
std::set<DWORD> threadIds()
{
    std::set<DWORD> ids;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return ids;
    }
    THREADENTRY32 entry;
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) {
            ids.insert(entry.th32ThreadID);
        }
    }
    CloseHandle(snapshot);
    return ids;
}

}  // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc < 2) {
        std::printf("usage: kolo_host DLL-PATH\n");
        return 2;
    }
    HMODULE dll = LoadLibraryA(argv[1]);
    if (!dll) {
        std::printf("cannot load %s (error %lu)\n", argv[1], GetLastError());
        return 2;
    }
    Exports kolo{};
    if (!(find(dll, "kolo_run", kolo.run) && find(dll, "kolo_start", kolo.start) &&
          find(dll, "kolo_stop", kolo.stop) && find(dll, "kolo_add_life", kolo.addLife) &&
          find(dll, "kolo_set_fps", kolo.setFps) && find(dll, "kolo_get_fps", kolo.getFps))) {
        return 2;
    }

    HANDLE game = nullptr;  // the thread the first kolo_run started
    char line[256];
    while (std::fgets(line, sizeof line, stdin)) {
        line[std::strcspn(line, "\r\n")] = 0;
        int value = 0;
        if (std::strcmp(line, "fps") == 0) {
            std::printf("fps %d\n", kolo.getFps());
        } else if (std::sscanf(line, "set_fps %d", &value) == 1) {
            kolo.setFps(value);
            std::printf("ok\n");
        } else if (std::strcmp(line, "run") == 0) {
            const std::set<DWORD> before = threadIds();
            kolo.run();
            int started = 0;
            for (DWORD id : threadIds()) {
                if (!before.count(id)) {
                    started += 1;
                    if (!game) {
                        game = OpenThread(SYNCHRONIZE | THREAD_QUERY_INFORMATION, FALSE, id);
                    }
                }
            }
            std::printf("run %d\n", started);
        } else if (std::strcmp(line, "stop") == 0) {
            kolo.stop();
            std::printf("ok\n");
        } else if (std::strcmp(line, "start") == 0) {
            kolo.start();
            std::printf("ok\n");
        } else if (std::strcmp(line, "life") == 0) {
            kolo.addLife();
            std::printf("ok\n");
        } else if (std::strcmp(line, "join") == 0) {
            DWORD code = 0;
            if (game && WaitForSingleObject(game, 60000) == WAIT_OBJECT_0 && GetExitCodeThread(game, &code)) {
                std::printf("exit %lu\n", code);
            } else {
                std::printf("running\n");
            }
        } else if (std::strcmp(line, "quit") == 0) {
            break;
        } else {
            std::printf("unknown %s\n", line);
        }
    }
    return 0;
}
