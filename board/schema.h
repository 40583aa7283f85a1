#pragma once

// The board's schema has a version, kept in board_meta ('schema'). A board
// brings an older database up to its own when it opens it (every step in one
// transaction; on PostgreSQL under the store's schema lock, so boards starting
// together take turns), and refuses one written by a newer board.
//
//   1  board_score (the scores and their replays); on PostgreSQL also what
//      the store makes itself each time (the change mark, the rate limit)
//   2  board_score.hidden (NULL: shown; 'hide' or 'ban-name': why not),
//      .name_key (the name's skeleton), .address_hash (the sender's, keyed);
//      board_banned_name, board_audit, board_meta (the schema, the address key)

#include <string>

#include "sql_link.h"

constexpr int BOARD_SCHEMA = 2;

// Upgrades the schema that the store's own tables (version 1) start from;
// the store's address key. False with the reason. On PostgreSQL the caller
// holds the schema's advisory lock.
bool upgradeSchema(SqlLink& db, std::string& addressKey, std::string& error);
