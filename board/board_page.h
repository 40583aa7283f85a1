#pragma once

// What the board shows: the HTML page (no script, every name escaped) and the
// JSON of the API.

#include <cstddef>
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

// One submission's answer: the JSON of the API, and what the form's answer
// page says in words.
struct SubmitAnswer {
    int status = 500;
    std::string json;
    int retryAfter = 0;   // seconds, when asked to come back
    std::string reason;   // the refusal's word; empty when accepted
    std::string message;  // the refusal in English, with its detail
    std::int64_t id = 0;
    std::int64_t rank = 0;
    std::int64_t score = 0;
    std::string name;
};

struct BoardTable {
    Period period;
    std::vector<BoardRow> rows;
};
// `watch`: each row links to its game played by the web build under /play/.
std::string renderBoardPage(const std::vector<BoardTable>& tables, bool watch = false);
// The page answering a replay sent through the board page's form; `watch`:
// an accepted game links to its play under /play/.
std::string renderAnswerPage(const SubmitAnswer& answer, bool watch = false);
// A refusal's reason in Japanese, by its word; null for an unknown word.
const char* reasonInJapanese(const std::string& reason);
// The page's script (board/board.js, built in): the dates in the reader's
// time zone, a replay dropped on the page put into the form.
extern const char BOARD_SCRIPT[];
extern const std::size_t BOARD_SCRIPT_SIZE;
// The web font of the page's Japanese words (WOFF2, built in), served at
// BOARD_FONT_PATH: a reader without a Japanese font sees words, not boxes.
extern const char BOARD_FONT[];
extern const std::size_t BOARD_FONT_SIZE;
constexpr const char* BOARD_FONT_PATH = "/board-font.woff2";
std::string renderScoresJson(Period period, const std::vector<BoardRow>& rows);
