#pragma once

// The board's routes: submissions proven by their replays, the page and the
// JSON of the scores, the replay files, a web build's files; each route one
// function, served by the HTTP layer (http_server.h).

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "board_metrics.h"
#include "board_page.h"
#include "http_server.h"
#include "score_store.h"
#include "web_files.h"
#include "verdict.h"
#include "verifier_pool.h"

struct BoardOptions {
    std::string host = "127.0.0.1";
    int port = 8080;
    double submissionsPerMinute = 6;  // per address, in bursts of as many
    std::size_t maxReplay = 1u << 20;
    // The connections' limits and deadlines, the answering threads, the
    // reverse proxies whose X-Forwarded-For is believed.
    HttpLimits http;
    // A web build of the game served under /play/ (none when empty).
    std::string webFolder;
};

// Submissions per address: a bucket of tokens refilled at a steady rate.
// The board's own, when its store keeps none shared with other boards.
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
std::vector<std::uint8_t> gameIdentity(const std::vector<std::uint8_t>& file);

// "1 MiB", "512 KiB", "1000 bytes": a limit as the answers say it.
std::string sizeText(std::size_t bytes);

class BoardServer : public HttpRoutes {
public:
    BoardServer(ScoreStore& store, VerifierPool& pool, BoardOptions options);
    ~BoardServer() override;

    // Binds and serves until stop(); false when the address cannot be bound.
    bool run();
    void stop();

    // The checks and the play of one submission, as the routes run them.
    SubmitAnswer submit(const std::string& address, const std::string& rawName, const std::vector<std::uint8_t>& file);
    std::string page(std::int64_t now);
    // False when the web build's folder given in the options does not exist.
    bool openWebFiles();

    // What the HTTP layer asks (also driven directly by the request fuzzer).
    BodyRule bodyRule(const HttpRequest& head) override;
    HttpAnswer answer(const HttpRequest& request) override;
    HttpAnswer unread(const HttpRequest& head, Unread why) override;
    // What it tells, counted into `metrics`.
    void answeredHere(int status) override;
    void opened() override;
    void closed() override;
    void turnedAway() override;

    std::int64_t (*clock)() = nullptr;  // Unix seconds; time() when null
    // What the board counts, for GET /metrics; nothing is counted when null.
    BoardMetrics* metrics = nullptr;

    // GET /healthz: 200 when the store answers and a verifier is alive,
    // otherwise 503 with the reason (dead verifiers are replaced for the next
    // check). On the public port and the metrics port.
    HttpAnswer health(const HttpRequest& request);
    // The text of GET /metrics (served by metrics_routes.h only).
    std::string metricsText();

private:
    // The routes.
    HttpAnswer boardPage(const HttpRequest& request);
    HttpAnswer scoresJson(const HttpRequest& request);
    HttpAnswer replayFile(const HttpRequest& request);
    HttpAnswer submission(const HttpRequest& request);
    HttpAnswer formSubmission(const HttpRequest& request);
    HttpAnswer script(const HttpRequest& request);
    HttpAnswer font(const HttpRequest& request);
    HttpAnswer playFolder(const HttpRequest& request);
    HttpAnswer playFile(const HttpRequest& request);

    struct Route {
        const char* method;
        const char* path;
        bool prefix;  // the path begins so
        HttpAnswer (BoardServer::*answer)(const HttpRequest&);
        BoardMetrics::Route counted;  // its answers' row in the metrics
    };
    const Route* routeOf(const HttpRequest& request) const;

    std::int64_t now() const;
    SubmitAnswer judge(const std::string& address, const std::string& rawName, const std::vector<std::uint8_t>& file);
    // Every refusal of a submission, by its word and its English message.
    SubmitAnswer refusal(int status, const std::string& reason, const std::string& message, int retryAfter = 0);
    SubmitAnswer refusal(int status, Refusal r, const std::string& detail);
    SubmitAnswer tooLarge();

    ScoreStore& m_store;
    VerifierPool& m_pool;
    BoardOptions m_options;
    RateLimiter m_limiter;
    std::unique_ptr<HttpServer> m_http;
    std::string m_policy;  // Content-Security-Policy of the page
    WebFiles m_web;

    // The page is made again after a new score (through any board on the
    // same database, seen by the store's change mark) or when the day turns.
    std::mutex m_pageMutex;
    std::int64_t m_pageMark = -1;
    double m_markReadAt = -1;  // monotonic seconds
    std::int64_t m_pageDay = -1;
    std::string m_page;
};
