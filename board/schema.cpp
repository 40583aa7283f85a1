/*
 * Brings the database behind a SqlLink up to BOARD_SCHEMA and hands back the address key kept in
 * it. upgradeSchema reads the version from board_meta, runs the steps that are due, writes the new
 * version and reads the key, all in one transaction, so a failure at any point undoes the whole
 * upgrade. The table board_score must exist before the call, because the steps alter it.
 */
#include "schema.h"

#include <cstdlib>

#include "address_hash.h"
#include "name_skeleton.h"

namespace {

struct Step {
    const char* sqlite;
    const char* postgres;  // null: as on SQLite; empty: nothing
};

// Run in this order: a column must be there before an index on it. Nothing here says IF NOT
// EXISTS, so a second run would fail; the version kept in board_meta prevents one.
const Step VERSION_2[] = {
    {"ALTER TABLE board_score ADD COLUMN hidden TEXT", nullptr},
    {"ALTER TABLE board_score ADD COLUMN name_key TEXT", nullptr},
    {"ALTER TABLE board_score ADD COLUMN address_hash TEXT", nullptr},
    {"CREATE INDEX board_score_name_key ON board_score (name_key)", nullptr},
    {"CREATE INDEX board_score_recent ON board_score (submitted_at DESC, id DESC)", nullptr},
    {"CREATE TABLE board_banned_name (name_key TEXT PRIMARY KEY, name TEXT NOT NULL, banned_at INTEGER NOT NULL)",
     "CREATE TABLE board_banned_name (name_key TEXT PRIMARY KEY, name TEXT NOT NULL, banned_at BIGINT NOT NULL)"},
    {"CREATE TABLE board_audit (id INTEGER PRIMARY KEY AUTOINCREMENT, at INTEGER NOT NULL, action TEXT NOT NULL,"
     " target TEXT NOT NULL, outcome TEXT NOT NULL, command TEXT NOT NULL)",
     "CREATE TABLE board_audit (id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY, at BIGINT NOT NULL,"
     " action TEXT NOT NULL, target TEXT NOT NULL, outcome TEXT NOT NULL, command TEXT NOT NULL)"},
};

bool toVersion2(SqlLink& db)
{
    for (const Step& s : VERSION_2) {
        // A null postgres falls back to the SQLite text, while an empty one is chosen and then
        // skipped by the test of its first character.
        const char* sql = db.isPostgres() && s.postgres ? s.postgres : s.sqlite;
        if (*sql && !db.run(sql)) {
            return false;
        }
    }
    // The games already there get their names' keys, for bans.
    SqlRows names;
    if (!db.run("SELECT id, name FROM board_score", {}, &names)) {
        return false;
    }
    for (const auto& row : names) {
        // The skeleton is computed in C++, so the rows are read first and updated one by one.
        if (!db.run("UPDATE board_score SET name_key = $1 WHERE id = $2", {nameSkeleton(row[1]), row[0]})) {
            return false;
        }
    }
    // Made once, here, and then kept: hashes of one address agree only as long as the key stays
    // the same.
    const std::string key = newAddressKey();
    if (key.empty()) {
        return false;
    }
    return db.run("INSERT INTO board_meta (key, value) VALUES ('address_key', $1)", {key});
}

}  // namespace

bool upgradeSchema(SqlLink& db, std::string& addressKey, std::string& error)
{
    auto fail = [&](const std::string& why) {
        // An empty reason stands for the link's own error.
        error = why.empty() ? db.error() : why;
        db.rollback();
        return false;
    };
    if (!db.begin() ||
        !db.run("CREATE TABLE IF NOT EXISTS board_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)")) {
        return fail("");
    }
    SqlRows rows;
    if (!db.run("SELECT value FROM board_meta WHERE key = 'schema'", {}, &rows)) {
        return fail("");
    }
    // No row means version 1, which is also the state of a new database whose store has just made
    // board_score. Such a database takes the same steps as an old one.
    const int version = rows.empty() ? 1 : std::atoi(rows[0][0].c_str());
    if (version > BOARD_SCHEMA) {
        return fail("the scores are kept in schema " + std::to_string(version) + " of a newer kolo-board (this one has " +
                    std::to_string(BOARD_SCHEMA) + ")");
    }
    if (version < 2 && !toVersion2(db)) {
        return fail("cannot upgrade the schema to version 2: " + db.error());
    }
    // Written after the steps and committed with them, so the number never runs ahead of the
    // tables.
    if (version < BOARD_SCHEMA && !db.run("INSERT INTO board_meta (key, value) VALUES ('schema', $1)"
                                          " ON CONFLICT (key) DO UPDATE SET value = excluded.value",
                                          {std::to_string(BOARD_SCHEMA)})) {
        return fail("");
    }
    if (!db.run("SELECT value FROM board_meta WHERE key = 'address_key'", {}, &rows) || rows.empty()) {
        return fail("");
    }
    addressKey = rows[0][0];
    return db.commit() || fail("");
}
