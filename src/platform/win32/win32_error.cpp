// Failed Win32 calls in the log: the code and the system's text for it.
//   Implements: logWin32Error (win32.h).
//   Cannot: say more than the system's own text.
//   Depends on: kernel32 (GetLastError, FormatMessageA), glog.
#include <windows.h>

#include <glog/logging.h>

#include "win32.h"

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
