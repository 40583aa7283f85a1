#include "util.h"

#include <cstdlib>
#include <cstring>

#include <windows.h>
#include <mmsystem.h>

#include <glog/logging.h>

#include "unicode.h"
#include "wide.h"

void logWin32Error(const char* what)
{
    const DWORD code = GetLastError();
    char* text = nullptr;
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, code,
                   MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<char*>(&text), 0, nullptr);
    LOG(ERROR) << "Win32API fail code:" << static_cast<unsigned long>(code)
               << ", message:" << (text ? text : "") << (what ? " (" : "") << (what ? what : "")
               << (what ? ")" : "");
    LocalFree(text);
}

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

// Read through the wide call: the narrow environment has the folder in the
// ANSI code page, where characters outside it have become '?'.
bool appDataPath(const char* suffix, std::string& path)
{
    std::string folder;
    if (!readEnvironment("appdata", folder)) {
        return false;
    }
    path = folder + suffix;
    return true;
}

std::uint32_t timeNow()
{
    return timeGetTime();
}

void sleepFor(std::uint32_t ms)
{
    Sleep(ms);
}

void beginTimerPeriod()
{
    timeBeginPeriod(1);
}

void endTimerPeriod()
{
    timeEndPeriod(1);
}

void initCom()
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
}

void uninitCom()
{
    CoUninitialize();
}
