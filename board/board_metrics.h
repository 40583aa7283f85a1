#pragma once

// What a board counts for its operator, rendered in Prometheus's text format
// (version 0.0.4) for GET /metrics. Every count is one relaxed atomic
// increment into a table fixed at construction: the request path takes no
// lock and allocates nothing for it.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BoardMetrics {
public:
    // The routes that answers are counted by.
    enum Route {
        ROUTE_PAGE,        // GET /
        ROUTE_SCORES,      // GET /api/scores
        ROUTE_SEND,        // POST /api/scores
        ROUTE_FORM,        // POST /submit
        ROUTE_REPLAY,      // GET /api/replays/ID
        ROUTE_SCRIPT,      // GET /board.js
        ROUTE_FONT,        // GET /board-font.woff2
        ROUTE_PLAY,        // GET /play/...
        ROUTE_HEALTH,      // GET /healthz
        ROUTE_METRICS,     // GET /metrics (its own listener)
        ROUTE_OTHER,       // anything else, refused
        ROUTE_COUNT
    };
    // Verification times are counted into these buckets (seconds, +Inf after).
    static constexpr double BUCKETS[] = {0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10, 30};
    static constexpr std::size_t BUCKET_COUNT = sizeof BUCKETS / sizeof BUCKETS[0];

    BoardMetrics();
    BoardMetrics(const BoardMetrics&) = delete;
    BoardMetrics& operator=(const BoardMetrics&) = delete;

    void answered(Route route, int status);
    // A submission's verdict: "accepted", or the reason word of its refusal.
    void submission(const char* verdict);
    // From a submission's admission to a verifier to the verifier's answer.
    void verified(double seconds);
    void connectionOpened() { m_open.fetch_add(1, std::memory_order_relaxed); }
    void connectionClosed() { m_open.fetch_sub(1, std::memory_order_relaxed); }
    // A connection turned away at once (too many from one address, or in all).
    void connectionRefused() { m_refusedConnections.fetch_add(1, std::memory_order_relaxed); }

    // What is read when the metrics are asked for, not counted.
    struct Gauges {
        std::size_t queued = 0;     // submissions waiting for a verifier
        std::size_t verifiers = 0;  // worker processes alive
    };
    std::string render(const Gauges& gauges) const;

private:
    static constexpr int FIRST_STATUS = 100;
    static constexpr int STATUS_COUNT = 500;  // 100 ... 599

    std::vector<std::string> m_verdicts;  // the words counted; the last is "other"
    std::unique_ptr<std::atomic<std::uint64_t>[]> m_submissions;
    std::unique_ptr<std::atomic<std::uint64_t>[]> m_answers;  // ROUTE_COUNT x STATUS_COUNT
    std::atomic<std::uint64_t> m_buckets[BUCKET_COUNT + 1]{};
    std::atomic<std::uint64_t> m_verifiedMicroseconds{0};
    std::atomic<std::int64_t> m_open{0};
    std::atomic<std::uint64_t> m_refusedConnections{0};
};
