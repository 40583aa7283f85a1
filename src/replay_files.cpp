// What every platform's replays folder shares: which replays a desktop keeps,
// and reading one back.
#include "replay_files.h"

#include "record.h"

// The row's own name goes in first, so it is kept even when it ranks below the best or the table
// is missing or cannot be read. A row that is itself among the best may be listed twice.
std::vector<std::string> keptReplayNames(std::int64_t id, std::int64_t score)
{
    std::vector<std::string> keep{replayName(id, score)};
    std::vector<RecordRow> best;
    if (g_pRecordTable && g_pRecordTable->topMany(best)) {
        for (const RecordRow& row : best) {
            keep.push_back(replayName(row.id, row.score));
        }
    }
    return keep;
}

ReplayError loadReplay(const std::string& path, Replay& replay)
{
    std::vector<std::uint8_t> bytes;
    bool tooLarge = false;
    // tooLarge starts false, so a plain read failure is reported as UNREADABLE.
    if (!readWholeFile(path, REPLAY_MAX_FILE, bytes, tooLarge)) {
        return tooLarge ? ReplayError::TOO_LARGE : ReplayError::UNREADABLE;
    }
    return parseReplay(bytes.data(), bytes.size(), replay);
}
