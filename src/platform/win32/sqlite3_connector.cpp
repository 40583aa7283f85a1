#include <windows.h>

#include "sqlite3_connector.h"
#include "util.h"

bool ansiPathToUtf8(const char* ansi, char* out, std::size_t outSize)
{
    wchar_t wide[DB_PATH_CAPACITY];
    // Both calls fail with ERROR_INSUFFICIENT_BUFFER rather than cut the path, and
    // refuse bytes that do not convert instead of putting '?' in their place.
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi, -1, wide, DB_PATH_CAPACITY) == 0) {
        logWin32Error("MultiByteToWideChar");
        return false;
    }
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, out, static_cast<int>(outSize), nullptr,
                            nullptr) == 0) {
        logWin32Error("WideCharToMultiByte");
        return false;
    }
    return true;
}
