#pragma once

#include <cstdint>

// Every on-screen text of the game, laid out as the screens show them, for
// the glyph sheet and the font coverage test.
struct GameText {
    int page;
    const char* where;
    const char16_t* text;
    float x;
    float y;
    std::uint32_t colour;
};

inline constexpr GameText GAME_TEXTS[] = {
    // title
    {0, "title", u"tumblox", 5, 10, 0xffffffff},
    {0, "title tagline 0", u"-そして さようなら-", 4.5f, 7, 0xffffffff},
    {0, "title hint", u"左クリック で はじまります", 2, 5, 0xffffffff},
    {0, "title hint", u"F キー で 全画面表示 になります", 2, 4, 0xffffffff},
    {0, "HUD fps", u"FPS:0.00", 0, 18, 0x00ffffff},
    // game
    {1, "HUD score", u"score:1234567890", 10, 19, 0x00ffffff},
    {1, "HUD life", u"life:命命命命命命命命", 0, 19, 0x00ffffff},
    {1, "HUD fps", u"FPS:60.00", 0, 18, 0x00ffffff},
    {1, "game over message", u"game over", 3, 10, 0xffffffff},
    {1, "HUD score, negative", u"score:-5", 10, 17, 0x00ffffff},
    // tutorial
    {2, "tutorial", u"tumblox とは…!?", 1, 16, 0xffffffff},
    {2, "tutorial", u"たいあたりで 敵を ふっとばせ!", 1, 14, 0xffffffff},
    {2, "tutorial", u"左クリック で たいあたり攻撃", 1, 12, 0xffffffff},
    {2, "tutorial", u"たいあたり中に敵にぶつかると", 1, 11, 0xffffffff},
    {2, "tutorial", u" 敵をふっとばせます", 1, 10, 0xffffffff},
    {2, "tutorial", u"たいあたり中に敵にぶつかられると", 1, 9, 0xffffffff},
    {2, "tutorial", u" 敵にふっとばされます", 1, 8, 0xffffffff},
    {2, "tutorial", u"3回 敵にふっとばされると", 1, 6, 0xffffffff},
    {2, "tutorial", u"ゲームオーバー", 4, 5, 0xffff0000},
    {2, "tutorial hint", u"左クリック で はじまります", 1, 3, 0xffffffff},
    {2, "HUD life", u"life:命命命", 0, 19, 0x00ffffff},
    // results
    {3, "results heading", u"つわものども", 1, 17, 0xffffffff},
    {3, "results rank", u"1位:    123456789", 5, 16, 0xffffffff},
    {3, "results date", u"2026-12-15 02:16:31", 7, 15, 0xffffffff},
    {3, "results rank", u"2位:        98765", 5, 13, 0xffc0f090},
    {3, "results date", u"2026-12-15 02:17:30", 7, 12, 0xffc0f090},
    {3, "results rank", u"3位:         4321", 5, 10, 0xffffffff},
    {3, "results date", u"2026-12-15 02:18:29", 7, 9, 0xffffffff},
    {3, "results rank", u"4位:           50", 5, 7, 0xffffffff},
    {3, "results date", u"2026-12-15 02:19:28", 7, 6, 0xffffffff},
    {3, "results rank", u"5位:            0", 5, 4, 0xffffffff},
    {3, "results date", u"2026-12-15 02:20:27", 7, 3, 0xffffffff},
    {3, "HUD score", u"score:98765", 10, 19, 0x00ffffff},
    // taglines
    {4, "tagline 0", u"-そして さようなら-", 4.5f, 18, 0xffffffff},
    {4, "tagline 1", u"-たいあたり はじめました-", 3, 17, 0xffffffff},
    {4, "tagline 2", u"-はんにんは やす-", 5, 16, 0xffffffff},
    {4, "tagline 3", u"-かせいふは みた-", 5, 15, 0xffffffff},
    {4, "tagline 4", u"-いま でたところです-", 4, 14, 0xffffffff},
    {4, "tagline 5", u"-そして だれも いなくなった-", 2, 13, 0xffffffff},
    {4, "tagline 6", u"-うどんどんどん そばばんばん-", 2, 12, 0xffffffff},
    {4, "tagline 7", u"-ひとよひとよに ひとみごろ-", 2.5f, 11, 0xffffffff},
    {4, "tagline 8", u"-いんどじんも びっくり-", 3.5f, 10, 0xffffffff},
    {4, "tagline 9", u"-tumblox なう-", 4, 9, 0xffffffff},
    {4, "tagline 10", u"-さあ 牛だ-", 6.5f, 8, 0xffffffff},
    {4, "tagline 11", u"-ひとにあたるな はこにあたれ-", 2, 7, 0xffffffff},
    {4, "tagline 12", u"-ざ・はーどこあ-", 5.5f, 6, 0xffffffff},
    {4, "tagline 13", u"-ＴＯＦＵ ＬＯＶＥ-", 4.5f, 5, 0xffffffff},
    {4, "tagline 14", u"（・＿・）", 7.5f, 4, 0xffffffff},
};

inline constexpr const char* GAME_TEXT_PAGES[] = {"title", "game", "tutorial", "results", "taglines"};
