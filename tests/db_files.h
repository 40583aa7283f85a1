#pragma once

// Looking at a database file from outside the game: its bytes, and SQL on a
// connection of the test's own.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

// The game's table, as its start-up creates it.
inline const char* const CREATE_SQL =
    "CREATE TABLE IF NOT EXISTS record_t (id INTEGER PRIMARY KEY ASC AUTOINCREMENT,  score INTEGER,  "
    "insert_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP)";

inline std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Raw SQL on a connection of its own, for fixtures and for looking at the file.
inline void execSql(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

inline std::string queryText(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    std::string text;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0) != nullptr) {
            text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return text;
}

// What a fresh connection finds in a database: its integrity check and the
// rows of record_t by id. Opening it read-write rolls back a journal left by a
// killed writer, as the game's next start would.
struct DbContents {
    std::string integrity;
    std::map<std::int64_t, std::int64_t> scores;
};

inline DbContents readDatabase(const std::string& path)
{
    DbContents contents;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        contents.integrity = sqlite3_errmsg(db);
        sqlite3_close(db);
        return contents;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            if (!contents.integrity.empty()) contents.integrity += "\n";
            contents.integrity += reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        }
    } else {
        contents.integrity = sqlite3_errmsg(db);
    }
    sqlite3_finalize(statement);
    if (sqlite3_prepare_v2(db, "SELECT id, score FROM record_t", -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW)
            contents.scores[sqlite3_column_int64(statement, 0)] = sqlite3_column_int64(statement, 1);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return contents;
}
