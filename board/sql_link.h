#pragma once

// One connection to the board's database, SQLite or PostgreSQL, as the schema
// upgrade and the moderation commands use it: a statement with its values in
// text ($1, $2, ... in both dialects, always bound, never written into the
// SQL) and its rows in text. The stores' own hot queries keep their prepared
// statements; this is for what runs now and then.

#include <cstdint>
#include <string>
#include <vector>

#include <libpq-fe.h>
#include <sqlite3.h>

using SqlRows = std::vector<std::vector<std::string>>;

class SqlLink {
public:
    virtual ~SqlLink() = default;

    // Runs one statement; its rows into `rows` when given, the rows it changed
    // into `changed` when given. False with error() set otherwise.
    bool run(const std::string& sql, const std::vector<std::string>& values = {}, SqlRows* rows = nullptr,
             std::int64_t* changed = nullptr)
    {
        return execute(sql, values, rows, changed);
    }
    // A transaction that holds the database for writing from its start.
    virtual bool begin() = 0;
    virtual bool isPostgres() const = 0;
    const std::string& error() const { return m_error; }

    bool commit() { return run("COMMIT"); }
    void rollback()
    {
        const std::string kept = m_error;
        run("ROLLBACK");
        m_error = kept;
    }

protected:
    virtual bool execute(const std::string& sql, const std::vector<std::string>& values, SqlRows* rows,
                         std::int64_t* changed) = 0;
    std::string m_error;
};

// Over a connection someone else owns and closes.
class SqliteLink : public SqlLink {
public:
    explicit SqliteLink(sqlite3* db) : m_db(db) {}
    bool begin() override { return run("BEGIN IMMEDIATE"); }
    bool isPostgres() const override { return false; }

private:
    bool execute(const std::string& sql, const std::vector<std::string>& values, SqlRows* rows,
                 std::int64_t* changed) override;
    sqlite3* m_db;
};

// Over a connection someone else owns, closes and may open again.
class PostgresLink : public SqlLink {
public:
    explicit PostgresLink(PGconn*& db) : m_db(db) {}
    bool begin() override { return run("BEGIN"); }
    bool isPostgres() const override { return true; }

private:
    bool execute(const std::string& sql, const std::vector<std::string>& values, SqlRows* rows,
                 std::int64_t* changed) override;
    PGconn*& m_db;
};
