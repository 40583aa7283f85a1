#pragma once

// Whether a submitted replay proves its score: the checks of the file before
// it is played, and of what the board's own playing reached.

#include <string>

#include "replay.h"
#include "verifier.h"

enum class Refusal {
    NONE,
    DAMAGED,          // not a readable replay file
    IMPOSSIBLE,       // a start or an input no game can have
    UNKNOWN_VERSION,  // a format this board does not know
    NO_RULES,         // version 1: recorded before files named their rules
    OTHER_RULES,      // a replay of another game's rules
    ADDED_LIVES,      // a host program gave the player lives
    TOO_LONG,         // more updates than the board plays
    TOO_SLOW,         // the CPU budget ran out
    UNFINISHED,       // the game does not end where the file ends
    SCORE_MISMATCH,   // the game ends with another score
    DIGEST_MISMATCH,  // the same score, another game
    DUPLICATE,        // this game is on the board already
    FAILED,           // the verifier failed (a fault of the board's)
};

// A short stable word for programs ("score-mismatch") and a sentence for people.
const char* refusalCode(Refusal r);
const char* refusalText(Refusal r);

// Before playing: the parser's verdict, the version, the rules, the length.
Refusal checkBeforePlay(ReplayError parsed, const Replay& replay, const VerifyLimits& limits, std::string& detail);
// After playing: the end the board reached against the end the file records.
Refusal judgePlay(const ReplaySummary& recorded, const PlayResult& played, std::string& detail);
