#pragma once

// The game's UTF-8 texts to and from the wide Win32 calls, which take every
// path and name whatever the system's ANSI code page.

#include <string>

// The environment variable `name` (ASCII) as UTF-8; false when it is not set,
// or is not valid UTF-16 (logged).
bool readEnvironment(const char* name, std::string& value);

// A UTF-8 path for the wide calls; false when it is not UTF-8.
bool widePath(const std::string& path, std::wstring& wide);
