// The head-up display's state and texts.
#include "app_hud.h"

#include <cstdio>

namespace {

constexpr char16_t LIFE_MARK = u'\u547d';  // 命
constexpr std::int32_t MAX_LIFE_MARKS = 8;

}  // namespace

bool g_showScore = false;
bool g_showLife = false;
double g_measuredFps = 0.0;
char16_t g_message[MESSAGE_LENGTH] = {};

void setMessage(const char16_t* text)
{
    // A null text clears the message. At most MESSAGE_LENGTH - 1 units are copied, so the
    // terminator always has a place.
    std::size_t i = 0;
    for (; text && text[i] && i + 1 < MESSAGE_LENGTH; ++i) {
        g_message[i] = text[i];
    }
    g_message[i] = 0;
}

// Needs `used` < `size` on entry, because the terminator is written even when nothing fits.
std::size_t appendAscii(char16_t* buffer, std::size_t size, std::size_t used, const char* text)
{
    while (*text && used + 1 < size) {
        // Going through unsigned char keeps a byte such as 0x80 at 0x0080; a signed char would
        // widen to 0xFF80.
        buffer[used++] = static_cast<char16_t>(static_cast<unsigned char>(*text++));
    }
    buffer[used] = 0;
    return used;
}

void formatScore(char16_t* buffer, std::size_t size, std::int64_t score)
{
    char digits[32];
    std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(score));
    // The inner call returns 6, the length of "score:", which is where the digits go on.
    appendAscii(buffer, size, appendAscii(buffer, size, 0, "score:"), digits);
}

void formatLife(char16_t* buffer, std::size_t size, std::int32_t life)
{
    std::size_t used = appendAscii(buffer, size, 0, "life:");
    // A life of 12 shows 8 marks; zero or a negative life shows none.
    const std::int32_t marks = life < MAX_LIFE_MARKS ? life : MAX_LIFE_MARKS;
    for (std::int32_t i = 0; i < marks && used + 1 < size; ++i) {
        buffer[used++] = LIFE_MARK;
    }
    buffer[used] = 0;
}

void formatFps(char16_t* buffer, std::size_t size, double fps)
{
    char text[64];
    std::snprintf(text, sizeof text, "FPS:%2.2f", fps);
    appendAscii(buffer, size, 0, text);
}
