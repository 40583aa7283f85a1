// The claims and the signing secret in PostgreSQL: a connection of their own,
// the tables made under an advisory lock so that boards starting together on
// one database do not trip over each other.
#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <glog/logging.h>

#include "witness_store.h"

namespace {

constexpr const char* SCHEMA =
    "SELECT pg_advisory_lock(4542917);"
    "CREATE TABLE IF NOT EXISTS board_name_claim ("
    " skeleton TEXT PRIMARY KEY,"
    " name TEXT NOT NULL,"
    " key_hash BYTEA NOT NULL,"
    " claimed_at BIGINT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS board_secret ("
    " purpose TEXT PRIMARY KEY,"
    " value BYTEA NOT NULL);"
    "CREATE TABLE IF NOT EXISTS board_attempt ("
    " id TEXT PRIMARY KEY,"
    " started_ms BIGINT NOT NULL,"
    " over_ms BIGINT NOT NULL DEFAULT -1,"
    " digest TEXT NOT NULL DEFAULT '',"
    " used BOOLEAN NOT NULL DEFAULT false);"
    "CREATE INDEX IF NOT EXISTS board_attempt_started ON board_attempt (started_ms);"
    "SELECT pg_advisory_unlock(4542917);";

// Owns one result and clears it on every way out of a method. Values read from the result point
// into it, so they are copied out while the Holder still lives. A Holder must not be copied, or
// the same result would be cleared twice.
struct Holder {
    explicit Holder(PGresult* r) : r(r) {}
    ~Holder() { PQclear(r); }
    PGresult* r;
};

// One statement's parameters: texts, and byte strings sent as binary.
struct Values {
    std::vector<std::string> texts;
    std::vector<std::vector<std::uint8_t>> bytes;
    // values, lengths and formats run in parallel, one entry a parameter in the order $1, $2, and
    // so on. texts and bytes hold only their own kind, so an index into them is not the
    // parameter's number.
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    Values& text(const std::string& t)
    {
        texts.push_back(t);
        // The pointer stays null until fix(): a later push_back may move the strings, and an
        // address taken here would then dangle.
        values.push_back(nullptr);
        lengths.push_back(0);
        formats.push_back(0);
        return *this;
    }
    Values& blob(const std::vector<std::uint8_t>& b)
    {
        bytes.push_back(b);
        values.push_back(nullptr);
        // A binary parameter needs its length, since its bytes may hold zeros. Text ends at its
        // NUL, so text() leaves the length at 0.
        lengths.push_back(static_cast<int>(b.size()));
        formats.push_back(1);
        return *this;
    }
    // Fills in the pointers once nothing more will be added. Each kind has its own counter: for
    // addClaim the formats are 0, 0, 1, 0, so the pointers become texts[0], texts[1], bytes[0] and
    // texts[2].
    void fix()
    {
        std::size_t t = 0;
        std::size_t b = 0;
        for (std::size_t i = 0; i < values.size(); ++i) {
            values[i] = formats[i] ? reinterpret_cast<const char*>(bytes[b++].data()) : texts[t++].c_str();
        }
    }
};

// One connection shared by all callers. Each public method but open() takes m_mutex for its whole
// length, because run() may close m_db and put a new connection in its place. The bool returned
// says whether the database answered; what it answered goes into the reference parameters.
class PostgresWitness : public WitnessStore {
public:
    ~PostgresWitness() override { PQfinish(m_db); }

    bool open(const std::string& uri, std::string& error)
    {
        m_uri = uri;
        return connect(error);
    }

    bool findClaim(const std::string& skeleton, std::vector<std::uint8_t>& keyHash, bool& found) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Values v;
        v.text(skeleton);
        Holder r(run("SELECT key_hash FROM board_name_claim WHERE skeleton = $1", v));
        if (PQresultStatus(r.r) != PGRES_TUPLES_OK) {
            return false;
        }
        // No row is a valid answer: found is false, the method returns true and keyHash keeps what
        // it held.
        found = PQntuples(r.r) > 0;
        if (found) {
            const auto* p = reinterpret_cast<const std::uint8_t*>(PQgetvalue(r.r, 0, 0));
            keyHash.assign(p, p + PQgetlength(r.r, 0, 0));
        }
        return true;
    }

