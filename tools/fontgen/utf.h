#pragma once
#include <string>
#include <vector>

// UTF-8 text to UTF-16 code units; invalid bytes are skipped.
std::u16string utf8ToUtf16(const std::string& text);
// Reads a UTF-8 text file as lines (without line ends); empty on failure.
bool readLines(const std::string& path, std::vector<std::string>& lines);
