// The board on PostgreSQL through libpq: the schema and the queries of the
// SQLite store, prepared once per connection, every value a parameter.
#include <libpq-fe.h>

#include <cstdlib>
#include <mutex>

#include <glog/logging.h>

#include "score_store.h"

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
    "CREATE INDEX IF NOT EXISTS board_score_time ON board_score (submitted_at);"
    // Games played live at the board's witness (attempts.h); every game of a
    // board from before them unwitnessed.
    "ALTER TABLE board_score ADD COLUMN IF NOT EXISTS witnessed BOOLEAN NOT NULL DEFAULT false;"
    "CREATE INDEX IF NOT EXISTS board_score_name ON board_score (name, score DESC, id DESC);";

struct Prepared {
    const char* name;
    const char* sql;
    int params;
};
const Prepared QUERIES[] = {
    {"insert",
     "INSERT INTO board_score (name, score, updates, platform, build, submitted_at, game, replay, witnessed)"
     " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9) ON CONFLICT (game) DO NOTHING RETURNING id",
     9},
    {"rank", "SELECT count(*) FROM board_score WHERE score > $1 OR (score = $1 AND id > $2)", 2},
    {"has", "SELECT 1 FROM board_score WHERE game = $1", 1},
    {"top",
     "SELECT id, name, score, updates, platform, build, submitted_at, witnessed FROM board_score"
     " WHERE submitted_at >= $1 AND (witnessed OR NOT $3) AND ($4 = '' OR name = $4)"
     " ORDER BY score DESC, id DESC LIMIT $2",
     4},
    {"replay", "SELECT replay FROM board_score WHERE id = $1", 1},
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
        p.text(n.row.witnessed ? "true" : "false");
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
        return list(since, limit, BoardFilter{}, rows);
    }

    bool list(std::int64_t since, int limit, const BoardFilter& filter, std::vector<BoardRow>& rows) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Params p;
        p.text(std::to_string(since));
        p.text(std::to_string(limit));
        p.text(filter.witnessedOnly ? "true" : "false");
        p.text(filter.name);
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
            row.witnessed = PQgetvalue(r.r, i, 7)[0] == 't';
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
