#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

// The UTF-16 code units the font must cover: printable ASCII, Latin-1,
// the JIS X 0208 repertoire (as glibc's EUC-JP and CP932 tables map it),
// the full-width forms, and whatever the given texts contain. Spaces,
// controls and surrogates never get a glyph.
bool buildRepertoire(const std::set<char16_t>& extra, std::set<char16_t>& out, std::string& error);

// Only the JIS X 0208 part (EUC-JP rows 1..94), for reporting.
bool jisX0208Characters(std::set<char16_t>& out, std::string& error);

// The characters of one JIS X 0208 row (1..94) in cell order.
bool jisRowCharacters(int row, std::vector<char16_t>& out, std::string& error);

bool isDrawableCodeUnit(char16_t u);
