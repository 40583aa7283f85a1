#pragma once

// The board's HTTP side (cpp-httplib): submissions proven by their replays,
// the page and the JSON of the scores, the replay files.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "board_metrics.h"
#include "board_page.h"
#include "score_store.h"
#include "web_files.h"
#include "verdict.h"
#include "verifier_pool.h"

namespace httplib {
class Server;
}

struct BoardOptions {
    std::string host = "127.0.0.1";
    int port = 8080;
    int threads = 32;                 // connections served at once
    double submissionsPerMinute = 6;  // per address, in bursts of as many
    int bodySeconds = 10;             // to send a whole submission
    int readSeconds = 5;              // of silence while a request is read
    std::size_t maxReplay = 1u << 20;
    // Behind a reverse proxy on this machine: the client is the last address
    // the proxy adds to X-Forwarded-For (for the rate limit).
    bool behindProxy = false;
    // A web build of the game served under /play/ (none when empty).
    std::string webFolder;
};

// Whom a submission counts against: the peer, or with `behindProxy` and a
// peer on the loopback the last address of X-Forwarded-For (the one the proxy
// added; those before it are the client's own say).
std::string clientAddress(const std::string& peer, const std::string& forwardedFor, bool behindProxy);

// Submissions per address: a bucket of tokens refilled at a steady rate.
class RateLimiter {
public:
    RateLimiter(double perMinute) : m_perMinute(perMinute) {}
    // True when this address may submit now; otherwise the seconds to wait.
    bool take(const std::string& address, double now, int& waitSeconds);

private:
    struct Bucket {
        double tokens;
        double at;
    };
    double m_perMinute;
    std::mutex m_mutex;
    std::map<std::string, Bucket> m_buckets;
};

// The game's identity for the duplicate check: the SHA-256 of its summary
// (updates, score, and the digest of the world after every update). Files
// whose bytes differ where the game does not (another build's label, another
// camera start or input that plays the same world) are one game.
std::vector<std::uint8_t> gameIdentity(const std::vector<std::uint8_t>& file, const Replay& replay);

class BoardServer {
public:
    BoardServer(ScoreStore& store, VerifierPool& pool, BoardOptions options);
    ~BoardServer();

    // Binds and serves until stop(); false when the address cannot be bound.
    bool run();
    void stop();

    // The checks and the play of one submission, as the route runs them.
    SubmitAnswer submit(const std::string& address, const std::string& rawName, const std::vector<std::uint8_t>& file);
    std::string page(std::int64_t now);
    // False when the web build's folder given in the options does not exist.
    bool openWebFiles();

    std::int64_t (*clock)() = nullptr;  // Unix seconds; time() when null
    // What the board counts, for GET /metrics; nothing is counted when null.
    BoardMetrics* metrics = nullptr;

    // For GET /healthz: true when the store answers and a verifier is alive,
    // otherwise false with the reason (dead verifiers are replaced for the
    // next check).
    bool healthy(std::string& reason);
    // The answer of GET /metrics.
    std::string metricsText();

private:
    std::int64_t now() const;
    SubmitAnswer refuse(int status, Refusal r, const std::string& detail);
    SubmitAnswer judge(const std::string& address, const std::string& rawName, const std::vector<std::uint8_t>& file);

    ScoreStore& m_store;
    VerifierPool& m_pool;
    BoardOptions m_options;
    RateLimiter m_limiter;
    std::unique_ptr<httplib::Server> m_http;
    std::string m_policy;  // Content-Security-Policy of the page
    WebFiles m_web;

    // The page is made again only after a change to the scores (the store's
    // mark) or when the day turns.
    std::mutex m_pageMutex;
    std::int64_t m_pageGeneration = -1;
    std::int64_t m_pageDay = -1;
    std::string m_page;
};
