#pragma once

#include <string>

// The name shown beside a score: trimmed, in NFC, 1 to 16 characters, each a
// letter, a digit, at most PLAYER_NAME_MAX_MARKS combining marks after a
// letter, a space or one of PLAYER_NAME_MARKS. Nothing invisible (Hangul
// fillers and every other default-ignorable character), letters of one script
// or of one of the script sets ICU's spoof checker holds highly restrictive
// (Latin with Han and kana, Latin with Han and Hangul, ...), digits of one
// system, and never a name in other letters that reads as a plain ASCII one.
// False with the reason otherwise.
constexpr char PLAYER_NAME_MARKS[] = "-_.!?'&+*#()<>";
constexpr int PLAYER_NAME_MAX = 16;
constexpr int PLAYER_NAME_MAX_MARKS = 2;

bool normalisePlayerName(const std::string& raw, std::string& name, std::string& reason);
