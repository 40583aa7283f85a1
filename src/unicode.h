#pragma once

#include <string>

// Conversions between UTF-16, the form in which Windows keeps paths and the
// environment, and UTF-8, the form in which the game holds paths and SQLite
// takes them. Both refuse malformed input (a lone surrogate, bytes that are not
// UTF-8) instead of putting a replacement character in its place: a changed
// path would name another file. `out` is left as it was on failure.
bool utf16ToUtf8(const std::u16string& text, std::string& out);
bool utf8ToUtf16(const std::string& text, std::u16string& out);