    bool addClaim(const std::string& skeleton, const std::string& name, const std::vector<std::uint8_t>& keyHash,
                  std::int64_t at, bool& added) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Values v;
        v.text(skeleton).text(name).blob(keyHash).text(std::to_string(at));
        // The primary key decides between two boards that claim one skeleton at the same moment.
        // The later insert changes no row and is still a successful command, so the count of rows,
        // "1" or "0", tells who got the name.
        Holder r(run("INSERT INTO board_name_claim (skeleton, name, key_hash, claimed_at) VALUES ($1, $2, $3, $4)"
                     " ON CONFLICT (skeleton) DO NOTHING",
                     v));
        if (PQresultStatus(r.r) != PGRES_COMMAND_OK) {
            return false;
        }
        added = std::string(PQcmdTuples(r.r)) == "1";
        return true;
    }

    bool removeClaim(const std::string& skeleton, const std::vector<std::uint8_t>& keyHash, bool& removed) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Values v;
        v.text(skeleton);
        // With an empty keyHash the claim goes whoever holds it; otherwise the hash must match
        // too. The same test picks the SQL below, because the number of values sent has to agree
        // with the placeholders in it.
        if (!keyHash.empty()) {
            v.blob(keyHash);
        }
        Holder r(run(keyHash.empty() ? "DELETE FROM board_name_claim WHERE skeleton = $1"
                                     : "DELETE FROM board_name_claim WHERE skeleton = $1 AND key_hash = $2",
                     v));
        if (PQresultStatus(r.r) != PGRES_COMMAND_OK) {
            return false;
        }
        removed = std::string(PQcmdTuples(r.r)) != "0";
        return true;
    }

    bool forget(std::int64_t beforeMs, std::size_t& open) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Values v;
        v.text(std::to_string(beforeMs));
        // Strictly older: an attempt started exactly at beforeMs stays and is counted in open.
        Holder gone(run("DELETE FROM board_attempt WHERE started_ms < $1", v));
        Values none;
        // run() asks for binary results, in which a bigint comes as eight raw bytes. The cast to
        // text gives digits that strtoull can read.
        Holder r(run("SELECT count(*)::text FROM board_attempt", none));
        if (PQresultStatus(gone.r) != PGRES_COMMAND_OK || PQresultStatus(r.r) != PGRES_TUPLES_OK) {
            return false;
        }
        open = std::strtoull(PQgetvalue(r.r, 0, 0), nullptr, 10);
        return true;
    }

    bool add(const std::string& id, std::int64_t startedMs) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Values v;
        v.text(id).text(std::to_string(startedMs));
        // Without an ON CONFLICT clause an id that is already there breaks the primary key, and
        // the method returns false. The other columns start from their defaults: over_ms -1, an
        // empty digest and used false.
        Holder r(run("INSERT INTO board_attempt (id, started_ms) VALUES ($1, $2)", v));
        return PQresultStatus(r.r) == PGRES_COMMAND_OK;
    }

    bool find(const std::string& id, Attempt& attempt, bool& found) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Values v;
        v.text(id);
        Holder r(run("SELECT started_ms::text, over_ms::text, digest, used::text FROM board_attempt WHERE id = $1", v));
        if (PQresultStatus(r.r) != PGRES_TUPLES_OK) {
            return false;
        }
        found = PQntuples(r.r) > 0;
        if (found) {
            attempt.startedMs = std::strtoll(PQgetvalue(r.r, 0, 0), nullptr, 10);
            attempt.overMs = std::strtoll(PQgetvalue(r.r, 0, 1), nullptr, 10);
            // The digest is kept as hexadecimal text, as noteOver writes it. The empty default of
            // an attempt that is not over yet reads as 0, so overMs, still -1, is what tells the
            // two apart.
            attempt.digest = std::strtoull(PQgetvalue(r.r, 0, 2), nullptr, 16);
            // A boolean cast to text is "true" or "false", so the first letter is enough.
            attempt.used = PQgetvalue(r.r, 0, 3)[0] == 't';
        }
        return true;
    }

    bool noteOver(const std::string& id, std::int64_t overMs, std::uint64_t digest, bool& noted) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        char text[24];
        // Sixteen digits, padded with zeros, and the NUL take 17 of the 24 bytes; 255 becomes
        // 00000000000000ff. Text holds the full unsigned range, whose upper half would not fit a
        // signed BIGINT.
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(digest));
        Values v;
        v.text(std::to_string(overMs)).text(text).text(id);
        // Only the first end of an attempt is written: once over_ms is 0 or more, the condition no
        // longer matches. noted is then false, as it is for an unknown id, while the method still
        // returns true.
        Holder r(run("UPDATE board_attempt SET over_ms = $1, digest = $2 WHERE id = $3 AND over_ms < 0", v));
        if (PQresultStatus(r.r) != PGRES_COMMAND_OK) {
            return false;
        }
        noted = std::string(PQcmdTuples(r.r)) == "1";
        return true;
    }

    bool markUsed(const std::string& id) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Values v;
        v.text(id);
        Holder r(run("UPDATE board_attempt SET used = true WHERE id = $1", v));
        // Tells that the statement ran, not that a row had this id.
        return PQresultStatus(r.r) == PGRES_COMMAND_OK;
    }

    bool audit(std::int64_t at, const std::string& action, const std::string& target, const std::string& outcome,
               const std::string& command, bool& kept) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Values none;
        // SCHEMA above does not make board_audit; the score store's upgrade to version 2 does. On
        // a database without it the action is not kept, and that counts as success: kept is false
        // and the method returns true.
        Holder there(run("SELECT 1 FROM pg_tables WHERE tablename = 'board_audit'", none));
        if (PQresultStatus(there.r) != PGRES_TUPLES_OK) {
            return false;
        }
        kept = PQntuples(there.r) > 0;
        if (!kept) {
            return true;
        }
        Values v;
        v.text(std::to_string(at)).text(action).text(target).text(outcome).text(command);
        Holder r(run("INSERT INTO board_audit (at, action, target, outcome, command) VALUES ($1, $2, $3, $4, $5)", v));
        kept = PQresultStatus(r.r) == PGRES_COMMAND_OK;
        return kept;
    }

    bool signingSecret(std::vector<std::uint8_t>& secret) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A fresh secret is offered on each call, but only the first one ever stored stays. The
        // value is then read back rather than taken from fresh, so every board on the database
        // signs with the same secret, whichever board came first.
        const std::vector<std::uint8_t> fresh = newSigningSecret();
        if (fresh.empty()) {
            return false;
        }
        Values add;
        add.blob(fresh);
        Holder a(run("INSERT INTO board_secret (purpose, value) VALUES ('attempts', $1) ON CONFLICT (purpose) DO NOTHING",
                     add));
        Values none;
        Holder r(run("SELECT value FROM board_secret WHERE purpose = 'attempts'", none));
        if (PQresultStatus(a.r) != PGRES_COMMAND_OK || PQresultStatus(r.r) != PGRES_TUPLES_OK || PQntuples(r.r) != 1) {
            return false;
        }
        const auto* p = reinterpret_cast<const std::uint8_t*>(PQgetvalue(r.r, 0, 0));
        secret.assign(p, p + PQgetlength(r.r, 0, 0));
        return secret.size() == SIGNING_SECRET_BYTES;
    }

