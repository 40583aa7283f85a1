// The board on SQLite: one connection, in WAL mode, each change synced.
#include <sqlite3.h>

#include <filesystem>
#include <mutex>

#include <glog/logging.h>

#include "address_hash.h"
#include "name_skeleton.h"
#include "schema.h"
#include "score_store.h"
#include "sql_link.h"

namespace {

// Run at each opening: WAL stays with the file, but synchronous belongs to the connection. The
// tables are those of version 1, and the later columns must not be added here, or the ALTER TABLE
// steps of the upgrade would fail on a new database.
constexpr const char* SCHEMA =
    "PRAGMA journal_mode=WAL;"
    "PRAGMA synchronous=FULL;"
    "CREATE TABLE IF NOT EXISTS board_score ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " name TEXT NOT NULL,"
    " score INTEGER NOT NULL,"
    " updates INTEGER NOT NULL,"
    " platform TEXT NOT NULL,"
    " build TEXT NOT NULL,"
    " submitted_at INTEGER NOT NULL,"
    " game BLOB NOT NULL UNIQUE,"
    " replay BLOB NOT NULL);"
    "CREATE INDEX IF NOT EXISTS board_score_rank ON board_score (score DESC, id DESC);"
    "CREATE INDEX IF NOT EXISTS board_score_time ON board_score (submitted_at);";

class Statement {
public:
    // A failed preparation leaves m_s null, which ok() reports; finalizing null does nothing.
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_s, nullptr); }
    ~Statement() { sqlite3_finalize(m_s); }
    sqlite3_stmt* get() { return m_s; }
    bool ok() const { return m_s != nullptr; }

private:
    sqlite3_stmt* m_s = nullptr;
};

// Resets a statement when a use of it ends, however it ends.
struct Use {
    explicit Use(sqlite3_stmt* s) : s(s) {}
    ~Use()
    {
        // The reset also ends the read that an unfinished SELECT holds open. Clearing drops the
        // pointers to the caller's buffers, which were bound without a copy.
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
    }
    sqlite3_stmt* s;
};

// The connection is opened without SQLite's own mutex, so m_mutex is what keeps threads apart. It
// covers a method's whole use of a statement, from binding to the last column read.
class SqliteStore : public ScoreStore {
public:
    ~SqliteStore() override
    {
        // The statements must be finalized first: sqlite3_close refuses to close a connection that
        // still has some.
        m_statements.clear();
        sqlite3_close(m_db);
    }

