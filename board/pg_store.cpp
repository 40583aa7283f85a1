// The board on PostgreSQL through libpq: the schema and the queries of the
// SQLite store, prepared once per connection, every value a parameter. A
// small pool of connections serves the threads that answer; several boards
// may share one database (the schema made under an advisory lock, a change
// mark for their cached pages, one rate limit for all of them).
#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include <glog/logging.h>

#include "address_hash.h"
#include "name_skeleton.h"
#include "schema.h"
#include "score_store.h"
#include "sql_link.h"

namespace {

// Held while the schema is made or brought up to date: CREATE ... IF NOT
// EXISTS is not safe against itself running at once on another connection.
constexpr const char* SCHEMA_LOCK = "SELECT pg_advisory_lock(4803197431)";
constexpr const char* SCHEMA_UNLOCK = "SELECT pg_advisory_unlock(4803197431)";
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
    // Any change to the scores, by any board, moves the mark.
    "CREATE TABLE IF NOT EXISTS board_change (id INT PRIMARY KEY CHECK (id = 1), mark BIGINT NOT NULL);"
    "INSERT INTO board_change VALUES (1, 0) ON CONFLICT DO NOTHING;"
    "CREATE OR REPLACE FUNCTION board_changed() RETURNS trigger LANGUAGE plpgsql AS"
    " 'BEGIN UPDATE board_change SET mark = mark + 1 WHERE id = 1; RETURN NULL; END';"
    "CREATE OR REPLACE TRIGGER board_score_changed AFTER INSERT OR UPDATE OR DELETE ON board_score"
    " FOR EACH STATEMENT EXECUTE FUNCTION board_changed();"
    // The submissions' buckets (tokens at a time in Unix seconds), shared by the boards.
    "CREATE TABLE IF NOT EXISTS board_rate (address TEXT PRIMARY KEY, tokens FLOAT8 NOT NULL, at FLOAT8 NOT NULL);";

// The database's clock, so that boards on several machines agree.
#define BOARD_NOW "extract(epoch from clock_timestamp())::float8"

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
    {"mark", "SELECT mark FROM board_change WHERE id = 1", 0},
    // $2 the burst, $3 tokens a second: one token taken when there is one,
    // in one statement (the row locked), so boards at once count right.
    {"take",
     "INSERT INTO board_rate AS r (address, tokens, at) VALUES ($1, $2::float8 - 1, " BOARD_NOW ")"
     " ON CONFLICT (address) DO UPDATE SET"
     " tokens = least($2::float8, r.tokens + (" BOARD_NOW " - r.at) * $3::float8) - 1, at = " BOARD_NOW
     " WHERE least($2::float8, r.tokens + (" BOARD_NOW " - r.at) * $3::float8) >= 1 RETURNING tokens",
     3},
    {"tokens",
     "SELECT least($2::float8, tokens + (" BOARD_NOW " - at) * $3::float8) FROM board_rate WHERE address = $1", 3},
    // Full buckets are the same as none.
    {"forget", "DELETE FROM board_rate WHERE at < " BOARD_NOW " - $1::float8", 1},
};
// Every this many takes, a board forgets the full buckets.
constexpr unsigned FORGET_EVERY = 1000;

struct ResultHolder {
    explicit ResultHolder(PGresult* r) : r(r) {}
    ~ResultHolder() { PQclear(r); }
    ResultHolder(const ResultHolder&) = delete;
    ResultHolder& operator=(const ResultHolder&) = delete;
    bool rows() const { return PQresultStatus(r) == PGRES_TUPLES_OK; }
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

// A connection with the queries prepared on it.
class Connection {
public:
    explicit Connection(std::string uri) : m_uri(std::move(uri)) {}
    ~Connection() { PQfinish(m_db); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // `prepare`: the queries too (not before the schema is there).
    bool connect(std::string& error, bool prepare = true)
    {
        PQfinish(m_db);
        m_db = PQconnectdb(m_uri.c_str());
        if (PQstatus(m_db) != CONNECTION_OK) {
            error = PQerrorMessage(m_db);
            return false;
        }
        return !prepare || prepareQueries(error);
    }

    bool prepareQueries(std::string& error)
    {
        for (const Prepared& q : QUERIES) {
            ResultHolder r(PQprepare(m_db, q.name, q.sql, q.params, nullptr));
            if (PQresultStatus(r.r) != PGRES_COMMAND_OK) {
                error = PQerrorMessage(m_db);
                return false;
            }
        }
        return true;
    }

    // The schema, made by one board at a time.
    // The schema, made and upgraded (schema.h) by one board at a time; the
    // store's address key.
    bool makeSchema(std::string& addressKey, std::string& error)
    {
        ResultHolder locked(PQexec(m_db, SCHEMA_LOCK));
        if (!locked.rows()) {
            error = PQerrorMessage(m_db);
            return false;
        }
        ResultHolder schema(PQexec(m_db, SCHEMA));
        bool made = PQresultStatus(schema.r) == PGRES_COMMAND_OK;
        if (!made) {
            error = PQerrorMessage(m_db);
        } else {
            PostgresLink link(m_db);
            made = upgradeSchema(link, addressKey, error);
        }
        ResultHolder unlocked(PQexec(m_db, SCHEMA_UNLOCK));
        return made;
    }

    // For the moderation commands' link (a reconnection changes it).
    PGconn*& handle() { return m_db; }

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

private:
    std::string m_uri;
    PGconn* m_db = nullptr;
};

class PostgresStore : public ScoreStore {
public:
    bool open(const std::string& uri, std::size_t connections, std::string& error)
    {
        for (std::size_t i = 0; i < std::max<std::size_t>(connections, 1); ++i) {
            auto c = std::make_unique<Connection>(uri);
            // The first makes the schema before any query is prepared against it.
            const bool first = i == 0;
            if (!c->connect(error, !first) ||
                (first && !(c->makeSchema(m_addressKey, error) && c->prepareQueries(error)))) {
                return false;
            }
            m_free.push_back(c.get());
            m_all.push_back(std::move(c));
        }
        m_link = std::make_unique<PostgresLink>(m_all.front()->handle());
        return true;
    }

