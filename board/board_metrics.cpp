/*
 * Counts the board's events in fixed tables of atomics and writes them out as Prometheus text. The
 * constructor settles the list of verdict words and sizes the tables; after that the counting
 * calls only pick a slot and add to it, so they may run on many threads at once. render reads the
 * slots one by one while counting goes on, so its figures need not all belong to the same moment.
 */
#include "board_metrics.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "board_page.h"
#include "verdict.h"

namespace {

// Refusals the board gives besides the verifier's verdicts.
const char* const OTHER_REASONS[] = {"bad-name", "too-large", "too-slow", "unreadable", "no-file",
                                     "rate-limited", "busy", "store"};

// Indexed by BoardMetrics::Route, so the rows must keep the enum's order. The assertion below
// checks only their number; two swapped rows would compile and label each other's counts.
const char* const ROUTES[][2] = {
    {"GET", "/"},
    {"GET", "/api/scores"},
    {"POST", "/api/scores"},
    {"POST", "/submit"},
    {"GET", "/api/replays/{id}"},
    {"GET", "/board.js"},
    {"GET", BOARD_FONT_PATH},
    {"GET", "/play/"},
    {"GET", "/healthz"},
    {"GET", "/metrics"},
    {"", "other"},
};
static_assert(sizeof ROUTES / sizeof ROUTES[0] == BoardMetrics::ROUTE_COUNT, "a name for every route");

void line(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void line(std::string& out, const char* format, ...)
{
    // vsnprintf cuts a text at 255 characters, so a longer block has to be appended to out
    // directly, as render does with the longer headings.
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    out += text;
}

}  // namespace

// Before C++17 a static constexpr array that is indexed at run time needs this definition outside
// the class to link; from C++17 on it is redundant but allowed.
constexpr double BoardMetrics::BUCKETS[];

BoardMetrics::BoardMetrics()
{
    m_verdicts.push_back("accepted");
    // Walks the enum by number, so a new Refusal is counted by itself as long as it lies between
    // DAMAGED and FAILED and the values have no gaps.
    for (int r = static_cast<int>(Refusal::DAMAGED); r <= static_cast<int>(Refusal::FAILED); ++r) {
        m_verdicts.push_back(refusalCode(static_cast<Refusal>(r)));
    }
    for (const char* reason : OTHER_REASONS) {
        // A word that the verifier's list already has is skipped; twice in the table, it would
        // give two series with the same label, and the second would stay at zero.
        bool known = false;
        for (const std::string& v : m_verdicts) known = known || v == reason;
        if (!known) m_verdicts.push_back(reason);
    }
    // Must stay last: submission falls back to the final slot for a word it does not find.
    m_verdicts.push_back("other");
    // The trailing parentheses set the new counters to zero.
    m_submissions.reset(new std::atomic<std::uint64_t>[m_verdicts.size()]());
    m_answers.reset(new std::atomic<std::uint64_t>[ROUTE_COUNT * STATUS_COUNT]());
}

void BoardMetrics::answered(Route route, int status)
{
    if (route < 0 || route >= ROUTE_COUNT) route = ROUTE_OTHER;
    if (status < FIRST_STATUS || status >= FIRST_STATUS + STATUS_COUNT) status = 500;
    // One row of 500 statuses per route: ROUTE_SEND (2) with status 201 lands in slot 2 * 500 +
    // 101 = 1101. The two checks above keep the index inside the table.
    m_answers[route * STATUS_COUNT + (status - FIRST_STATUS)].fetch_add(1, std::memory_order_relaxed);
}

void BoardMetrics::submission(const char* verdict)
{
    std::size_t i = 0;
    while (i + 1 < m_verdicts.size() && std::strcmp(m_verdicts[i].c_str(), verdict) != 0) ++i;
    // The search stops one short of the end, so i is either the matching word or the slot of
    // "other".
    m_submissions[i].fetch_add(1, std::memory_order_relaxed);
}

void BoardMetrics::verified(double seconds)
{
    std::size_t b = 0;
    while (b < BUCKET_COUNT && seconds > BUCKETS[b]) ++b;
    // Each time goes into one bucket only, and the bounds are inclusive: 0.03 s and 0.05 s both
    // land in slot 2, bound 0.05. Anything over 30 s goes into the extra slot at BUCKET_COUNT.
    m_buckets[b].fetch_add(1, std::memory_order_relaxed);
    // The sum is kept in whole microseconds so that an integer atomic can hold it: half a second
    // adds 500000. A negative time adds nothing.
    m_verifiedMicroseconds.fetch_add(static_cast<std::uint64_t>(seconds > 0 ? seconds * 1e6 : 0),
                                     std::memory_order_relaxed);
}

std::string BoardMetrics::render(const Gauges& gauges) const
{
    std::string out;
    out.reserve(4096);
    out += "# HELP kolo_board_submissions_total Submissions answered, by verdict (accepted, or the reason refused).\n"
           "# TYPE kolo_board_submissions_total counter\n";
    for (std::size_t i = 0; i < m_verdicts.size(); ++i) {
        line(out, "kolo_board_submissions_total{verdict=\"%s\"} %" PRIu64 "\n", m_verdicts[i].c_str(),
             m_submissions[i].load(std::memory_order_relaxed));
    }
    out += "# HELP kolo_board_verification_seconds From a submission's admission to a verifier to its answer.\n"
           "# TYPE kolo_board_verification_seconds histogram\n";
    std::uint64_t cumulative = 0;
    for (std::size_t b = 0; b <= BUCKET_COUNT; ++b) {
        // The format wants each bucket to include all smaller ones: slots holding 3, 1, 0 are
        // written as 3, 4, 4.
        cumulative += m_buckets[b].load(std::memory_order_relaxed);
        if (b < BUCKET_COUNT) {
            line(out, "kolo_board_verification_seconds_bucket{le=\"%g\"} %" PRIu64 "\n", BUCKETS[b], cumulative);
        } else {
            line(out, "kolo_board_verification_seconds_bucket{le=\"+Inf\"} %" PRIu64 "\n", cumulative);
        }
    }
    line(out, "kolo_board_verification_seconds_sum %.6f\n",
         static_cast<double>(m_verifiedMicroseconds.load(std::memory_order_relaxed)) * 1e-6);
    // Uses the total just added up, so the count equals the +Inf bucket even if a verification
    // ends during the rendering.
    line(out, "kolo_board_verification_seconds_count %" PRIu64 "\n", cumulative);
    line(out,
         "# HELP kolo_board_verification_queue Submissions waiting for a verifier.\n"
         "# TYPE kolo_board_verification_queue gauge\n"
         "kolo_board_verification_queue %zu\n",
         gauges.queued);
    line(out,
         "# HELP kolo_board_verifiers Verifier processes alive.\n"
         "# TYPE kolo_board_verifiers gauge\n"
         "kolo_board_verifiers %zu\n",
         gauges.verifiers);
    out += "# HELP kolo_board_http_responses_total HTTP answers, by route and status.\n"
           "# TYPE kolo_board_http_responses_total counter\n";
    for (int r = 0; r < ROUTE_COUNT; ++r) {
        for (int s = 0; s < STATUS_COUNT; ++s) {
            const std::uint64_t n = m_answers[r * STATUS_COUNT + s].load(std::memory_order_relaxed);
            // The table has 11 * 500 = 5500 slots, nearly all of them zero, so a route and status
            // pair appears only once it has been counted. The verdicts above are written even at
            // zero.
            if (n) {
                line(out, "kolo_board_http_responses_total{method=\"%s\",route=\"%s\",status=\"%d\"} %" PRIu64 "\n",
                     ROUTES[r][0], ROUTES[r][1], FIRST_STATUS + s, n);
            }
        }
    }
    line(out,
         "# HELP kolo_board_connections_open HTTP connections open now.\n"
         "# TYPE kolo_board_connections_open gauge\n"
         "kolo_board_connections_open %" PRId64 "\n",
         m_open.load(std::memory_order_relaxed));
    line(out,
         "# HELP kolo_board_connections_refused_total Connections turned away at once (too many).\n"
         "# TYPE kolo_board_connections_refused_total counter\n"
         "kolo_board_connections_refused_total %" PRIu64 "\n",
         m_refusedConnections.load(std::memory_order_relaxed));
    return out;
}
