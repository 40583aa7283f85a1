// Text between the game's UTF-8 and Windows' wide calls.
//   Implements: readEnvironment, widePath (wide.h).
//   Cannot: represent what is not valid UTF-8.
//   Depends on: kernel32 (MultiByteToWideChar, GetEnvironmentVariableW).
#include "wide.h"

#include <cstring>

#include <windows.h>

#include <glog/logging.h>

#include "unicode.h"

bool readEnvironment(const char* name, std::string& value)
{
    const std::wstring wideName(name, name + std::strlen(name));
    std::wstring wide(MAX_PATH, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetEnvironmentVariableW(wideName.c_str(), wide.data(), static_cast<DWORD>(wide.size()));
        if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
            return false;
        }
        const bool fits = length < wide.size();
        wide.resize(length);  // when it did not fit: the size it needs, terminator included
        if (fits) {
            break;
        }
    }
    if (!utf16ToUtf8(std::u16string(wide.begin(), wide.end()), value)) {
        LOG(ERROR) << "環境変数" << name << "をUTF-8に変換できません";
        return false;
    }
    return true;
}

bool widePath(const std::string& path, std::wstring& wide)
{
    std::u16string utf16;
    if (!utf8ToUtf16(path, utf16)) {
        return false;
    }
    wide.assign(utf16.begin(), utf16.end());
    return true;
}
