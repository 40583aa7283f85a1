#pragma once

// What an operator does to a running board's store: lists what came in,
// hides and shows games, bans names (with every confusable form of them),
// each change written to the audit in the same transaction. The boards
// serving from the store see a change at their next read (the store's mark).

#include <cstdint>
#include <string>
#include <vector>

#include "sql_link.h"

struct ListedGame {
    std::int64_t id = 0;
    std::string name;
    std::int64_t score = 0;
    std::string platform;
    std::string addressHash;  // empty for games from before the hash was kept
    std::int64_t submittedAt = 0;
    std::string hidden;       // empty: shown; "hide" or "ban-name": why not
};

struct AuditEntry {
    std::int64_t id = 0;
    std::int64_t at = 0;  // Unix seconds
    std::string action;   // hide, unhide, ban-name, unban-name
    std::string target;   // the game's id or the name
    std::string outcome;  // what it changed, in words
    std::string command;  // the command line (without its database) and its user
};

enum class Moderation { DONE, ALREADY, NOT_FOUND, FAILED };

// The last `limit` games in, newest first, hidden ones too.
bool recentGames(SqlLink& db, int limit, std::vector<ListedGame>& games);
// Hides game `id` (or shows it again); `outcome` says what happened or why not.
Moderation setHidden(SqlLink& db, std::int64_t id, bool hide, std::int64_t now, const std::string& command,
                     std::string& outcome);
// Bans a name (in the board's normal form): no game is taken under it or a
// name of the same skeleton, and the games under them are hidden.
Moderation banName(SqlLink& db, const std::string& name, std::int64_t now, const std::string& command,
                   std::string& outcome);
// Lifts the ban that covers `name`, and shows again the games it hid.
Moderation unbanName(SqlLink& db, const std::string& name, std::int64_t now, const std::string& command,
                     std::string& outcome);
// The last `limit` entries, oldest first.
bool auditTrail(SqlLink& db, int limit, std::vector<AuditEntry>& entries);
