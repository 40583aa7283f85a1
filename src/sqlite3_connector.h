#pragma once

#include <cstdint>
#include <memory>

#include "result.h"

struct sqlite3;
struct sqlite3_stmt;

// How long a statement waits for another process's lock on the database
// before it gives up with "database is locked".
constexpr int DB_BUSY_TIMEOUT_MS = 5000;

enum StepResult {
    STEP_DONE = 0,
    STEP_ROW = 1,
    STEP_ERROR = 2,
};

// One prepared statement; made only by Sqlite3Conector::prepare.
class Sqlite3Statement {
public:
    Sqlite3Statement(sqlite3_stmt* statement, sqlite3* connection);
    virtual ~Sqlite3Statement();
    Sqlite3Statement(const Sqlite3Statement&) = delete;
    Sqlite3Statement& operator=(const Sqlite3Statement&) = delete;

    bool reset();
    StepResult step();
    bool bindInt(int index, std::int32_t value);
    bool bindInt64(int index, std::int64_t value);

    sqlite3_stmt* handle() const { return m_statement; }
    sqlite3* connection() const { return m_connection; }

private:
    sqlite3_stmt* m_statement;
    sqlite3* m_connection;
};

// The score database connection.
class Sqlite3Conector {
public:
    Sqlite3Conector() = default;
    virtual ~Sqlite3Conector();
    Sqlite3Conector(const Sqlite3Conector&) = delete;
    Sqlite3Conector& operator=(const Sqlite3Conector&) = delete;

    // path: UTF-8, as appDataPath gives it and SQLite takes it.
    Result open(const char* path);
    Result close();
    // Null on failure. Every statement must be gone before close.
    std::unique_ptr<Sqlite3Statement> prepare(const char* sql);

    sqlite3* handle() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

extern Sqlite3Conector* g_pConector;
