#pragma once

#include <string>

// The name shown beside a score: trimmed, in NFC, 1 to 16 characters, each a
// letter, a digit, a combining mark after a letter, a space or one of
// PLAYER_NAME_MARKS. False with the reason otherwise.
constexpr char PLAYER_NAME_MARKS[] = "-_.!?'&+*#()<>";
constexpr int PLAYER_NAME_MAX = 16;

bool normalisePlayerName(const std::string& raw, std::string& name, std::string& reason);
