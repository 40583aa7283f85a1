// The board on PostgreSQL through libpq: the schema and the queries of the
// SQLite store, prepared once per connection, every value a parameter.
#include <libpq-fe.h>

#include <cstdlib>
#include <mutex>

#include <glog/logging.h>

#include "address_hash.h"
#include "name_skeleton.h"
#include "schema.h"
#include "score_store.h"
#include "sql_link.h"

namespace {

constexpr const char* SCHEMA =
    "CREATE TABLE IF NOT EXISTS board_score ("
    " id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
    " name TEXT NOT NULL,"
    " score BIGINT NOT NULL,"
    " updates BIGINT NOT NULL,"
    " platform TEXT NOT NULL,"
    " build TEXT NOT NULL,"
    " submitted_at BIGINT NOT NULL,"
    " game BYTEA NOT NULL UNIQUE,"
    " replay BYTEA NOT NULL);"
    "CREATE INDEX IF NOT EXISTS board_score_rank ON board_score (score DESC, id DESC);"
    "CREATE INDEX IF NOT EXISTS board_score_time ON board_score (submitted_at);";

struct Prepared {
    const char* name;
    const char* sql;
    int params;
};
const Prepared QUERIES[] = {
    {"insert",
     "INSERT INTO board_score (name, score, updates, platform, build, submitted_at, game, replay, name_key,"
     " address_hash, hidden) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10,"
     " (SELECT 'ban-name' FROM board_banned_name WHERE name_key = $9)) ON CONFLICT (game) DO NOTHING RETURNING id",
     10},
    {"rank", "SELECT count(*) FROM board_score WHERE hidden IS NULL AND (score > $1 OR (score = $1 AND id > $2))", 2},
    {"has", "SELECT 1 FROM board_score WHERE game = $1", 1},
    {"top",
     "SELECT id, name, score, updates, platform, build, submitted_at FROM board_score"
     " WHERE submitted_at >= $1 AND hidden IS NULL ORDER BY score DESC, id DESC LIMIT $2",
     2},
    {"replay", "SELECT replay FROM board_score WHERE id = $1 AND hidden IS NULL", 1},
    {"banned", "SELECT 1 FROM board_banned_name WHERE name_key = $1", 1},
    {"mark", "SELECT mark FROM board_change", 0},
};

struct ResultHolder {
    explicit ResultHolder(PGresult* r) : r(r) {}
    ~ResultHolder() { PQclear(r); }
    PGresult* r;
};

// Parameters in text form, byte strings in binary.
struct Params {
    std::vector<std::string> texts;
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    void text(std::string s)
    {
        texts.push_back(std::move(s));
        values.push_back(nullptr);
        lengths.push_back(0);
        formats.push_back(0);
    }
    void bytes(const std::vector<std::uint8_t>& b)
    {
        texts.emplace_back();
        values.push_back(reinterpret_cast<const char*>(b.data()));
        lengths.push_back(static_cast<int>(b.size()));
        formats.push_back(1);
    }
    void fix()
    {
        for (std::size_t i = 0; i < texts.size(); ++i) {
            if (formats[i] == 0) values[i] = texts[i].c_str();
        }
    }
};

class PostgresStore : public ScoreStore {
public:
    ~PostgresStore() override { PQfinish(m_db); }

    bool open(const std::string& uri, std::string& error)
    {
        m_uri = uri;
        return connect(error);
    }

    Insert insert(const NewScore& n, std::int64_t& id, std::int64_t& rank) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Params p;
        p.text(n.row.name);
        p.text(std::to_string(n.row.score));
        p.text(std::to_string(n.row.updates));
        p.text(n.row.platform);
        p.text(n.row.build);
        p.text(std::to_string(n.row.submittedAt));
        p.bytes(n.game);
        p.bytes(n.replay);
        p.text(nameSkeleton(n.row.name));
        p.text(hashAddress(m_addressKey, n.address));
        ResultHolder r(run("insert", p, 0));
        if (PQresultStatus(r.r) != PGRES_TUPLES_OK) {
            return Insert::FAILED;
        }
        if (PQntuples(r.r) == 0) {
            return Insert::DUPLICATE;
        }
        id = std::strtoll(PQgetvalue(r.r, 0, 0), nullptr, 10);
        Params q;
        q.text(std::to_string(n.row.score));
        q.text(std::to_string(id));
        ResultHolder k(run("rank", q, 0));
        rank = PQresultStatus(k.r) == PGRES_TUPLES_OK ? std::strtoll(PQgetvalue(k.r, 0, 0), nullptr, 10) + 1 : 0;
        return Insert::STORED;
    }

