/*
 * Answers the board's HTTP requests and decides which replays enter the score store. answer()
 * finds a route in the table and calls its handler; the API and the form both lead to submit() and
 * from there to judge(), which checks, replays and stores a game. The board page is cached under
 * m_pageMutex, keyed by the store's change mark and the UTC day. openWebFiles() should come before
 * run(), which binds the port and then serves until the HTTP server returns. The metrics and clock
 * members are optional and tested before use.
 */
#include "board_server.h"

#include <nettle/base64.h>
#include <nettle/sha2.h>
#include <time.h>

#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <glog/logging.h>

#include "board_page.h"
#include "player_name.h"

namespace {

// The summary in the header: updates, score, digest of the world.
constexpr std::size_t SUMMARY_AT = 12;
// With the offset above this covers bytes 12 to 31 of the file.
constexpr std::size_t SUMMARY_SIZE = 20;
// Passing this number of buckets starts a sweep in RateLimiter::take; it does not turn new
// addresses away.
constexpr std::size_t MAX_ADDRESSES = 100000;
constexpr int BUSY_RETRY_SECONDS = 5;
// A form carries the replay with its name and the parts' headers.
constexpr std::size_t FORM_OVERHEAD = 16384;
// formSubmission keeps up to one byte more than this, so an overlong name stays recognisable as
// overlong.
constexpr std::size_t MAX_NAME_FIELD = 1024;
// A cached page is served this long before the store's change mark is read
// again: another board's new score shows well within a second.
constexpr double MARK_SECONDS = 0.25;

// Hashes the parts one after another as if they were joined, so where one part ends has no effect
// on the digest.
std::vector<std::uint8_t> sha256(std::initializer_list<std::pair<const std::uint8_t*, std::size_t>> parts)
{
    sha256_ctx ctx;
    sha256_init(&ctx);
    for (const auto& [p, n] : parts) {
        sha256_update(&ctx, n, p);
    }
    std::vector<std::uint8_t> digest(SHA256_DIGEST_SIZE);
    sha256_digest(&ctx, SHA256_DIGEST_SIZE, digest.data());
    return digest;
}

// The raw encoder writes no terminator, so the string is sized to exactly the encoded length,
// padding included: 32 bytes become 44 characters.
std::string base64(const std::vector<std::uint8_t>& bytes)
{
    std::string out(BASE64_ENCODE_RAW_LENGTH(bytes.size()), '\0');
    base64_encode_raw(out.data(), bytes.size(), bytes.data());
    return out;
}

// A refusal: its word, the English message with its detail, and the words
// the board's own page has for it in Japanese (for pages that show it).
std::string refusalJson(const std::string& reason, const std::string& message)
{
    // May be null for a word without a translation. It is replaced by an empty string below, since
    // a std::string cannot be built from null.
    const char* japanese = reasonInJapanese(reason);
    return "{\"accepted\":false,\"reason\":\"" + reason + "\",\"message\":\"" + escapeJson(message) +
           "\",\"message_ja\":\"" + escapeJson(japanese ? japanese : "") + "\"}\n";
}

// Unaffected by changes to the system's date, so it suits waits and cache ages. Its values have no
// relation to those of BoardServer::now().
double monotonicSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Added in answer() and unread() after the answer is built, so handlers need not set them.
const char* const SECURITY_HEADERS[][2] = {
    {"X-Content-Type-Options", "nosniff"},
    {"Referrer-Policy", "no-referrer"},
};

HttpAnswer text(int status, const std::string& body)
{
    return HttpAnswer(status, "text/plain; charset=utf-8", body + "\n");
}

// A retryAfter of 0 means no Retry-After header.
HttpAnswer json(const SubmitAnswer& a)
{
    HttpAnswer out(a.status, "application/json", a.json);
    if (a.retryAfter > 0) {
        out.set("Retry-After", std::to_string(a.retryAfter));
    }
    return out;
}

// The same answer as a page, for the board page's form.
HttpAnswer answerPage(const SubmitAnswer& a, const std::string& policy, bool watch = false)
{
    HttpAnswer out(a.status, "text/html; charset=utf-8", renderAnswerPage(a, watch));
    if (a.retryAfter > 0) {
        out.set("Retry-After", std::to_string(a.retryAfter));
    }
    out.set("Content-Security-Policy", policy);
    out.set("Cache-Control", "no-store");
    return out;
}

// unread() answers without running a handler and uses this to choose between a page and JSON.
bool isForm(const HttpRequest& r)
{
    return r.path == "/submit";
}

}  // namespace

