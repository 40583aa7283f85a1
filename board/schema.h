#pragma once

// The board's schema has a version, kept in board_meta ('schema'). A board
// brings an older database up to its own when it opens it (every step in one
// transaction; on PostgreSQL under an advisory lock, so boards starting
// together take turns), and refuses one written by a newer board.
//
//   1  board_score (the scores and their replays)
//   2  board_score.hidden (NULL: shown; 'hide' or 'ban-name': why not),
//      .name_key (the name's skeleton), .address_hash (the sender's, keyed);
//      board_banned_name, board_audit, board_meta (the schema, the address
//      key), board_change (a mark every change to board_score moves on)

#include <string>

#include "sql_link.h"

constexpr int BOARD_SCHEMA = 2;

// Upgrades the schema that the store's own tables (version 1) start from;
// the store's address key. False with the reason.
bool upgradeSchema(SqlLink& db, std::string& addressKey, std::string& error);
