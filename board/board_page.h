#pragma once

// What the board shows: the HTML page (no script, every name escaped) and the
// JSON of the API.

#include <cstdint>
#include <string>
#include <vector>

#include "score_store.h"

enum class Period { ALL, WEEK, TODAY };
constexpr int BOARD_ROWS = 100;

// "all", "week", "today"; false for anything else.
bool periodOf(const std::string& text, Period& period);
const char* periodName(Period period);
// The first second of the period that holds `now` (UTC; weeks from Monday).
std::int64_t periodStart(Period period, std::int64_t now);

std::string escapeHtml(const std::string& text);
std::string escapeJson(const std::string& text);

// The page's style sheet, inline; the page's Content-Security-Policy allows
// it by its hash and nothing else.
extern const char BOARD_STYLE[];

struct BoardTable {
    Period period;
    std::vector<BoardRow> rows;
};
std::string renderBoardPage(const std::vector<BoardTable>& tables);
std::string renderScoresJson(Period period, const std::vector<BoardRow>& rows);