// A token bucket for each address: it starts full, each submission takes one token, and tokens
// flow back at m_perMinute a minute. With 6 a minute, six submissions pass at once, and a seventh
// at the same moment is told to wait 10 seconds. waitSeconds is written only on refusal.
bool RateLimiter::take(const std::string& address, double now, int& waitSeconds)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const double burst = m_perMinute < 1 ? 1 : m_perMinute;
    if (m_buckets.size() > MAX_ADDRESSES) {
        // Full buckets are the same as none.
        for (auto i = m_buckets.begin(); i != m_buckets.end();) {
            // erase returns the next entry, so the loop must not advance by itself as well.
            i = (i->second.tokens + (now - i->second.at) * m_perMinute / 60 >= burst) ? m_buckets.erase(i) : ++i;
        }
    }
    auto [i, fresh] = m_buckets.try_emplace(address, Bucket{burst, now});
    Bucket& b = i->second;
    if (!fresh) {
        // There is no timer; the tokens earned since the last call are added now, up to a full
        // bucket. Moving b.at forward afterwards keeps the same seconds from being counted twice.
        b.tokens = std::min(burst, b.tokens + (now - b.at) * m_perMinute / 60);
        b.at = now;
    }
    if (b.tokens >= 1) {
        b.tokens -= 1;
        return true;
    }
    // Rounded up so that a whole token is there after the wait: with 0.25 tokens at 6 a minute,
    // 7.5 seconds become 8.
    waitSeconds = static_cast<int>(std::ceil((1 - b.tokens) * 60 / m_perMinute));
    return false;
}

// Files that agree in updates, score and world digest count as the same game, whatever their other
// bytes hold. The bytes are read without a length check, so the file must reach at least byte 31;
// judge() calls this only after the parse result has been checked.
std::vector<std::uint8_t> gameIdentity(const std::vector<std::uint8_t>& file)
{
    return sha256({{file.data() + SUMMARY_AT, SUMMARY_SIZE}});
}

