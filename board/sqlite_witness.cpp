// The claims and the signing secret in SQLite: a second connection to
// board.db, which the score store keeps in WAL mode.
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include <glog/logging.h>

#include "witness_store.h"

namespace {

constexpr const char* SCHEMA =
    "CREATE TABLE IF NOT EXISTS board_name_claim ("
    " skeleton TEXT PRIMARY KEY,"
    " name TEXT NOT NULL,"
    " key_hash BLOB NOT NULL,"
    " claimed_at INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS board_secret ("
    " purpose TEXT PRIMARY KEY,"
    " value BLOB NOT NULL);"
    "CREATE TABLE IF NOT EXISTS board_attempt ("
    " id TEXT PRIMARY KEY,"
    " started_ms INTEGER NOT NULL,"
    " over_ms INTEGER NOT NULL DEFAULT -1,"
    " digest TEXT NOT NULL DEFAULT '',"
    " used INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX IF NOT EXISTS board_attempt_started ON board_attempt (started_ms);";

// Owns one prepared statement for the length of a scope. A failed prepare leaves s null; the binds
// and the step on it then return an error code instead of running, so the failure surfaces at the
// step, where done() logs it. Finalizing null does nothing.
struct Statement {
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s, nullptr); }
    ~Statement() { sqlite3_finalize(s); }
    sqlite3_stmt* s = nullptr;
};

// SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the caller's vector need not
// outlive the bind.
void bindBlob(sqlite3_stmt* s, int at, const std::vector<std::uint8_t>& b)
{
    sqlite3_bind_blob(s, at, b.data(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
}

// The copy matters here: noteOver() binds the temporary string from digestText(), which is gone
// before the statement is stepped. The length is passed along, so SQLite does not look for a
// terminating null.
void bindText(sqlite3_stmt* s, int at, const std::string& t)
{
    sqlite3_bind_text(s, at, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
}

// SQLite integers are signed 64-bit, so the unsigned digest is kept as 16 hex digits, zero-padded:
// 255 becomes 00000000000000ff. With the terminating null that takes 17 of the 24 bytes. find()
// turns the text back with strtoull in base 16.
std::string digestText(std::uint64_t digest)
{
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(digest));
    return text;
}

// SQLite's pointer is valid only until the statement moves on or is finalized, so the bytes are
// copied out. A NULL or zero-length value comes back as a null pointer and gives an empty vector.
std::vector<std::uint8_t> blobOf(sqlite3_stmt* s, int column)
{
    const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(s, column));
    return p ? std::vector<std::uint8_t>(p, p + sqlite3_column_bytes(s, column)) : std::vector<std::uint8_t>();
}

// One connection shared by all callers. Each public operation after open() holds m_mutex from
// prepare to result, because sqlite3_changes() and sqlite3_errmsg() describe the connection's
// latest call and another thread's statement in between would change them. The bool returned tells
// whether the database answered; what it answered goes into the out parameters.
class SqliteWitness : public WitnessStore {
public:
    ~SqliteWitness() override { sqlite3_close(m_db); }

    bool open(const std::string& path, std::string& error)
    {
        // NOMUTEX turns off SQLite's own locking of the connection, which leaves m_mutex as the
        // only thing keeping threads apart.
        if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            error = m_db ? sqlite3_errmsg(m_db) : "out of memory";
            return false;
        }
        sqlite3_busy_timeout(m_db, 5000);
        char* message = nullptr;
        // In WAL mode, FULL syncs the log at each commit, so a committed claim or used attempt
        // survives a power loss; NORMAL could lose the latest commits.
        if (sqlite3_exec(m_db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", nullptr, nullptr, &message) !=
                SQLITE_OK ||
            sqlite3_exec(m_db, SCHEMA, nullptr, nullptr, &message) != SQLITE_OK) {
            error = message ? message : "cannot create the tables of names";
            sqlite3_free(message);
            return false;
        }
        return true;
    }

    // A skeleton without a row is a successful answer: true with found false, and keyHash left
    // untouched.
    bool findClaim(const std::string& skeleton, std::vector<std::uint8_t>& keyHash, bool& found) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Statement q(m_db, "SELECT key_hash FROM board_name_claim WHERE skeleton = ?");
        bindText(q.s, 1, skeleton);
        const int rc = sqlite3_step(q.s);
        found = rc == SQLITE_ROW;
        if (found) {
            keyHash = blobOf(q.s, 0);
        }
        return done(rc);
    }

    bool addClaim(const std::string& skeleton, const std::string& name, const std::vector<std::uint8_t>& keyHash,
                  std::int64_t at, bool& added) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The primary key decides who gets a name. When two senders claim the same skeleton, the
        // second insert changes no row and raises no error, so added is false while the call still
        // returns true.
        Statement q(m_db,
                    "INSERT INTO board_name_claim (skeleton, name, key_hash, claimed_at) VALUES (?, ?, ?, ?)"
                    " ON CONFLICT (skeleton) DO NOTHING");
        bindText(q.s, 1, skeleton);
        bindText(q.s, 2, name);
        bindBlob(q.s, 3, keyHash);
        sqlite3_bind_int64(q.s, 4, at);
        const int rc = sqlite3_step(q.s);
        // The change count is trusted only after SQLITE_DONE; after a failed step it could still
        // be that of an earlier statement.
        added = rc == SQLITE_DONE && sqlite3_changes(m_db) == 1;
        return done(rc);
    }

    // With a key hash, the row goes only if it still belongs to that key; with an empty one it
    // goes whoever holds it. The second parameter exists only in the longer statement, hence the
    // matching test before the bind.
    bool removeClaim(const std::string& skeleton, const std::vector<std::uint8_t>& keyHash, bool& removed) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Statement q(m_db, keyHash.empty() ? "DELETE FROM board_name_claim WHERE skeleton = ?"
                                          : "DELETE FROM board_name_claim WHERE skeleton = ? AND key_hash = ?");
        bindText(q.s, 1, skeleton);
        if (!keyHash.empty()) {
            bindBlob(q.s, 2, keyHash);
        }
        const int rc = sqlite3_step(q.s);
        removed = rc == SQLITE_DONE && sqlite3_changes(m_db) > 0;
        return done(rc);
    }

    // Drops attempts started strictly before beforeMs, then counts those left: with 1000, a row of
    // 999 goes and a row of 1000 stays. The inner scope finalizes the delete before the count is
    // prepared.
    bool forget(std::int64_t beforeMs, std::size_t& open) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        {
            Statement q(m_db, "DELETE FROM board_attempt WHERE started_ms < ?");
            sqlite3_bind_int64(q.s, 1, beforeMs);
            if (!done(sqlite3_step(q.s))) {
                return false;
            }
        }
        Statement q(m_db, "SELECT count(*) FROM board_attempt");
        const int rc = sqlite3_step(q.s);
        open = rc == SQLITE_ROW ? static_cast<std::size_t>(sqlite3_column_int64(q.s, 0)) : 0;
        return done(rc);
    }

    // over_ms starts at the table's default of -1, which marks an attempt whose game over has not
    // been noted. An id already present breaks the primary key, and the call returns false.
    bool add(const std::string& id, std::int64_t startedMs) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Statement q(m_db, "INSERT INTO board_attempt (id, started_ms) VALUES (?, ?)");
        bindText(q.s, 1, id);
        sqlite3_bind_int64(q.s, 2, startedMs);
        return done(sqlite3_step(q.s));
    }

    bool find(const std::string& id, Attempt& attempt, bool& found) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Statement q(m_db, "SELECT started_ms, over_ms, digest, used FROM board_attempt WHERE id = ?");
        bindText(q.s, 1, id);
        const int rc = sqlite3_step(q.s);
        found = rc == SQLITE_ROW;
        if (found) {
            attempt.startedMs = sqlite3_column_int64(q.s, 0);
            attempt.overMs = sqlite3_column_int64(q.s, 1);
            attempt.digest = std::strtoull(reinterpret_cast<const char*>(sqlite3_column_text(q.s, 2)), nullptr, 16);
            attempt.used = sqlite3_column_int(q.s, 3) != 0;
        }
        return done(rc);
    }

    // Only the first game over counts: over_ms < 0 matches just the default -1, so a second
    // report, or one for an unknown id, changes no row and leaves noted false.
    bool noteOver(const std::string& id, std::int64_t overMs, std::uint64_t digest, bool& noted) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Statement q(m_db, "UPDATE board_attempt SET over_ms = ?, digest = ? WHERE id = ? AND over_ms < 0");
        sqlite3_bind_int64(q.s, 1, overMs);
        bindText(q.s, 2, digestText(digest));
        bindText(q.s, 3, id);
        const int rc = sqlite3_step(q.s);
        noted = rc == SQLITE_DONE && sqlite3_changes(m_db) == 1;
        return done(rc);
    }

    bool markUsed(const std::string& id) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Statement q(m_db, "UPDATE board_attempt SET used = 1 WHERE id = ?");
        bindText(q.s, 1, id);
        return done(sqlite3_step(q.s));
    }

    // SCHEMA does not create board_audit, so its absence is a normal case: the call returns true
    // with kept false and writes nothing. A failed lookup or insert returns false.
    bool audit(std::int64_t at, const std::string& action, const std::string& target, const std::string& outcome,
               const std::string& command, bool& kept) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        {
            Statement q(m_db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'board_audit'");
            const int rc = sqlite3_step(q.s);
            kept = rc == SQLITE_ROW;
            if (!done(rc) || !kept) {
                return rc == SQLITE_ROW || rc == SQLITE_DONE;
            }
        }
        Statement q(m_db, "INSERT INTO board_audit (at, action, target, outcome, command) VALUES (?, ?, ?, ?, ?)");
        sqlite3_bind_int64(q.s, 1, at);
        bindText(q.s, 2, action);
        bindText(q.s, 3, target);
        bindText(q.s, 4, outcome);
        bindText(q.s, 5, command);
        kept = done(sqlite3_step(q.s));
        return kept;
    }

    bool signingSecret(std::vector<std::uint8_t>& secret) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const std::vector<std::uint8_t> fresh = newSigningSecret();
        if (fresh.empty()) {
            return false;
        }
        {
            // Inserts the fresh secret only if none is stored, then reads back whichever row is
            // there. Two processes starting together thus end up with the same secret, and a
            // restart keeps the old one, so the fresh bytes are often discarded.
            Statement add(m_db, "INSERT INTO board_secret (purpose, value) VALUES ('attempts', ?)"
                                " ON CONFLICT (purpose) DO NOTHING");
            bindBlob(add.s, 1, fresh);
            if (!done(sqlite3_step(add.s))) {
                return false;
            }
        }
        Statement q(m_db, "SELECT value FROM board_secret WHERE purpose = 'attempts'");
        const int rc = sqlite3_step(q.s);
        if (rc != SQLITE_ROW) {
            done(rc);
            return false;
        }
        secret = blobOf(q.s, 0);
        // A stored value of another length is refused instead of being used for signing.
        return secret.size() == SIGNING_SECRET_BYTES;
    }

private:
    // A row and the end of the rows both count as success. Call it with m_mutex held and before
    // another call on the connection, or the logged message may belong to something else.
    bool done(int rc)
    {
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            LOG(ERROR) << "board: names: " << sqlite3_errmsg(m_db);
            return false;
        }
        return true;
    }

    sqlite3* m_db = nullptr;
    std::mutex m_mutex;
};

}  // namespace

// An error creating the folder is not reported here; if the folder is unusable, opening the
// database fails and fills error. On failure the store is destroyed on return, which closes its
// handle.
std::unique_ptr<WitnessStore> openSqliteWitness(const std::string& folder, std::string& error)
{
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    auto store = std::make_unique<SqliteWitness>();
    if (!store->open(folder + "/board.db", error)) {
        return nullptr;
    }
    return store;
}