    Insert insert(const NewScore& n, std::int64_t& id, std::int64_t& rank) override
    {
        Lease c(*this);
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
        ResultHolder r(c->run("insert", p, 0));
        if (!r.rows()) {
            return Insert::FAILED;
        }
        if (PQntuples(r.r) == 0) {
            return Insert::DUPLICATE;
        }
        id = std::strtoll(PQgetvalue(r.r, 0, 0), nullptr, 10);
        Params q;
        q.text(std::to_string(n.row.score));
        q.text(std::to_string(id));
        ResultHolder k(c->run("rank", q, 0));
        rank = k.rows() ? std::strtoll(PQgetvalue(k.r, 0, 0), nullptr, 10) + 1 : 0;
        return Insert::STORED;
    }

    bool hasGame(const std::vector<std::uint8_t>& game, bool& exists) override
    {
        Lease c(*this);
        Params p;
        p.bytes(game);
        ResultHolder r(c->run("has", p, 0));
        exists = r.rows() && PQntuples(r.r) > 0;
        return r.rows();
    }

    bool top(std::int64_t since, int limit, std::vector<BoardRow>& rows) override
    {
        Lease c(*this);
        Params p;
        p.text(std::to_string(since));
        p.text(std::to_string(limit));
        ResultHolder r(c->run("top", p, 0));
        if (!r.rows()) {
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
        Lease c(*this);
        Params p;
        p.text(std::to_string(id));
        ResultHolder r(c->run("replay", p, 1));
        if (!r.rows()) {
            return false;
        }
        found = PQntuples(r.r) > 0;
        if (found) {
            const auto* b = reinterpret_cast<const std::uint8_t*>(PQgetvalue(r.r, 0, 0));
            bytes.assign(b, b + PQgetlength(r.r, 0, 0));
        }
        return true;
    }

    bool changeMark(std::int64_t& mark) override
    {
        Lease c(*this);
        Params p;
        ResultHolder r(c->run("mark", p, 0));
        if (!r.rows() || PQntuples(r.r) != 1) {
            return false;
        }
        mark = std::strtoll(PQgetvalue(r.r, 0, 0), nullptr, 10);
        return true;
    }

    bool nameBanned(const std::string& name, bool& banned) override
    {
        Lease c(*this);
        Params p;
        p.text(nameSkeleton(name));
        ResultHolder r(c->run("banned", p, 0));
        banned = r.rows() && PQntuples(r.r) > 0;
        return r.rows();
    }

    // The first connection of the pool, outside it: only a command, which
    // serves nothing, uses it.
    SqlLink& link() override { return *m_link; }

    Allowance allowSubmission(const std::string& address, double perMinute, int& waitSeconds) override
    {
        const double burst = perMinute < 1 ? 1 : perMinute;
        const double perSecond = perMinute / 60;
        Lease c(*this);
        Params p;
        p.text(address);
        p.text(std::to_string(burst));
        p.text(std::to_string(perSecond));
        if (++m_takes % FORGET_EVERY == 0) {
            Params f;
            f.text(std::to_string(burst / perSecond));
            ResultHolder forgot(c->run("forget", f, 0));
        }
        ResultHolder taken(c->run("take", p, 0));
        if (!taken.rows()) {
            return Allowance::NOT_KEPT;
        }
        if (PQntuples(taken.r) > 0) {
            return Allowance::ALLOWED;
        }
        ResultHolder left(c->run("tokens", p, 0));
        const double tokens = left.rows() && PQntuples(left.r) > 0 ? std::atof(PQgetvalue(left.r, 0, 0)) : 0;
        waitSeconds = std::max(1, static_cast<int>(std::ceil((1 - tokens) / perSecond)));
        return Allowance::LIMITED;
    }

private:
    // A connection of the pool, waited for when all are in use.
    class Lease {
    public:
        explicit Lease(PostgresStore& store) : m_store(store)
        {
            std::unique_lock<std::mutex> lock(store.m_mutex);
            store.m_freed.wait(lock, [&] { return !store.m_free.empty(); });
            m_connection = store.m_free.back();
            store.m_free.pop_back();
        }
        ~Lease()
        {
            {
                std::lock_guard<std::mutex> lock(m_store.m_mutex);
                m_store.m_free.push_back(m_connection);
            }
            m_store.m_freed.notify_one();
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Connection* operator->() const { return m_connection; }

    private:
        PostgresStore& m_store;
        Connection* m_connection;
    };

    std::mutex m_mutex;
    std::condition_variable m_freed;
    std::vector<std::unique_ptr<Connection>> m_all;
    std::vector<Connection*> m_free;
    std::atomic<unsigned> m_takes{0};
    std::string m_addressKey;
    std::unique_ptr<PostgresLink> m_link;
};

}  // namespace

std::unique_ptr<ScoreStore> openPostgresStore(const std::string& uri, std::size_t connections, std::string& error)
{
    auto store = std::make_unique<PostgresStore>();
    if (!store->open(uri, connections, error)) {
        return nullptr;
    }
    return store;
}
