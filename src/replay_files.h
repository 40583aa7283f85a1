#pragma once

// The replays folder beside the score database, which each platform keeps in
// its own storage (platform/*/replay_files.cpp, the browser's replays.cpp), and
// reading a replay file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "replay.h"

constexpr char REPLAY_FOLDER_SUFFIX[] = "/quillmoth/tumblox/replays/";

// Keeps the replay of the stored row `id` (its name from replayName) and removes
// the replays the platform's storage keeps no longer. Failures are logged; false
// when the new file was not written.
bool storeReplay(std::int64_t id, std::int64_t score, const std::vector<std::uint8_t>& bytes);
// The replays a folder of the desktop keeps once the row `id` is stored: its own
// and those of the five best stored games. (The browser decides from what its
// tabs have stored instead.)
std::vector<std::string> keptReplayNames(std::int64_t id, std::int64_t score);

// A whole file's bytes; false when it cannot be read or is larger than `limit`
// (then `tooLarge` says so).
bool readWholeFile(const std::string& path, std::size_t limit, std::vector<std::uint8_t>& bytes, bool& tooLarge);
// Reads a replay file from a path (UTF-8) and parses it.
ReplayError loadReplay(const std::string& path, Replay& replay);
