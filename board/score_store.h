#pragma once

// Where the board keeps its scores and their replays: SQLite in a folder, or
// PostgreSQL. One schema, the same queries; every value is bound, never
// written into the SQL.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class SqlLink;

struct BoardRow {
    std::int64_t id = 0;
    std::string name;
    std::int64_t score = 0;
    std::uint32_t updates = 0;
    std::string platform;
    std::string build;
    std::int64_t submittedAt = 0;  // Unix seconds
};

struct NewScore {
    BoardRow row;                    // id not yet known
    std::vector<std::uint8_t> game;  // the game's identity (SHA-256), unique on the board
    std::vector<std::uint8_t> replay;
    std::string address;  // the sender's, kept only as its keyed hash
};

class ScoreStore {
public:
    virtual ~ScoreStore() = default;

    enum class Insert { STORED, DUPLICATE, FAILED };
    // Stores a verified score; its id and its rank of all time.
    virtual Insert insert(const NewScore& score, std::int64_t& id, std::int64_t& rank) = 0;
    virtual bool hasGame(const std::vector<std::uint8_t>& game, bool& exists) = 0;
    // The best `limit` submitted at `since` or later: score descending, ties the
    // most recent first (as the game's results rank its own games).
    virtual bool top(std::int64_t since, int limit, std::vector<BoardRow>& rows) = 0;
    virtual bool replay(std::int64_t id, std::vector<std::uint8_t>& bytes, bool& found) = 0;
    // Hidden games (moderation) are in none of these but still count as
    // duplicates; a game sent under a banned name goes in hidden.

    // Whether the name or a confusable form of it is banned.
    virtual bool nameBanned(const std::string& name, bool& banned) = 0;
    // A number that changes whenever the scores change, through any board on
    // the same database: read before a cached page is served again.
    virtual bool changeMark(std::int64_t& mark) = 0;

    enum class Allowance { ALLOWED, LIMITED, NOT_KEPT };
    // The submissions' rate limit (`perMinute` an address, in bursts of as
    // many), when the store keeps it for every board on its database; NOT_KEPT
    // when each board keeps its own, or the database cannot answer now.
    virtual Allowance allowSubmission(const std::string& address, double perMinute, int& waitSeconds)
    {
        (void)address, (void)perMinute, (void)waitSeconds;
        return Allowance::NOT_KEPT;
    }
    // The store's connection, for the schema's upgrade and the moderation
    // commands (a process that serves never uses it).
    virtual SqlLink& link() = 0;
};

// Opens (creating when new) board.db in `folder`; null with the reason.
std::unique_ptr<ScoreStore> openSqliteStore(const std::string& folder, std::string& error);
// Connects to a PostgreSQL URI with at most `connections` connections at once
// and creates the schema when missing (one board at a time, so that boards
// started together on an empty database all come up).
std::unique_ptr<ScoreStore> openPostgresStore(const std::string& uri, std::size_t connections, std::string& error);
