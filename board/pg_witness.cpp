// The claims and the signing secret in PostgreSQL: a connection of their own,
// the tables made under an advisory lock so that boards starting together on
// one database do not trip over each other.
#include <libpq-fe.h>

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
    "SELECT pg_advisory_unlock(4542917);";
constexpr std::size_t SECRET_BYTES = 32;

struct Holder {
    explicit Holder(PGresult* r) : r(r) {}
    ~Holder() { PQclear(r); }
    PGresult* r;
};

// One statement's parameters: texts, and byte strings sent as binary.
struct Values {
    std::vector<std::string> texts;
    std::vector<std::vector<std::uint8_t>> bytes;
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    Values& text(const std::string& t)
    {
        texts.push_back(t);
        values.push_back(nullptr);
        lengths.push_back(0);
        formats.push_back(0);
        return *this;
    }
    Values& blob(const std::vector<std::uint8_t>& b)
    {
        bytes.push_back(b);
        values.push_back(nullptr);
        lengths.push_back(static_cast<int>(b.size()));
        formats.push_back(1);
        return *this;
    }
    void fix()
    {
        std::size_t t = 0;
        std::size_t b = 0;
        for (std::size_t i = 0; i < values.size(); ++i) {
            values[i] = formats[i] ? reinterpret_cast<const char*>(bytes[b++].data()) : texts[t++].c_str();
        }
    }
};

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

    bool signingSecret(std::vector<std::uint8_t>& secret) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::uint8_t> fresh(SECRET_BYTES);
        if (!randomBytes(fresh.data(), fresh.size())) {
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
        return secret.size() == SECRET_BYTES;
    }

private:
    bool connect(std::string& error)
    {
        PQfinish(m_db);
        m_db = PQconnectdb(m_uri.c_str());
        if (PQstatus(m_db) != CONNECTION_OK) {
            error = PQerrorMessage(m_db);
            return false;
        }
        Holder schema(PQexec(m_db, SCHEMA));
        if (PQresultStatus(schema.r) != PGRES_TUPLES_OK && PQresultStatus(schema.r) != PGRES_COMMAND_OK) {
            error = PQerrorMessage(m_db);
            return false;
        }
        return true;
    }

    // Binary results; one more try on a fresh connection when the old one was lost.
    PGresult* run(const char* sql, Values& v)
    {
        v.fix();
        for (int attempt = 0;; ++attempt) {
            PGresult* r = PQexecParams(m_db, sql, static_cast<int>(v.values.size()), nullptr, v.values.data(),
                                       v.lengths.data(), v.formats.data(), 1);
            const ExecStatusType status = PQresultStatus(r);
            const bool ok = status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK;
            if (ok || attempt > 0 || PQstatus(m_db) == CONNECTION_OK) {
                if (!ok) {
                    LOG(ERROR) << "board: names: " << PQerrorMessage(m_db);
                }
                return r;
            }
            PQclear(r);
            std::string error;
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
        return nullptr;
    }
    return store;
}
