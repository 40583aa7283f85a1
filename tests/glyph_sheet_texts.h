/*
 * Gathers the texts into one flat list, each entry with its page number, a label for messages, its
 * place and its colour. Fixed texts are copied from the screens' tables, while scores, lives,
 * frame rates and ranks pass through the game's own formatters with sample values. A reader picks
 * out a page by comparing the entry's number with a position in GAME_TEXT_PAGES. Rows count
 * upwards, so a larger y is higher on the screen.
 */
#pragma once

// Every on-screen text of the game, taken from the screens' own tables and the
// HUD's formatting, laid out as the screens show them: for the glyph sheet and
// the font's coverage test.

#include <cstdint>
#include <string>
#include <vector>

#include "app_hud.h"
#include "player.h"
#include "record_state.h"
#include "text.h"
#include "title_state.h"
#include "tutorial_state.h"

struct GameText {
    int page;
    std::string where;
    std::u16string text;
    float x;
    float y;
    std::uint32_t colour;
};

// A name's position here is the page number written into the entries by gameTexts, so reordering
// the names means renumbering the entries too.
inline constexpr const char* GAME_TEXT_PAGES[] = {"title", "game", "tutorial", "results", "taglines", "touch"};

inline std::vector<GameText> gameTexts()
{
    constexpr std::uint32_t HUD = 0x00ffffff;
    constexpr std::size_t SIZE = 64;
    // One buffer serves every formatted line: each push_back copies it into the entry's own string
    // before the next call overwrites it.
    char16_t line[SIZE];
    std::vector<GameText> texts;
    const auto add = [&texts](int page, const std::string& where, const ScreenText& t) {
        texts.push_back({page, where, t.text, t.x, t.y, t.colour});
    };
    // Centres the line on x = 10, taking each character as one unit wide: 12 characters start at
    // 4. The entry is put on page 0, which the taglines page changes afterwards.
    const auto tagline = [](std::uint32_t i, float y) {
        const std::u16string t = TAGLINES[i];
        return GameText{0, "tagline " + std::to_string(i), t, 10.0f - 0.5f * static_cast<float>(t.size()), y,
                        0xffffffff};
    };

    for (const ScreenText& t : TITLE_TEXTS) add(0, "title", t);
    for (const ScreenText& t : TITLE_HINTS) add(0, "title hint", t);
    texts.push_back(tagline(0, TAGLINE_ROW));
    formatFps(line, SIZE, 0.0);
    texts.push_back({0, "HUD fps", line, 0, 18, HUD});

    formatScore(line, SIZE, 1234567890);
    texts.push_back({1, "HUD score", line, 10, 19, HUD});
    formatLife(line, SIZE, 8);
    texts.push_back({1, "HUD life", line, 0, 19, HUD});
    formatFps(line, SIZE, 60.0);
    texts.push_back({1, "HUD fps", line, 0, 18, HUD});
    texts.push_back({1, "game over message", GAME_OVER_MESSAGE, 3, 10, 0xffffffff});
    formatScore(line, SIZE, -5);
    texts.push_back({1, "HUD score, negative", line, 10, 17, HUD});

    for (const ScreenText& t : TUTORIAL_LINES) add(2, "tutorial", t);
    add(2, "tutorial hint", TUTORIAL_HINT);
    formatLife(line, SIZE, 3);
    texts.push_back({2, "HUD life", line, 0, 19, HUD});

    add(3, "results heading", RESULTS_HEADING);
    const std::int64_t scores[] = {123456789, 98765, 4321, 50, 0};
    for (int i = 0; i < 5; ++i) {
        // Each rank takes three rows: the rank lines stand at 16, 13, 10, 7 and 4, each with its
        // date one row below.
        const float top = 16.0f - 3.0f * static_cast<float>(i);
        const std::uint32_t colour = i == 1 ? 0xffc0f090 : 0xffffffff;  // the row just played
        formatRankLine(line, SIZE, i + 1, scores[i]);
        texts.push_back({3, "results rank", line, 5, top, colour});
        const std::string date = "2026-12-15 02:" + std::to_string(16 + i) + ":3" + std::to_string(i);
        appendAscii(line, SIZE, 0, date.c_str());
        texts.push_back({3, "results date", line, 7, top - 1.0f, colour});
    }
    formatScore(line, SIZE, 98765);
    texts.push_back({3, "HUD score", line, 10, 19, HUD});

    for (std::uint32_t i = 0; i < TAGLINE_COUNT; ++i) {
        // One row for each tagline from 18 down, so that they do not cover one another; the 18th
        // would stand on row 1.
        texts.push_back(tagline(i, 18.0f - static_cast<float>(i)));
        texts.back().page = 4;
    }

    // What a touch screen shows instead, in the places of the title's hints
    // and of the tutorial's lines.
    for (const ScreenText& t : TITLE_TOUCH_HINTS) add(5, "title touch hint", t);
    add(5, "tutorial touch line", TUTORIAL_TOUCH_TACKLE);
    add(5, "tutorial touch hint", TUTORIAL_TOUCH_HINT);
    return texts;
}
