#pragma once

#include <cstddef>
#include <cstdint>

// The head-up display: which texts the frame shows, the centre message, the
// measured frame rate, and the HUD texts formatted without allocating.

extern bool g_showScore;
extern bool g_showLife;
// Drawn frames a second, measured by the frame loop every two seconds.
extern double g_measuredFps;
constexpr std::size_t MESSAGE_LENGTH = 64;
extern char16_t g_message[MESSAGE_LENGTH];

// Sets the centre message (cut to fit, always terminated).
void setMessage(const char16_t* text);

// Widens a narrow (ASCII) text into a UTF-16 buffer after `used` units; always
// terminated. Returns the new length.
std::size_t appendAscii(char16_t* buffer, std::size_t size, std::size_t used, const char* text);

// HUD texts, formatted into a caller's buffer without allocating.
void formatScore(char16_t* buffer, std::size_t size, std::int64_t score);
void formatLife(char16_t* buffer, std::size_t size, std::int32_t life);
void formatFps(char16_t* buffer, std::size_t size, double fps);
