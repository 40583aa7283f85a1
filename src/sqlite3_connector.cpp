/*
 * Wraps an SQLite connection and its prepared statements, turning SQLite's codes into Result,
 * StepResult or bool and logging its message when a call fails. A statement is prepared on an open
 * connection, then bound, stepped and reset for another run. It borrows the connection's handle
 * for error texts and finalizes itself when destroyed.
 */
#include "sqlite3_connector.h"

#include <cstring>

#include <glog/logging.h>
#include <sqlite3.h>

Sqlite3Conector* g_pConector = nullptr;

Sqlite3Statement::Sqlite3Statement(sqlite3_stmt* statement, sqlite3* connection)
    : m_statement(statement), m_connection(connection)
{
}

Sqlite3Statement::~Sqlite3Statement()
{
    // Finalizing repeats the error of a failed last step, so that error is logged again here; the
    // statement is released all the same.
    if (sqlite3_finalize(m_statement) != SQLITE_OK) {
        LOG(ERROR) << sqlite3_errmsg(m_connection);
    }
}

bool Sqlite3Statement::reset()
{
    // False can merely repeat the last step's error, with the statement reset all the same. Bound
    // values survive a reset.
    if (sqlite3_reset(m_statement) != SQLITE_OK) {
        LOG(ERROR) << sqlite3_errmsg(m_connection);
        return false;
    }
    return true;
}

StepResult Sqlite3Statement::step()
{
    switch (sqlite3_step(m_statement)) {
        case SQLITE_DONE:
            return STEP_DONE;
        case SQLITE_ROW:
            return STEP_ROW;
        default:
            LOG(ERROR) << sqlite3_errmsg(m_connection);
            return STEP_ERROR;
    }
}

bool Sqlite3Statement::bindInt(int index, std::int32_t value)
{
    return bindInt64(index, value);
}

bool Sqlite3Statement::bindInt64(int index, std::int64_t value)
{
    // Parameters count from 1, and a statement that has been stepped must be reset before it is
    // bound again.
    if (sqlite3_bind_int64(m_statement, index, value) != SQLITE_OK) {
        LOG(ERROR) << sqlite3_errmsg(m_connection);
        return false;
    }
    return true;
}

Sqlite3Conector::~Sqlite3Conector()
{
    if (m_db != nullptr) close();
}

Result Sqlite3Conector::open(const char* path)
{
    // A handle left by a failed open counts too: close must come before another try.
    if (m_db != nullptr) return RES_E_ALREADY_CREATED;

    LOG(INFO) << "DBファイルパス: " << path;

    // A failed open still hands back a handle; it is kept for close to release.
    if (sqlite3_open_v2(path, &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        LOG(ERROR) << sqlite3_errmsg(m_db);
        return RES_E_FAIL;
    }
    // Another program reading data.db (a backup, a viewer) would otherwise make
    // the game-over save fail at once with "database is locked": wait for it.
    sqlite3_busy_timeout(m_db, DB_BUSY_TIMEOUT_MS);
    return RES_OK;
}

Result Sqlite3Conector::close()
{
    if (m_db == nullptr) return RES_E_NOT_CREATED;
    // SQLite refuses while statements remain; m_db is then kept, so close can be called again.
    if (sqlite3_close(m_db) != SQLITE_OK) {
        LOG(ERROR) << sqlite3_errmsg(m_db);
        return RES_E_FAIL;
    }
    m_db = nullptr;
    return RES_OK;
}

std::unique_ptr<Sqlite3Statement> Sqlite3Conector::prepare(const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    // Without a database, SQLITE_MISUSE sends the call down the same failure path as bad SQL.
    const int rc = m_db == nullptr ? SQLITE_MISUSE
                                   : sqlite3_prepare_v2(m_db, sql, static_cast<int>(std::strlen(sql)),
                                                        &statement, nullptr);
    if (rc != SQLITE_OK) {
        LOG(ERROR) << "in query \"" << sql << "\"";
        LOG(ERROR) << (m_db == nullptr ? "no database is open" : sqlite3_errmsg(m_db));
        return nullptr;
    }
    auto wrapped = std::make_unique<Sqlite3Statement>(statement, m_db);
    wrapped->reset();
    return wrapped;
}
