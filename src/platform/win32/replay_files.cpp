// The replays folder on Windows, by wide names (the profile folder may hold any
// characters), and reading a replay file given on the command line. A replay
// is written beside its final name and moved into place, so a full disk never
// leaves half a file under a replay's name.
//   Implements: the replays folder and readWholeFile (replay_files.h).
//   Cannot: keep replays beside a score elsewhere than the profile folder.
//   Depends on: kernel32 and shell32 (wide file calls), wide.h.
#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

#include <glog/logging.h>

#include "replay_files.h"
#include "unicode.h"
#include "util.h"
#include "win32.h"
#include "wide.h"

namespace {

// A short write fails as surely as a failed call. CREATE_ALWAYS empties a partial file left by an
// earlier run.
bool writeFile(const std::wstring& path, const std::vector<std::uint8_t>& bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    // CloseHandle may change the last error, so the write's own code is carried across it for the
    // caller's logWin32Error.
    const DWORD error = GetLastError();
    CloseHandle(file);
    SetLastError(error);
    return ok && written == bytes.size();
}

std::string narrow(const wchar_t* wide)
{
    std::string text;
    const std::u16string utf16(wide, wide + std::wcslen(wide));
    utf16ToUtf8(utf16, text);
    return text;
}

}  // namespace

// Stores the new replay first and prunes the folder afterwards, so a failed write costs none of
// the older replays. Once the new file is in place the result is true, even if old ones cannot be
// listed or deleted.
bool storeReplay(std::int64_t id, std::int64_t score, const std::vector<std::uint8_t>& bytes)
{
    const std::vector<std::string> keep = keptReplayNames(id, score);
    const std::string name = replayName(id, score);
    std::string folder;
    std::wstring wideFolder;
    if (!appDataPath(REPLAY_FOLDER_SUFFIX, folder) || !widePath(folder, wideFolder)) {
        LOG(ERROR) << "リプレイフォルダの場所を決められません";
        return false;
    }
    // The error comes back as the return value, so SetLastError has to hand it to logWin32Error.
    const int made = SHCreateDirectoryExW(nullptr, wideFolder.c_str(), nullptr);
    if (made != ERROR_SUCCESS && made != ERROR_ALREADY_EXISTS && made != ERROR_FILE_EXISTS) {
        SetLastError(made);
        logWin32Error("SHCreateDirectoryExW");
        LOG(ERROR) << "リプレイフォルダを作れません: " << folder;
        return false;
    }
    std::wstring wideName;
    widePath(name, wideName);
    // Joined without a separator: the folder suffix must end in a slash, or the name would run
    // into the folder's own.
    const std::wstring path = wideFolder + wideName;
    const std::wstring partial = path + L".part";
    // The move runs only after a complete write and replaces a file of the same name. Logging
    // comes before DeleteFileW, which could change the last error.
    if (!writeFile(partial, bytes) || !MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        logWin32Error("WriteFile");
        LOG(ERROR) << "リプレイを書き込めません: " << folder << name;
        DeleteFileW(partial.c_str());
        return false;
    }

    std::wstring pattern = wideFolder + L"*";
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return true;
    }
    const std::size_t extension = std::strlen(REPLAY_EXTENSION);
    do {
        const std::string file = narrow(found.cFileName);
        // The length test guards the subtraction: for "." and a 4-character extension, 1 - 4 would
        // wrap to a huge position and compare would throw.
        const bool replay =
            file.size() >= extension && file.compare(file.size() - extension, extension, REPLAY_EXTENSION) == 0;
        bool kept = false;
        // The replay just stored has no exemption: it stays only if keep holds its name, byte for
        // byte.
        for (const std::string& k : keep) {
            kept = kept || k == file;
        }
        if (replay && !kept && !DeleteFileW((wideFolder + found.cFileName).c_str())) {
            logWin32Error("DeleteFileW");
            LOG(ERROR) << "古いリプレイを消せません: " << file;
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return true;
}

bool readWholeFile(const std::string& path, std::size_t limit, std::vector<std::uint8_t>& bytes, bool& tooLarge)
{
    tooLarge = false;
    std::wstring wide;
    if (!widePath(path, wide)) {
        return false;
    }
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    LARGE_INTEGER size;
    bool ok = GetFileSizeEx(file, &size) != 0;
    // Tested before the buffer is sized, so an oversized file costs no memory. With a limit of
    // 100, 100 bytes pass and 101 set tooLarge.
    if (ok && static_cast<std::uint64_t>(size.QuadPart) > limit) {
        tooLarge = true;
        ok = false;
    }
    if (ok) {
        bytes.resize(static_cast<std::size_t>(size.QuadPart));
        DWORD read = 0;
        // An empty file succeeds without a read; a short read fails, with bytes already resized.
        ok = bytes.empty() ||
             (ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) && read == bytes.size());
    }
    CloseHandle(file);
    return ok;
}
