#pragma once

// Attempts: the board's witness that a game was played live. A browser that
// begins a game asks for an attempt and gets an id and a nonce signed with the
// board's secret; the nonce goes into the game's replay; at the game over the
// browser tells the board at once, with the digest of the world. When the game
// is sent, the board compares its own clock's time between the start and the
// over with the game's length: a game played at the game's speed takes as
// long as it lasts, one slowed down to make it easier takes longer.
//
// What this cannot tell: a program that plays at the game's speed.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "board_server.h"
#include "replay.h"

// The wall time an attempt may take from its start to its over, for a game of
// `updates` (60 a second): from its length less 2 % and a second to its
// length and 3 % and 5 s. The browser's loop runs its passes up to 2 ms
// before they are due, so a game there runs a little fast (0.5 to 0.9 % in
// tools/perf/web_attempt_lag.py, on the phone profile's 4x slower CPU too),
// and the request that began the attempt was answered after the game's first
// update; a device that cannot keep 60 updates a second falls a little
// behind, and the over takes a request to reach the board.
constexpr double ATTEMPT_FAST_FACTOR = 0.98;
constexpr std::int64_t ATTEMPT_EARLY_MS = 1000;
constexpr double ATTEMPT_SLOW_FACTOR = 1.03;
constexpr std::int64_t ATTEMPT_SLACK_MS = 5000;

// Longest text of a nonce (the replay holds at most this much).
constexpr std::size_t ATTEMPT_NONCE_MAX = 64;

struct AttemptLimits {
    double perMinute = 10;  // attempts begun per address, in bursts of as many
    // An attempt is forgotten this long after it began: longer than the
    // longest game the board plays (an hour) and the time to send it.
    std::int64_t lifetimeMs = 3 * 3600 * 1000;
    std::size_t maxOpen = 200000;  // attempts remembered at once
};

// One attempt as the board keeps it.
struct Attempt {
    std::int64_t startedMs = 0;
    std::int64_t overMs = -1;  // none yet
    std::uint64_t digest = 0;  // of the world at the over
    bool used = false;         // its game is stored
};

// Where attempts are kept: in the process (AttemptMemory), or in the board's
// database, where every board on it sees them (witness_store.h).
class AttemptBook {
public:
    virtual ~AttemptBook() = default;
    // Forgets those begun before `beforeMs`; `open` is how many remain.
    virtual bool forget(std::int64_t beforeMs, std::size_t& open) = 0;
    virtual bool add(const std::string& id, std::int64_t startedMs) = 0;
    virtual bool find(const std::string& id, Attempt& attempt, bool& found) = 0;
    // Notes the over unless one was noted; noted false then.
    virtual bool noteOver(const std::string& id, std::int64_t overMs, std::uint64_t digest, bool& noted) = 0;
    virtual bool markUsed(const std::string& id) = 0;
};

class AttemptMemory : public AttemptBook {
public:
    bool forget(std::int64_t beforeMs, std::size_t& open) override;
    bool add(const std::string& id, std::int64_t startedMs) override;
    bool find(const std::string& id, Attempt& attempt, bool& found) override;
    bool noteOver(const std::string& id, std::int64_t overMs, std::uint64_t digest, bool& noted) override;
    bool markUsed(const std::string& id) override;

private:
    std::mutex m_mutex;
    std::map<std::string, Attempt> m_attempts;  // by id
};

class Attempts {
public:
    // Milliseconds: steady for a book in memory; the wall clock for one that
    // boards on other machines share.
    using Clock = std::function<std::int64_t()>;

    Attempts(std::vector<std::uint8_t> secret, AttemptLimits limits, AttemptBook& book, Clock clock = {});

    enum class Begin { STARTED, LIMITED, FULL, FAILED };
    Begin begin(const std::string& address, std::string& id, std::string& nonce, int& waitSeconds);

    enum class Over { NOTED, UNKNOWN, AGAIN };
    // The game over of attempt `id`, with the digest of the world it reached.
    Over over(const std::string& id, std::uint64_t digest);

    enum class Witness {
        NONE,         // the replay carries no nonce
        UNWITNESSED,  // not this board's, forgotten, or never told of its over: taken as any game
        WITNESSED,
        REUSED,       // the attempt's game is on the board already
        OTHER_GAME,   // the over the board was told of reached another world
        SLOWED,       // the game took longer than it lasts
        TOO_QUICK,    // the game ended sooner after its start than it lasts
    };
    // What a replay's nonce proves of its recorded game; changes nothing.
    Witness judge(const std::string& nonce, const ReplaySummary& recorded, std::string& detail);
    // The attempt's game was stored: no other game can use it.
    void used(const std::string& nonce);

    // Whether an attempt that took `wallMs` from start to over played `updates` live.
    static Witness timing(std::int64_t wallMs, std::uint32_t updates);

private:
    std::int64_t now() const;
    std::string sign(const std::string& id, std::int64_t startedMs) const;
    // The attempt a well-signed nonce names, not yet forgotten; false otherwise.
    bool find(const std::string& nonce, std::string& id, Attempt& attempt);

    std::vector<std::uint8_t> m_secret;
    AttemptLimits m_limits;
    AttemptBook& m_book;
    Clock m_clock;
    RateLimiter m_limiter;
    std::mutex m_forgetting;
    std::int64_t m_forgotAt = 0;  // when old attempts were last forgotten
    std::size_t m_begun = 0;      // open then, and begun here since
};