    bool hasGame(const std::vector<std::uint8_t>& game, bool& exists) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Params p;
        p.bytes(game);
        ResultHolder r(run("has", p, 0));
        exists = PQresultStatus(r.r) == PGRES_TUPLES_OK && PQntuples(r.r) > 0;
        return PQresultStatus(r.r) == PGRES_TUPLES_OK;
    }

    bool top(std::int64_t since, int limit, std::vector<BoardRow>& rows) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Params p;
        p.text(std::to_string(since));
        p.text(std::to_string(limit));
        ResultHolder r(run("top", p, 0));
        if (PQresultStatus(r.r) != PGRES_TUPLES_OK) {
            return false;
        }
        rows.clear();
        for (int i = 0; i < PQntuples(r.r); ++i) {
            BoardRow row;
            row.id = std::strtoll(PQgetvalue(r.r, i, 0), nullptr, 10);
            row.name = PQgetvalue(r.r, i, 1);
            row.score = std::strtoll(PQgetvalue(r.r, i, 2), nullptr, 10);
            row.updates = static_cast<std::uint32_t>(std::strtoul(PQgetvalue(r.r, i, 3), nullptr, 10));
            row.platform = PQgetvalue(r.r, i, 4);
            row.build = PQgetvalue(r.r, i, 5);
            row.submittedAt = std::strtoll(PQgetvalue(r.r, i, 6), nullptr, 10);
            rows.push_back(std::move(row));
        }
        return true;
    }

    bool replay(std::int64_t id, std::vector<std::uint8_t>& bytes, bool& found) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Params p;
        p.text(std::to_string(id));
        ResultHolder r(run("replay", p, 1));
        if (PQresultStatus(r.r) != PGRES_TUPLES_OK) {
            return false;
        }
        found = PQntuples(r.r) > 0;
        if (found) {
            const auto* b = reinterpret_cast<const std::uint8_t*>(PQgetvalue(r.r, 0, 0));
            bytes.assign(b, b + PQgetlength(r.r, 0, 0));
        }
        return true;
    }

    bool nameBanned(const std::string& name, bool& banned) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Params p;
        p.text(nameSkeleton(name));
        ResultHolder r(run("banned", p, 0));
        banned = PQresultStatus(r.r) == PGRES_TUPLES_OK && PQntuples(r.r) > 0;
        return PQresultStatus(r.r) == PGRES_TUPLES_OK;
    }

    bool changeMark(std::int64_t& mark) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Params p;
        ResultHolder r(run("mark", p, 0));
        if (PQresultStatus(r.r) != PGRES_TUPLES_OK || PQntuples(r.r) != 1) {
            return false;
        }
        mark = std::strtoll(PQgetvalue(r.r, 0, 0), nullptr, 10);
        return true;
    }

    SqlLink& link() override { return *m_link; }

private:
    bool connect(std::string& error)
    {
        PQfinish(m_db);
        m_db = PQconnectdb(m_uri.c_str());
        if (PQstatus(m_db) != CONNECTION_OK) {
            error = PQerrorMessage(m_db);
            return false;
        }
        ResultHolder schema(PQexec(m_db, SCHEMA));
        if (PQresultStatus(schema.r) != PGRES_COMMAND_OK) {
            error = PQerrorMessage(m_db);
            return false;
        }
        m_link = std::make_unique<PostgresLink>(m_db);
        if (!upgradeSchema(*m_link, m_addressKey, error)) {
            return false;
        }
        for (const Prepared& q : QUERIES) {
            ResultHolder r(PQprepare(m_db, q.name, q.sql, q.params, nullptr));
            if (PQresultStatus(r.r) != PGRES_COMMAND_OK) {
                error = PQerrorMessage(m_db);
                return false;
            }
        }
        return true;
    }

    // One try, and one more on a fresh connection when the old one was lost.
    PGresult* run(const char* name, Params& p, int resultFormat)
    {
        p.fix();
        for (int attempt = 0;; ++attempt) {
            PGresult* r = PQexecPrepared(m_db, name, static_cast<int>(p.values.size()), p.values.data(),
                                         p.lengths.data(), p.formats.data(), resultFormat);
            const ExecStatusType status = PQresultStatus(r);
            if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK || attempt > 0 ||
                PQstatus(m_db) == CONNECTION_OK) {
                if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
                    LOG(ERROR) << "board: " << name << ": " << PQerrorMessage(m_db);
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
    std::unique_ptr<PostgresLink> m_link;
    std::string m_addressKey;
    std::mutex m_mutex;
};

}  // namespace

std::unique_ptr<ScoreStore> openPostgresStore(const std::string& uri, std::string& error)
{
    auto store = std::make_unique<PostgresStore>();
    if (!store->open(uri, error)) {
        return nullptr;
    }
    return store;
}
