#include "unicode.h"

#include <gtest/gtest.h>

namespace {

// Application-data folders as Windows gives them and as the game holds them.
struct PathCase {
    const char* name;
    std::u16string utf16;
    std::string utf8;
};

const PathCase PATHS[] = {
    {"ASCII", u"C:\\Users\\alice\\AppData\\Roaming", u8"C:\\Users\\alice\\AppData\\Roaming"},
    // 表 is 0x95 0x5C in code page 932: its second byte is a backslash.
    {"kanji", u"C:\\users\\山田\\AppData\\Roaming\\表", u8"C:\\users\\山田\\AppData\\Roaming\\表"},
    {"outside the Basic Multilingual Plane", u"C:\\Users\\𠮷野\\😀", u8"C:\\Users\\𠮷野\\😀"},
    {"trailing backslash", u"C:\\Users\\Ελένη\\", u8"C:\\Users\\Ελένη\\"},
    {"empty", u"", u8""},
};

TEST(PathConversion, Utf16AndUtf8Agree)
{
    for (const PathCase& c : PATHS) {
        SCOPED_TRACE(c.name);
        std::string utf8 = "left over";
        ASSERT_TRUE(utf16ToUtf8(c.utf16, utf8));
        EXPECT_EQ(utf8, c.utf8);
        std::u16string utf16 = u"left over";
        ASSERT_TRUE(utf8ToUtf16(c.utf8, utf16));
        EXPECT_EQ(utf16, c.utf16);
    }
}

TEST(PathConversion, MalformedTextIsRefusedAndTheResultKept)
{
    const std::u16string badUtf16[] = {
        {u'a', char16_t(0xD842)},                // high surrogate at the end
        {char16_t(0xD842), u'b'},                // high surrogate before a plain unit
        {char16_t(0xDFB7), char16_t(0xD842)},    // low before high
        {char16_t(0xD842), char16_t(0xD842), char16_t(0xDFB7)},
    };
    for (const std::u16string& text : badUtf16) {
        SCOPED_TRACE(testing::PrintToString(text));
        std::string out = "kept";
        EXPECT_FALSE(utf16ToUtf8(text, out));
        EXPECT_EQ(out, "kept");
    }
    const std::string badUtf8[] = {
        "\x95\x5C",               // Shift-JIS 表
        "a\xE5\xB1",              // cut short
        "\xC0\xAF",               // overlong '/'
        "\xE0\x80\xAF",           // overlong '/'
        "\xED\xA0\x80",           // a surrogate
        "\xF4\x90\x80\x80",       // past U+10FFFF
        "\xE5\x41\xB1",           // a plain byte inside a sequence
        "\xFF",
    };
    for (const std::string& text : badUtf8) {
        SCOPED_TRACE(testing::PrintToString(text));
        std::u16string out = u"kept";
        EXPECT_FALSE(utf8ToUtf16(text, out));
        EXPECT_EQ(out, u"kept");
    }
}

TEST(PathConversion, EveryEncodedLengthAtItsEnds)
{
    // The first and last character of each UTF-8 length, and those round the
    // surrogate range.
    const std::u16string utf16 = u"\u0001\u007F\u0080\u07FF\u0800\uD7FF\uE000\uFFFF\U00010000\U0010FFFF";
    const std::string utf8 = u8"\u0001\u007F\u0080\u07FF\u0800\uD7FF\uE000\uFFFF\U00010000\U0010FFFF";
    ASSERT_EQ(utf8.size(), 1 + 1 + 2 + 2 + 3 + 3 + 3 + 3 + 4 + 4u);
    std::string toUtf8;
    ASSERT_TRUE(utf16ToUtf8(utf16, toUtf8));
    EXPECT_EQ(toUtf8, utf8);
    std::u16string toUtf16;
    ASSERT_TRUE(utf8ToUtf16(utf8, toUtf16));
    EXPECT_EQ(toUtf16, utf16);
}

}  // namespace