// A larger unit is used only when it divides exactly: 2048 gives "2 KiB" but 1536 gives "1536
// bytes". MiB is tried first because its multiples are multiples of 1024 too.
std::string sizeText(std::size_t bytes)
{
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

// The limiter reads m_options and not the parameter, which has been moved from. Members are
// initialised in declaration order, so m_options must stay declared before m_limiter.
BoardServer::BoardServer(ScoreStore& store, VerifierPool& pool, BoardOptions options)
    : m_store(store), m_pool(pool), m_options(std::move(options)), m_limiter(m_options.submissionsPerMinute)
{
    // Covers the same bytes that pageHead writes between the style tags. Computing it here keeps
    // the policy in step with any change to the style sheet.
    const std::vector<std::uint8_t> styleHash =
        sha256({{reinterpret_cast<const std::uint8_t*>(BOARD_STYLE), std::strlen(BOARD_STYLE)}});
    // Scripts and fonts may come only from this server. An inline script, a style attribute or an
    // image added to the pages would be blocked until this policy changes.
    m_policy = "default-src 'none'; style-src 'sha256-" + base64(styleHash) +
               "'; script-src 'self'; font-src 'self'; img-src 'none'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'";
}

BoardServer::~BoardServer() = default;

// Wall clock seconds, used for period limits and submission dates. A clock function, when set,
// replaces the system time.
std::int64_t BoardServer::now() const
{
    return clock ? clock() : static_cast<std::int64_t>(::time(nullptr));
}

// Fills the JSON as well as the separate fields, so the result can go to either json() or
// answerPage().
SubmitAnswer BoardServer::refusal(int status, const std::string& reason, const std::string& message, int retryAfter)
{
    SubmitAnswer a;
    a.status = status;
    a.json = refusalJson(reason, message);
    a.retryAfter = retryAfter;
    a.reason = reason;
    a.message = message;
    return a;
}

SubmitAnswer BoardServer::refusal(int status, Refusal r, const std::string& detail)
{
    const std::string text = refusalText(r);
    return refusal(status, refusalCode(r), detail.empty() ? text : text + ": " + detail);
}

// Used by judge() and by unread(), so a file over the limit gets the same words whether it was
// stopped before or after its body was read.
SubmitAnswer BoardServer::tooLarge()
{
    return refusal(413, "too-large", "the replay is larger than " + sizeText(m_options.maxReplay));
}

// judge() has many returns; wrapping it counts each judged submission once. An accepted one has an
// empty reason, hence the word given for status 201.
SubmitAnswer BoardServer::submit(const std::string& address, const std::string& rawName,
                                 const std::vector<std::uint8_t>& file)
{
    SubmitAnswer a = judge(address, rawName, file);
    if (metrics) {
        metrics->submission(a.status == 201 ? "accepted" : a.reason.c_str());
    }
    return a;
}

// Both checks run even if the first fails, so one 503 can name both troubles, joined by "; ".
HttpAnswer BoardServer::health(const HttpRequest&)
{
    std::int64_t mark = 0;
    const bool store = m_store.changeMark(mark);
    const std::size_t verifiers = m_pool.aliveWorkers(true);
    std::string reason;
    if (!store) {
        reason = "the store does not answer";
    }
    if (verifiers == 0) {
        reason += reason.empty() ? "" : "; ";
        reason += "no verifier is alive";
    }
    HttpAnswer a = reason.empty() ? text(200, "ok") : text(503, reason);
    a.set("Cache-Control", "no-store");
    return a;
}

// The gauges are read from the pool at the moment of the call. Without metrics the text is empty.
std::string BoardServer::metricsText()
{
    BoardMetrics::Gauges g;
    g.queued = m_pool.waiting();
    g.verifiers = m_pool.aliveWorkers(false);
    return metrics ? metrics->render(g) : std::string();
}

// The checks come before the costly step, playing the game, and the first failure returns at once.
// The allowance comes first, so an attempt later refused for its name or file has already been
// through it.
SubmitAnswer BoardServer::judge(const std::string& address, const std::string& rawName,
                                const std::vector<std::uint8_t>& file)
{
    int wait = 0;
    ScoreStore::Allowance allowed = m_store.allowSubmission(address, m_options.submissionsPerMinute, wait);
    // When the store keeps no allowance, the limiter in this process decides instead and fills
    // wait if it refuses.
    if (allowed == ScoreStore::Allowance::NOT_KEPT) {
        allowed = m_limiter.take(address, monotonicSeconds(), wait) ? ScoreStore::Allowance::ALLOWED
                                                                    : ScoreStore::Allowance::LIMITED;
    }
    if (allowed == ScoreStore::Allowance::LIMITED) {
        return refusal(429, "rate-limited", "too many submissions from this address; try again later", wait);
    }
    std::string name;
    std::string why;
    // From here on the normalised name is used: for the ban check, the stored row and the answer.
    if (!normalisePlayerName(rawName, name, why)) {
        return refusal(400, "bad-name", why);
    }
    bool banned = false;
    // The return value says whether the store could answer, and banned holds the answer. A failed
    // read refuses the submission instead of passing as not banned.
    if (!m_store.nameBanned(name, banned)) {
        return refusal(500, "store", "the board cannot read its scores");
    }
    if (banned) {
        return refusal(400, "bad-name", "the board does not take this name");
    }
    // Still needed after the HTTP body limit: a form may be FORM_OVERHEAD larger than a replay, so
    // a file slightly over the limit can arrive here.
    if (file.size() > m_options.maxReplay) {
        return tooLarge();
    }
    Replay replay;
    const ReplayError parsed = parseReplay(file.data(), file.size(), replay);
    std::string detail;
    // A parse error is not handled separately; it goes in here and comes back as a Refusal. The
    // limits are the pool's own.
    Refusal r = checkBeforePlay(parsed, replay, m_pool.limits(), detail);
    if (r != Refusal::NONE) {
        return refusal(422, r, detail);
    }
    const std::vector<std::uint8_t> game = gameIdentity(file);
    bool exists = false;
    // Looking before playing spares the verifiers a known game. It does not replace the check in
    // insert(), because the same game can be stored by another request while this one is played.
    if (!m_store.hasGame(game, exists)) {
        return refusal(500, "store", "the board cannot read its scores");
    }
    if (exists) {
        return refusal(409, Refusal::DUPLICATE, "");
    }
    PlayResult played;
    // Taken before play(), so the metric covers the whole call. A BUSY result returns without
    // being measured.
    const double admitted = monotonicSeconds();
    if (m_pool.play(file, played) == VerifierPool::Admission::BUSY) {
        return refusal(503, "busy", "every verifier is busy and the queue is full", BUSY_RETRY_SECONDS);
    }
    if (metrics) {
        metrics->verified(monotonicSeconds() - admitted);
    }
    r = judgePlay(replay.recorded, played, detail);
    if (r != Refusal::NONE) {
        LOG(INFO) << "board: refused from " << address << ": " << refusalCode(r) << " " << detail;
        // FAILED is answered as the server's error; the other refusals concern the file and give
        // 422.
        return refusal(r == Refusal::FAILED ? 500 : 422, r, detail);
    }

    // The score and updates are the file's own claims, usable because judgePlay has just accepted
    // them against the played game. The date is taken after the play, not when the request came
    // in.
    NewScore score;
    score.row.name = name;
    score.row.score = replay.recorded.score;
    score.row.updates = replay.recorded.updates;
    score.row.platform = replay.origin.platform;
    score.row.build = replay.origin.build;
    score.row.submittedAt = now();
    score.game = game;
    score.replay = file;
    score.address = address;
    std::int64_t id = 0;
    std::int64_t rank = 0;
    switch (m_store.insert(score, id, rank)) {
    case ScoreStore::Insert::DUPLICATE:
        return refusal(409, Refusal::DUPLICATE, "");
    case ScoreStore::Insert::FAILED:
        return refusal(500, "store", "the board cannot store the score");
    case ScoreStore::Insert::STORED:
        break;
    }
    {
        // The next page read looks at the change mark at once.
        std::lock_guard<std::mutex> lock(m_pageMutex);
        // A negative time fails the age test in page(), whatever the clock says.
        m_markReadAt = -1;
    }
    LOG(INFO) << "board: accepted " << id << " score " << score.row.score << " rank " << rank << " ("
              << played.cpuSeconds << " s)";
    SubmitAnswer a;
    a.status = 201;
    char text[256];
    // The name is appended outside the buffer, so its length, which escaping can increase, does
    // not matter here.
    std::snprintf(text, sizeof text,
                  "{\"accepted\":true,\"id\":%" PRId64 ",\"rank\":%" PRId64 ",\"score\":%" PRId64
                  ",\"updates\":%u,\"name\":\"",
                  id, rank, score.row.score, score.row.updates);
    a.json = text + escapeJson(name) + "\"}\n";
    a.id = id;
    a.rank = rank;
    a.score = score.row.score;
    a.name = name;
    return a;
}

// Returns the cached page while the mark was read under MARK_SECONDS ago, or when a new reading
// shows the same mark; otherwise it renders again. An empty string means the store could not be
// read.
std::string BoardServer::page(std::int64_t t)
{
    // The day belongs to the cache key because the today and week lists change at midnight UTC
    // even when no score is added.
    const std::int64_t day = periodStart(Period::TODAY, t);
    const double at = monotonicSeconds();
    // Held through the rendering, so requests arriving meanwhile wait and reuse the result. Their
    // time was taken before the wait and can be earlier than m_markReadAt; the negative difference
    // then counts as recent.
    std::lock_guard<std::mutex> lock(m_pageMutex);
    if (day == m_pageDay && m_markReadAt >= 0 && at - m_markReadAt < MARK_SECONDS) {
        return m_page;
    }
    // The mark before the lists: a change while they are read makes the next
    // look read them again.
    std::int64_t mark = 0;
    if (!m_store.changeMark(mark)) {
        return std::string();
    }
    m_markReadAt = at;
    if (mark == m_pageMark && day == m_pageDay) {
        return m_page;
    }
    std::vector<BoardTable> tables;
    for (Period p : {Period::ALL, Period::WEEK, Period::TODAY}) {
        BoardTable table{p, {}};
        if (!m_store.top(periodStart(p, t), BOARD_ROWS, table.rows)) {
            // Without this, the old page would pass the age test for the next quarter second
            // although the mark already showed a change.
            m_markReadAt = -1;
            return std::string();
        }
        tables.push_back(std::move(table));
    }
    // The cached page fixes whether watch links appear. Web files opened after this would show no
    // links until the mark or the day changes. Page, mark and day are replaced only once all three
    // lists have been read.
    m_page = renderBoardPage(tables, m_web.isOpen());
    m_pageMark = mark;
    m_pageDay = day;
    return m_page;
}

// Having no folder configured counts as success; false means a configured folder could not be
// opened.
bool BoardServer::openWebFiles()
{
    return m_options.webFolder.empty() || m_web.open(m_options.webFolder);
}

// ---- the routes ----

HttpAnswer BoardServer::boardPage(const HttpRequest&)
{
    const std::string body = page(now());
    if (body.empty()) {
        return text(500, "the board cannot read its scores");
    }
    HttpAnswer a(200, "text/html; charset=utf-8", body);
    a.set("Content-Security-Policy", m_policy);
    // A browser may keep a copy but must ask again before using it.
    a.set("Cache-Control", "no-cache");
    return a;
}

// A missing period means ALL, while an unknown word is refused with 400. The rows are read from
// the store on each call, not taken from the page's cache.
HttpAnswer BoardServer::scoresJson(const HttpRequest& request)
{
    Period period = Period::ALL;
    if (request.hasParam("period") && !periodOf(request.param("period"), period)) {
        return json(refusal(400, "bad-period", "period is all, week or today"));
    }
    std::vector<BoardRow> rows;
    if (!m_store.top(periodStart(period, now()), BOARD_ROWS, rows)) {
        return json(refusal(500, "store", "the board cannot read its scores"));
    }
    return HttpAnswer(200, "application/json", renderScoresJson(period, rows));
}

HttpAnswer BoardServer::replayFile(const HttpRequest& request)
{
    // /api/replays/ID, ID of 1 to 18 digits.
    const std::string digits = request.path.substr(std::strlen("/api/replays/"));
    // Eighteen digits always fit in 64 bits, whose maximum has nineteen, so strtoll below cannot
    // overflow. The digit test also rejects signs, spaces and further slashes.
    if (digits.empty() || digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string::npos) {
        return text(404, "not found");
    }
    const std::int64_t id = std::strtoll(digits.c_str(), nullptr, 10);
    std::vector<std::uint8_t> bytes;
    bool found = false;
    if (!m_store.replay(id, bytes, found)) {
        return json(refusal(500, "store", "the board cannot read its replays"));
    }
    if (!found) {
        return json(refusal(404, "not-found", "no such replay"));
    }
    HttpAnswer a(200, "application/octet-stream", std::string(bytes.begin(), bytes.end()));
    // Built from the parsed number, so a request for 007 names the file 7.
    a.set("Content-Disposition", "attachment; filename=\"" + std::to_string(id) + REPLAY_EXTENSION + "\"");
    return a;
}

// The body is the bare replay and the name comes as a parameter; nothing has to be unpacked as in
// the form.
HttpAnswer BoardServer::submission(const HttpRequest& request)
{
    return json(submit(request.client, request.param("name"), request.body));
}

// The board page's form: the same submission, answered with a page.
HttpAnswer BoardServer::formSubmission(const HttpRequest& request)
{
    std::string boundary;
    std::vector<FormPart> parts;
    if (!formBoundary(request.header("content-type"), boundary) || !parseForm(boundary, request.body, parts)) {
        return answerPage(refusal(400, "unreadable", "the request's body could not be read"), m_policy);
    }
    // One file: a second one is not read into the first. A name past this
    // length is refused for it anyway.
    const FormPart* file = nullptr;
    std::string name;
    for (const FormPart& part : parts) {
        if (part.name == "replay" && !file) {
            file = &part;
        } else if (part.name == "name") {
            // Several name parts are joined, to at most 1025 bytes in total. With 1000 bytes held,
            // up to 25 more are taken; with 1025, none. The min keeps the unsigned subtraction
            // from wrapping.
            name += part.data.substr(0, MAX_NAME_FIELD + 1 - std::min(name.size(), MAX_NAME_FIELD + 1));
        }
    }
    if (!file || file->data.empty()) {
        return answerPage(refusal(400, "no-file", "no replay file was chosen"), m_policy);
    }
    const std::vector<std::uint8_t> bytes(file->data.begin(), file->data.end());
    return answerPage(submit(request.client, name, bytes), m_policy, m_web.isOpen());
}

HttpAnswer BoardServer::script(const HttpRequest&)
{
    HttpAnswer a(200, "text/javascript", BOARD_SCRIPT);
    a.set("Cache-Control", "max-age=3600");
    return a;
}

HttpAnswer BoardServer::font(const HttpRequest&)
{
    // The size is passed because binary data may contain zero bytes, where a plain C string would
    // end.
    HttpAnswer a(200, "font/woff2", std::string(BOARD_FONT, BOARD_FONT_SIZE));
    a.set("Cache-Control", "max-age=86400");
    return a;
}

// Relative links in the game's page resolve against its folder: from /play a file x would be
// sought at /x, from /play/ at /play/x.
HttpAnswer BoardServer::playFolder(const HttpRequest&)
{
    HttpAnswer a(301, "text/plain; charset=utf-8", "/play/\n");
    a.set("Location", "/play/");
    return a;
}

HttpAnswer BoardServer::playFile(const HttpRequest& request)
{
    WebFile file;
    // The route matched on this prefix, so the path is long enough for substr.
    switch (m_web.find(request.target, request.path.substr(std::strlen("/play/")), request.header("accept-encoding"),
                       file)) {
    case WebFiles::Found::OUTSIDE:
        return text(400, "not a file of the game");
    case WebFiles::Found::NOT_FOUND:
        return text(404, "no such file");
    case WebFiles::Found::FILE:
        break;
    }
    // Sent as it is read, by the loop; a precompressed copy as it is.
    HttpAnswer a(200, file.type, std::string());
    a.file = file.path;
    a.fileSize = file.size;
    // The type stays that of the unpacked file; this header tells the browser to decompress it
    // first.
    if (!file.encoding.empty()) {
        a.set("Content-Encoding", file.encoding);
    }
    // The answer depends on what the client takes, for caches too.
    a.set("Vary", "Accept-Encoding");
    a.set("Cache-Control", "no-cache");
    return a;
}

// The first matching entry wins, and null leads to a 404. A known path with another method is also
// null, as are the /play routes while no web files are open.
const BoardServer::Route* BoardServer::routeOf(const HttpRequest& request) const
{
    static const Route ROUTES[] = {
        {"GET", "/", false, &BoardServer::boardPage, BoardMetrics::ROUTE_PAGE},
        {"GET", "/api/scores", false, &BoardServer::scoresJson, BoardMetrics::ROUTE_SCORES},
        {"GET", "/api/replays/", true, &BoardServer::replayFile, BoardMetrics::ROUTE_REPLAY},
        {"POST", "/api/scores", false, &BoardServer::submission, BoardMetrics::ROUTE_SEND},
        {"POST", "/submit", false, &BoardServer::formSubmission, BoardMetrics::ROUTE_FORM},
        {"GET", "/board.js", false, &BoardServer::script, BoardMetrics::ROUTE_SCRIPT},
        {"GET", BOARD_FONT_PATH, false, &BoardServer::font, BoardMetrics::ROUTE_FONT},
        {"GET", "/play", false, &BoardServer::playFolder, BoardMetrics::ROUTE_PLAY},
        {"GET", "/play/", true, &BoardServer::playFile, BoardMetrics::ROUTE_PLAY},
        {"GET", "/healthz", false, &BoardServer::health, BoardMetrics::ROUTE_HEALTH},
    };
    for (const Route& route : ROUTES) {
        // Five characters cover both /play and /play/. A new route beginning with them would
        // depend on the web files too.
        const bool web = std::strncmp(route.path, "/play", 5) == 0;
        if (request.method == route.method && (!web || m_web.isOpen()) &&
            (route.prefix ? request.path.rfind(route.path, 0) == 0 : request.path == route.path)) {
            return &route;
        }
    }
    return nullptr;
}

// Decided from the request's head, before its body is read. With a 1 MiB replay limit the API
// accepts 1,048,576 bytes and the form 1,064,960; other requests get a limit of 0.
HttpRoutes::BodyRule BoardServer::bodyRule(const HttpRequest& head)
{
    const Route* route = routeOf(head);
    if (route && route->answer == &BoardServer::submission) {
        return {m_options.maxReplay, true};
    }
    if (route && route->answer == &BoardServer::formSubmission) {
        return {m_options.maxReplay + FORM_OVERHEAD, true};
    }
    return {0, false};
}

// Each request with a complete head and body is counted here under its route, or under ROUTE_OTHER
// when none matches.
HttpAnswer BoardServer::answer(const HttpRequest& request)
{
    const Route* route = routeOf(request);
    HttpAnswer a = route ? (this->*route->answer)(request) : text(404, "not found");
    for (const auto& [name, value] : SECURITY_HEADERS) {
        a.set(name, value);
    }
    if (metrics) {
        metrics->answered(route ? route->counted : BoardMetrics::ROUTE_OTHER, a.status);
    }
    return a;
}

// Stands in for answer() when the body was too large or too slow. judge() never runs for such a
// request, so the submission is counted here and not twice.
HttpAnswer BoardServer::unread(const HttpRequest& head, Unread why)
{
    const SubmitAnswer refused =
        why == Unread::TOO_LARGE ? tooLarge() : refusal(408, "too-slow", "the request was not sent in time");
    HttpAnswer a = isForm(head) ? answerPage(refused, m_policy) : json(refused);
    for (const auto& [name, value] : SECURITY_HEADERS) {
        a.set(name, value);
    }
    if (metrics) {
        const Route* route = routeOf(head);
        metrics->answered(route ? route->counted : BoardMetrics::ROUTE_OTHER, a.status);
        // A body too large or too slow is a submission refused before it is judged.
        metrics->submission(refused.reason.c_str());
    }
    return a;
}

// For answers given without going through a route, counted under ROUTE_OTHER.
void BoardServer::answeredHere(int status)
{
    if (metrics) metrics->answered(BoardMetrics::ROUTE_OTHER, status);
}

void BoardServer::opened()
{
    if (metrics) metrics->connectionOpened();
}

void BoardServer::closed()
{
    if (metrics) metrics->connectionClosed();
}

// One refused client counts twice on purpose of the two metrics: as a connection and as a 503
// answer.
void BoardServer::turnedAway()
{
    if (metrics) {
        metrics->connectionRefused();
        metrics->answered(BoardMetrics::ROUTE_OTHER, 503);
    }
}

// Returns false if the port could not be bound; otherwise it blocks until the HTTP server's run()
// returns, then gives true.
bool BoardServer::run()
{
    m_http = std::make_unique<HttpServer>(*this, m_options.http);
    // Port 0: any free port, told on standard output (the tests start it so).
    const int port = m_http->bind(m_options.host, m_options.port);
    if (port <= 0) {
        return false;
    }
    std::printf("kolo-board: listening on http://%s:%d/\n", m_options.host.c_str(), port);
    // Output to a pipe is buffered, so without the flush a program waiting for this line to learn
    // the port could wait as long as the server runs.
    std::fflush(stdout);
    m_http->run();
    return true;
}

// Does nothing before run() has created the server.
void BoardServer::stop()
{
    if (m_http) {
        m_http->stop();
    }
}
