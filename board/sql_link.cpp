/*
 * Runs one statement on either database and gives both the same face: values go in as text, rows
 * come out as text, and false means m_error is set. Each call prepares or sends the statement,
 * reads all its rows and frees it, so nothing stays open between calls.
 */
#include "sql_link.h"

#include <cstdlib>

bool SqliteLink::execute(const std::string& sql, const std::vector<std::string>& values, SqlRows* rows,
                         std::int64_t* changed)
{
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.c_str(), static_cast<int>(sql.size()), &s, nullptr) != SQLITE_OK) {
        m_error = sqlite3_errmsg(m_db);
        return false;
    }
    // $N names the Nth value, as PostgreSQL numbers them.
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Bound by name, so a $1 used twice is filled by one call. A value the statement does not
        // mention gives 0 and is passed over.
        const int at = sqlite3_bind_parameter_index(s, ("$" + std::to_string(i + 1)).c_str());
        if (at > 0) {
            // SQLITE_STATIC makes no copy; values outlives the statement, which is finalized
            // before the return.
            sqlite3_bind_text(s, at, values[i].data(), static_cast<int>(values[i].size()), SQLITE_STATIC);
        }
    }
    if (rows) rows->clear();
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        // The stepping goes on without rows to fill, because the statement has to run to its end.
        if (!rows) continue;
        std::vector<std::string> row;
        for (int c = 0; c < sqlite3_column_count(s); ++c) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
            // NULL becomes an empty string, as PQgetvalue gives it for PostgreSQL.
            row.emplace_back(text ? text : "");
        }
        rows->push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) {
        m_error = sqlite3_errmsg(m_db);
        sqlite3_finalize(s);
        return false;
    }
    if (changed) *changed = sqlite3_changes64(m_db);
    sqlite3_finalize(s);
    return true;
}

bool PostgresLink::execute(const std::string& sql, const std::vector<std::string>& values, SqlRows* rows,
                           std::int64_t* changed)
{
    std::vector<const char*> texts;
    for (const std::string& v : values) texts.push_back(v.c_str());
    PGresult* r = values.empty() ? PQexec(m_db, sql.c_str())
                                 : PQexecParams(m_db, sql.c_str(), static_cast<int>(texts.size()), nullptr,
                                                texts.data(), nullptr, nullptr, 0);
    const ExecStatusType status = PQresultStatus(r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        m_error = PQerrorMessage(m_db);
        PQclear(r);
        return false;
    }
    if (rows) {
        rows->clear();
        for (int i = 0; i < PQntuples(r); ++i) {
            std::vector<std::string> row;
            for (int c = 0; c < PQnfields(r); ++c) row.emplace_back(PQgetvalue(r, i, c));
            rows->push_back(std::move(row));
        }
    }
    // A command without a row count gives an empty string, which reads as 0.
    if (changed) *changed = std::strtoll(PQcmdTuples(r), nullptr, 10);
    PQclear(r);
    return true;
}