private:
    bool connect(std::string& error)
    {
        // Serves the first opening and each reconnection; PQfinish does nothing with the null of
        // the first time. After a failure m_db still holds the failed connection, which gives the
        // error text and is closed by the next connect() or the destructor.
        PQfinish(m_db);
        m_db = PQconnectdb(m_uri.c_str());
        if (PQstatus(m_db) != CONNECTION_OK) {
            error = PQerrorMessage(m_db);
            return false;
        }
        Holder schema(PQexec(m_db, SCHEMA));
        // For several statements in one string PQexec returns the last result, or that of the
        // statement that failed. On success this is the SELECT that unlocks, hence
        // PGRES_TUPLES_OK.
        if (PQresultStatus(schema.r) != PGRES_TUPLES_OK && PQresultStatus(schema.r) != PGRES_COMMAND_OK) {
            error = PQerrorMessage(m_db);
            return false;
        }
        return true;
    }

    // Binary results; one more try on a fresh connection when the old one was lost.
    PGresult* run(const char* sql, Values& v)
    {
        // Once is enough for both tries: v does not change between them, so its pointers stay
        // good. The caller must hold m_mutex and owns the result returned.
        v.fix();
        for (int attempt = 0;; ++attempt) {
            PGresult* r = PQexecParams(m_db, sql, static_cast<int>(v.values.size()), nullptr, v.values.data(),
                                       v.lengths.data(), v.formats.data(), 1);
            const ExecStatusType status = PQresultStatus(r);
            const bool ok = status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK;
            // A statement that fails on a live connection, such as one that breaks a key, would
            // fail again, so it is returned at once. Only a lost connection leads to the second
            // pass, and that one returns whatever comes.
            if (ok || attempt > 0 || PQstatus(m_db) == CONNECTION_OK) {
                if (!ok) {
                    LOG(ERROR) << "board: names: " << PQerrorMessage(m_db);
                }
                return r;
            }
            PQclear(r);
            std::string error;
            // A failed reconnection does not leave the loop. The second try then fails on the dead
            // connection, and the caller gets a failed result to check like any other.
            if (!connect(error)) {
                LOG(ERROR) << "board: the database is gone: " << error;
            }
        }
    }

    std::string m_uri;
    PGconn* m_db = nullptr;
    std::mutex m_mutex;
};

}  // namespace

std::unique_ptr<WitnessStore> openPostgresWitness(const std::string& uri, std::string& error)
{
    auto store = std::make_unique<PostgresWitness>();
    if (!store->open(uri, error)) {
        // The store is destroyed here, which closes its connection; error already holds the
        // reason.
        return nullptr;
    }
    return store;
}
