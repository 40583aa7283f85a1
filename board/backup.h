#pragma once

#include <cstdint>
#include <string>

// A consistent copy of a board's SQLite store while the board runs (SQLite's
// online backup: one read of the whole database as of one moment, which
// writers in WAL mode do not wait for), checked with PRAGMA integrity_check
// and only then put in place of `file` (written beside it, mode 0600, synced,
// renamed). `games`: how many it holds. False with the reason.
bool backupSqlite(const std::string& folder, const std::string& file, std::int64_t& games, std::string& error);