    bool open(const std::string& path, std::string& error)
    {
        if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            // A failed opening usually still gives a handle, which holds the message and is closed
            // by the destructor.
            error = m_db ? sqlite3_errmsg(m_db) : "out of memory";
            return false;
        }
        // Waits up to five seconds for another connection's lock before a statement fails as busy.
        sqlite3_busy_timeout(m_db, 5000);
        char* message = nullptr;
        if (sqlite3_exec(m_db, SCHEMA, nullptr, nullptr, &message) != SQLITE_OK) {
            error = message ? message : "cannot create the schema";
            sqlite3_free(message);
            return false;
        }
        m_link = std::make_unique<SqliteLink>(m_db);
        if (!upgradeSchema(*m_link, m_addressKey, error)) {
            return false;
        }
        // Prepared after the upgrade, because they name columns and a table that version 2 adds.
        // The methods pick them by position, 0 to 6, so a new one belongs at the end. In the
        // INSERT, ?9 serves both the name_key column and the lookup of the ban; for a name that is
        // not banned the lookup finds no row, and hidden becomes NULL.
        const char* sql[] = {
            "INSERT INTO board_score (name, score, updates, platform, build, submitted_at, game, replay, name_key,"
            " address_hash, hidden) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?9, ?10,"
            " (SELECT 'ban-name' FROM board_banned_name WHERE name_key = ?9))",
            "SELECT count(*) FROM board_score WHERE hidden IS NULL AND (score > ?1 OR (score = ?1 AND id > ?2))",
            "SELECT 1 FROM board_score WHERE game = ?",
            "SELECT id, name, score, updates, platform, build, submitted_at FROM board_score"
            " WHERE submitted_at >= ? AND hidden IS NULL ORDER BY score DESC, id DESC LIMIT ?",
            "SELECT replay FROM board_score WHERE id = ? AND hidden IS NULL",
            "PRAGMA data_version",
            "SELECT 1 FROM board_banned_name WHERE name_key = ?",
        };
        for (const char* s : sql) {
            m_statements.emplace_back(new Statement(m_db, s));
            if (!m_statements.back()->ok()) {
                error = sqlite3_errmsg(m_db);
                return false;
            }
        }
        return true;
    }

    Insert insert(const NewScore& n, std::int64_t& id, std::int64_t& rank) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        sqlite3_stmt* s = m_statements[0]->get();
        {
            Use use(s);
            const BoardRow& r = n.row;
            sqlite3_bind_text(s, 1, r.name.data(), static_cast<int>(r.name.size()), SQLITE_STATIC);
            sqlite3_bind_int64(s, 2, r.score);
            sqlite3_bind_int64(s, 3, r.updates);
            sqlite3_bind_text(s, 4, r.platform.data(), static_cast<int>(r.platform.size()), SQLITE_STATIC);
            sqlite3_bind_text(s, 5, r.build.data(), static_cast<int>(r.build.size()), SQLITE_STATIC);
            sqlite3_bind_int64(s, 6, r.submittedAt);
            sqlite3_bind_blob(s, 7, n.game.data(), static_cast<int>(n.game.size()), SQLITE_STATIC);
            sqlite3_bind_blob(s, 8, n.replay.data(), static_cast<int>(n.replay.size()), SQLITE_STATIC);
            // Computed here from the name and the address, so the stored name_key has the same
            // form that nameBanned looks up.
            const std::string key = nameSkeleton(r.name);
            const std::string address = hashAddress(m_addressKey, n.address);
            sqlite3_bind_text(s, 9, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
            sqlite3_bind_text(s, 10, address.data(), static_cast<int>(address.size()), SQLITE_STATIC);
            const int rc = sqlite3_step(s);
            // The game column is UNIQUE, so a game sent again ends here, whether the first one is
            // hidden or not. id and rank are left as they were.
            if (rc == SQLITE_CONSTRAINT) {
                return Insert::DUPLICATE;
            }
            if (rc != SQLITE_DONE) {
                LOG(ERROR) << "board: insert: " << sqlite3_errmsg(m_db);
                return Insert::FAILED;
            }
            // Read under the same lock as the insert; another insert on this connection would
            // change it. The block then ends and resets the statement before the rank is counted.
            id = sqlite3_last_insert_rowid(m_db);
        }
        sqlite3_stmt* q = m_statements[1]->get();
        Use use(q);
        sqlite3_bind_int64(q, 1, n.row.score);
        sqlite3_bind_int64(q, 2, id);
        // One more than the number of shown games ahead of this one. With 900 and an older 700 on
        // the board, a new 700 has the higher id, so only the 900 is ahead and the rank is 2. If
        // the count fails the rank is 0, but the score is stored all the same.
        rank = sqlite3_step(q) == SQLITE_ROW ? sqlite3_column_int64(q, 0) + 1 : 0;
        return Insert::STORED;
    }

    bool hasGame(const std::vector<std::uint8_t>& game, bool& exists) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        sqlite3_stmt* s = m_statements[2]->get();
        Use use(s);
        sqlite3_bind_blob(s, 1, game.data(), static_cast<int>(game.size()), SQLITE_STATIC);
        const int rc = sqlite3_step(s);
        // Hidden games count here too, as the query does not look at hidden. No row is an answer,
        // not a failure.
        exists = rc == SQLITE_ROW;
        return rc == SQLITE_ROW || rc == SQLITE_DONE;
    }

    bool top(std::int64_t since, int limit, std::vector<BoardRow>& rows) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        sqlite3_stmt* s = m_statements[3]->get();
        Use use(s);
        sqlite3_bind_int64(s, 1, since);
        sqlite3_bind_int(s, 2, limit);
        rows.clear();
        int rc;
        // Column pointers last only until the next step, so the strings are copied row by row. The
        // loop also ends on an error, and then rows may hold part of the list while the method
        // returns false.
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            BoardRow r;
            r.id = sqlite3_column_int64(s, 0);
            r.name = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
            r.score = sqlite3_column_int64(s, 2);
            r.updates = static_cast<std::uint32_t>(sqlite3_column_int64(s, 3));
            r.platform = reinterpret_cast<const char*>(sqlite3_column_text(s, 4));
            r.build = reinterpret_cast<const char*>(sqlite3_column_text(s, 5));
            r.submittedAt = sqlite3_column_int64(s, 6);
            rows.push_back(std::move(r));
        }
        return rc == SQLITE_DONE;
    }

    bool replay(std::int64_t id, std::vector<std::uint8_t>& bytes, bool& found) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        sqlite3_stmt* s = m_statements[4]->get();
        Use use(s);
        sqlite3_bind_int64(s, 1, id);
        const int rc = sqlite3_step(s);
        // A hidden game looks the same as one that does not exist: found is false and bytes is not
        // touched.
        found = rc == SQLITE_ROW;
        if (found) {
            const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(s, 0));
            bytes.assign(p, p + sqlite3_column_bytes(s, 0));
        }
        return rc == SQLITE_ROW || rc == SQLITE_DONE;
    }

    bool nameBanned(const std::string& name, bool& banned) override
    {
        // Needs nothing from the connection, so it is done before the lock is taken.
        const std::string key = nameSkeleton(name);
        std::lock_guard<std::mutex> lock(m_mutex);
        sqlite3_stmt* s = m_statements[6]->get();
        Use use(s);
        sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        const int rc = sqlite3_step(s);
        banned = rc == SQLITE_ROW;
        return rc == SQLITE_ROW || rc == SQLITE_DONE;
    }

    bool changeMark(std::int64_t& mark) override
    {
        // This connection's own changes, and the commits of any other on the file.
        std::lock_guard<std::mutex> lock(m_mutex);
        sqlite3_stmt* s = m_statements[5]->get();
        Use use(s);
        if (sqlite3_step(s) != SQLITE_ROW) {
            return false;
        }
        // data_version moves when another connection commits, but not for this one's own changes,
        // which total_changes counts. With data_version 2 and 5 changes the mark is 2 * 2^32 + 5 =
        // 8589934597. Only a difference between two marks has a meaning, and only on the same open
        // connection.
        mark = sqlite3_total_changes64(m_db) + (sqlite3_column_int64(s, 0) << 32);
        return true;
    }

    // Takes no lock, so whoever uses the link must not run it beside the methods above. It lives
    // no longer than the store.
    SqlLink& link() override { return *m_link; }

private:
    sqlite3* m_db = nullptr;
    std::unique_ptr<SqliteLink> m_link;
    std::string m_addressKey;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Statement>> m_statements;
};

}  // namespace

std::unique_ptr<ScoreStore> openSqliteStore(const std::string& folder, std::string& error)
{
    std::error_code made;
    // The error code form does not throw. The result is not looked at, because a folder that could
    // not be made shows when the file in it cannot be opened.
    std::filesystem::create_directories(folder, made);
    auto store = std::make_unique<SqliteStore>();
    if (!store->open(folder + "/board.db", error)) {
        return nullptr;
    }
    return store;
}
