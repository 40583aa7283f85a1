/*
 * Judges a replay in two stages, with the board's own playing in between. The first stage looks
 * only at the file and turns away what needs no play; the second compares the end the play reached
 * with the end the file records. Both return the first reason that applies, so the order of the
 * tests decides which one the sender sees, and NONE means the stage found nothing against the
 * replay. Some reasons also fill detail with the particulars; the others leave it as the caller
 * passed it.
 */
#include "verdict.h"

#include <cinttypes>
#include <cstdio>

const char* refusalCode(Refusal r)
{
    switch (r) {
    case Refusal::NONE: return "accepted";
    case Refusal::DAMAGED: return "damaged";
    case Refusal::IMPOSSIBLE: return "impossible";
    case Refusal::UNKNOWN_VERSION: return "unknown-version";
    case Refusal::NO_RULES: return "no-rules";
    case Refusal::OTHER_RULES: return "other-rules";
    case Refusal::ADDED_LIVES: return "added-lives";
    case Refusal::TOO_LONG: return "too-long";
    case Refusal::TOO_SLOW: return "too-slow";
    case Refusal::UNFINISHED: return "unfinished";
    case Refusal::SCORE_MISMATCH: return "score-mismatch";
    case Refusal::DIGEST_MISMATCH: return "digest-mismatch";
    case Refusal::DUPLICATE: return "duplicate";
    case Refusal::FAILED: return "failed";
    }
    // The switch has no default, so a compiler that warns about unhandled enumerators can point to
    // a reason added without its word. This line is reached only by a value outside the enum.
    return "?";
}

const char* refusalText(Refusal r)
{
    switch (r) {
    case Refusal::NONE: return "the replay proves its score";
    case Refusal::DAMAGED: return "the file is not a readable replay";
    case Refusal::IMPOSSIBLE: return "the replay holds what no game can produce";
    case Refusal::UNKNOWN_VERSION: return "the replay's format version is unknown to this board";
    case Refusal::NO_RULES: return "the replay was recorded by a build that does not name its rules (version 1)";
    case Refusal::OTHER_RULES: return "the replay was recorded under other rules than this board plays";
    case Refusal::ADDED_LIVES: return "a program hosting the game gave the player lives during it";
    case Refusal::TOO_LONG: return "the game is longer than this board plays";
    case Refusal::TOO_SLOW: return "playing the game took more time than this board allows";
    case Refusal::UNFINISHED: return "the replay does not end with the game over";
    case Refusal::SCORE_MISMATCH: return "the game does not reach the score the file claims";
    case Refusal::DIGEST_MISMATCH: return "the game does not end in the world the file records";
    case Refusal::DUPLICATE: return "this game is on the board already";
    case Refusal::FAILED: return "the board could not play this replay";
    }
    return "?";
}

// The parser's result is tested before any field that depends on a good parse. After that come the
// version, the rules and the length, and last the one test that has to walk through the inputs.
Refusal checkBeforePlay(ReplayError parsed, const Replay& replay, const VerifyLimits& limits, std::string& detail)
{
    if (parsed == ReplayError::VERSION) {
        return Refusal::UNKNOWN_VERSION;
    }
    // Handled ahead of the general parse error because this file could be read but its start
    // cannot occur; it is reported as impossible, not as damaged.
    if (parsed == ReplayError::IMPOSSIBLE_START) {
        const char* fault = replayStartFault(replay.start);
        detail = fault ? fault : replayErrorName(parsed);
        return Refusal::IMPOSSIBLE;
    }
    if (parsed != ReplayError::NONE) {
        detail = replayErrorName(parsed);
        return Refusal::DAMAGED;
    }
    // Has to come before the comparison of rules: a version 1 file names none, so it would
    // otherwise be refused as recorded under other rules.
    if (replay.origin.version < 2) {
        return Refusal::NO_RULES;
    }
    if (replay.origin.rules != REPLAY_RULES) {
        char text[96];
        std::snprintf(text, sizeof text, "rules %016" PRIx64 " (this board: %016" PRIx64 ", \"%s\")",
                      replay.origin.rules, REPLAY_RULES, REPLAY_RULES_NAME);
        detail = text;
        return Refusal::OTHER_RULES;
    }
    // The limit itself is allowed: with maxUpdates 1000, a replay of 1000 updates passes and one
    // of 1001 is refused.
    if (replay.recorded.updates > limits.maxUpdates) {
        detail = std::to_string(replay.recorded.updates) + " updates, at most " + std::to_string(limits.maxUpdates);
        return Refusal::TOO_LONG;
    }
    // A game over falls on a counted update, starting from 1, so a replay without updates cannot
    // contain one.
    if (replay.recorded.updates == 0) {
        return Refusal::UNFINISHED;
    }
    // Lives a host program adds (the hosting exports) are no part of a game
    // played by the rules alone.
    ReplayReader reader(replay.input);
    ReplayInput input;
    // The count is tested before the read, so no input past the recorded updates is looked at. The
    // index starts at 0 and the message at 1: three lives in the very first input give "3 at
    // update 1".
    for (std::uint32_t i = 0; i < replay.recorded.updates && reader.next(input); ++i) {
        if (input.addedLives > 0) {
            detail = std::to_string(input.addedLives) + " at update " + std::to_string(i + 1);
            return Refusal::ADDED_LIVES;
        }
    }
    return Refusal::NONE;
}

// Only a play that ran its course has an end worth comparing, so the other outcomes return first.
// The comparison then goes from the place of the game over to the score and the digest.
Refusal judgePlay(const ReplaySummary& recorded, const PlayResult& played, std::string& detail)
{
    switch (played.outcome) {
    case PlayOutcome::TOO_LONG: return Refusal::TOO_LONG;
    case PlayOutcome::TOO_SLOW: return Refusal::TOO_SLOW;
    case PlayOutcome::FAILED: return Refusal::FAILED;
    case PlayOutcome::IMPOSSIBLE:
        // Verifier::play stops before running the bad update and reports it counted from 1: after
        // 41 good updates, this says 42.
        detail = "at update " + std::to_string(played.reached.updates) +
                 " the pointer is on a ray that meets the floor nowhere";
        return Refusal::IMPOSSIBLE;
    case PlayOutcome::PLAYED: break;
    }
    // The game over has to fall on the file's last update: the recording ends
    // there, and nothing after it counts.
    if (played.gameOverAt != recorded.updates) {
        detail = played.gameOverAt == 0 ? "no game over in " + std::to_string(recorded.updates) + " updates"
                                        : "the game was over at update " + std::to_string(played.gameOverAt) +
                                              " of " + std::to_string(recorded.updates) +
                                              "; nothing after it was played";
        return Refusal::UNFINISHED;
    }
    // Tested before the digest so that a wrong score is reported with both numbers and not as a
    // mere difference of worlds.
    if (played.reached.score != recorded.score) {
        detail = "claimed " + std::to_string(recorded.score) + ", reached " + std::to_string(played.reached.score);
        return Refusal::SCORE_MISMATCH;
    }
    // The update count is compared as well, because Verifier::play fills in a digest of 0 when it
    // ran another number of updates than the file records; that 0 is a filler and not a computed
    // digest.
    if (played.reached.digest != recorded.digest || played.reached.updates != recorded.updates) {
        return Refusal::DIGEST_MISMATCH;
    }
    return Refusal::NONE;
}
