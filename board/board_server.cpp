#include "board_server.h"

#include <httplib.h>
#include <nettle/base64.h>
#include <nettle/sha2.h>
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>

#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include <glog/logging.h>

#include "board_page.h"
#include "player_name.h"

namespace {

// The summary in the header: updates, score, digest of the world.
constexpr std::size_t SUMMARY_AT = 12;
constexpr std::size_t SUMMARY_SIZE = 20;
constexpr std::size_t MAX_ADDRESSES = 100000;
constexpr int BUSY_RETRY_SECONDS = 5;
constexpr std::chrono::milliseconds CLOSE_AFTER_ANSWER{250};
// A form carries the replay with its name and the parts' headers.
constexpr std::size_t FORM_OVERHEAD = 16384;
constexpr std::size_t MAX_NAME_FIELD = 1024;
// Files of the web build up to this size are read whole; larger ones as sent.
constexpr std::uint64_t READ_WHOLE_UP_TO = 1u << 20;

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
    const char* japanese = reasonInJapanese(reason);
    return "{\"accepted\":false,\"reason\":\"" + reason + "\",\"message\":\"" + escapeJson(message) +
           "\",\"message_ja\":\"" + escapeJson(japanese ? japanese : "") + "\"}\n";
}

std::string refusalJson(Refusal r, const std::string& detail)
{
    return refusalJson(refusalCode(r), detail.empty() ? std::string(refusalText(r))
                                                      : std::string(refusalText(r)) + ": " + detail);
}

SubmitAnswer plain(int status, const std::string& reason, const std::string& message, int retryAfter = 0)
{
    SubmitAnswer a;
    a.status = status;
    a.json = refusalJson(reason, message);
    a.retryAfter = retryAfter;
    a.reason = reason;
    a.message = message;
    return a;
}

double monotonicSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void answer(httplib::Response& res, const SubmitAnswer& a)
{
    res.status = a.status;
    if (a.retryAfter > 0) {
        res.set_header("Retry-After", std::to_string(a.retryAfter));
    }
    res.set_content(a.json, "application/json");
}

// The same answer as a page, for the board page's form.
void answerPage(httplib::Response& res, const SubmitAnswer& a, const std::string& policy, bool watch = false)
{
    res.status = a.status;
    if (a.retryAfter > 0) {
        res.set_header("Retry-After", std::to_string(a.retryAfter));
    }
    res.set_header("Content-Security-Policy", policy);
    res.set_header("Cache-Control", "no-store");
    res.set_content(renderAnswerPage(a, watch), "text/html; charset=utf-8");
}

// What a submission carries: the replay, and the name when it comes in a form.
struct Upload {
    std::vector<std::uint8_t> file;
    std::string name;
};

enum class BodyRead { WHOLE, TOO_LARGE, TOO_SLOW, UNREADABLE };

// Reads a submission's body, the bare file or a form with the fields "replay"
// and "name", whole within `seconds` however slowly it trickles: a slow
// sender is cut off here, long before it could reach a verifier.
BodyRead readUpload(const httplib::ContentReader& reader, bool form, std::size_t maxReplay, int seconds, Upload& up)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    bool tooLarge = false;
    bool tooSlow = false;
    auto intime = [&] {
        tooSlow = tooSlow || std::chrono::steady_clock::now() > deadline;
        return !tooSlow;
    };
    auto take = [&](std::vector<std::uint8_t>& into, const char* data, std::size_t length) {
        if (into.size() + length > maxReplay) {
            tooLarge = true;
            return false;
        }
        into.insert(into.end(), data, data + length);
        return true;
    };
    bool read = false;
    if (!form) {
        read = reader([&](const char* data, std::size_t length) { return intime() && take(up.file, data, length); });
    } else {
        std::string field;
        int files = 0;
        read = reader(
            [&](const httplib::MultipartFormData& part) {
                // One file: a second one is not read into the first.
                field = part.name == "replay" && ++files > 1 ? std::string() : part.name;
                return intime();
            },
            [&](const char* data, std::size_t length) {
                if (!intime()) {
                    return false;
                }
                if (field == "replay") {
                    return take(up.file, data, length);
                }
                if (field == "name") {
                    // Past this the name is refused for its length anyway.
                    const std::size_t room = MAX_NAME_FIELD + 1 - std::min(up.name.size(), MAX_NAME_FIELD + 1);
                    up.name.append(data, std::min(length, room));
                }
                return true;
            });
    }
    return tooLarge ? BodyRead::TOO_LARGE : tooSlow ? BodyRead::TOO_SLOW : read ? BodyRead::WHOLE : BodyRead::UNREADABLE;
}

SubmitAnswer unread(BodyRead r)
{
    switch (r) {
    case BodyRead::TOO_LARGE: return plain(413, "too-large", "the replay is larger than 1 MiB");
    case BodyRead::TOO_SLOW: return plain(408, "too-slow", "the request was not sent in time");
    default: return plain(400, "unreadable", "the request's body could not be read");
    }
}

// Content-Length above `limit` (or absurd).
bool longerThan(const httplib::Request& req, std::size_t limit)
{
    const std::string length = req.get_header_value("Content-Length");
    return length.size() > 9 || std::strtoull(length.c_str(), nullptr, 10) > limit;
}

std::string addressText(const sockaddr_storage& a, int& port)
{
    char text[INET6_ADDRSTRLEN] = "";
    if (a.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(a);
        inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (a.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(a);
        inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    return text;
}

// The socket of a request's connection, found by its two ends (unique among
// the process's sockets while the connection lasts); -1 when gone.
int socketOf(const std::string& remote, int remotePort, int localPort)
{
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds) {
        return -1;
    }
    int found = -1;
    while (const dirent* e = ::readdir(fds)) {
        const int fd = std::atoi(e->d_name);
        if (fd <= 2 || fd == ::dirfd(fds)) {
            continue;
        }
        sockaddr_storage peer{};
        sockaddr_storage local{};
        socklen_t peerSize = sizeof peer;
        socklen_t localSize = sizeof local;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0) {
            continue;
        }
        int peerPort = -1;
        int ownPort = -1;
        if (addressText(peer, peerPort) == remote && peerPort == remotePort &&
            (addressText(local, ownPort), ownPort == localPort)) {
            found = fd;
            break;
        }
    }
    ::closedir(fds);
    return found;
}

// Closes a request's connection shortly after its answer is written.
// cpp-httplib keeps a connection open after a body it did not read to the
// end, and reads the rest as the next request: a slow sender would keep its
// thread. Ending the socket at once would lose the answer (the library takes
// a socket whose reading side is shut for one the peer closed).
void closeAfterAnswer(const httplib::Request& req)
{
    std::thread([remote = req.remote_addr, remotePort = req.remote_port, localPort = req.local_port] {
        std::this_thread::sleep_for(CLOSE_AFTER_ANSWER);
        const int fd = socketOf(remote, remotePort, localPort);
        if (fd >= 0) {
            ::shutdown(fd, SHUT_RDWR);
        }
    }).detach();
}

}  // namespace

std::string clientAddress(const std::string& peer, const std::string& forwardedFor, bool behindProxy)
{
    const bool loopback = peer == "::1" || peer.rfind("127.", 0) == 0 || peer.rfind("::ffff:127.", 0) == 0;
    if (!behindProxy || !loopback || forwardedFor.empty()) {
        return peer;
    }
    const std::size_t comma = forwardedFor.rfind(',');
    std::string last = forwardedFor.substr(comma == std::string::npos ? 0 : comma + 1);
    const std::size_t begin = last.find_first_not_of(" \t");
    const std::size_t end = last.find_last_not_of(" \t");
    last = begin == std::string::npos ? std::string() : last.substr(begin, end - begin + 1);
    // An address, not whatever text: at most an IPv6 address's length, of its characters.
    if (last.empty() || last.size() > 45 || last.find_first_not_of("0123456789abcdefABCDEF:.") != std::string::npos) {
        return peer;
    }
    return last;
}

bool RateLimiter::take(const std::string& address, double now, int& waitSeconds)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const double burst = m_perMinute < 1 ? 1 : m_perMinute;
    if (m_buckets.size() > MAX_ADDRESSES) {
        // Full buckets are the same as none.
        for (auto i = m_buckets.begin(); i != m_buckets.end();) {
            i = (i->second.tokens + (now - i->second.at) * m_perMinute / 60 >= burst) ? m_buckets.erase(i) : ++i;
        }
    }
    auto [i, fresh] = m_buckets.try_emplace(address, Bucket{burst, now});
    Bucket& b = i->second;
    if (!fresh) {
        b.tokens = std::min(burst, b.tokens + (now - b.at) * m_perMinute / 60);
        b.at = now;
    }
    if (b.tokens >= 1) {
        b.tokens -= 1;
        return true;
    }
    waitSeconds = static_cast<int>(std::ceil((1 - b.tokens) * 60 / m_perMinute));
    return false;
}

std::vector<std::uint8_t> gameIdentity(const std::vector<std::uint8_t>& file, const Replay&)
{
    return sha256({{file.data() + SUMMARY_AT, SUMMARY_SIZE}});
}

BoardServer::BoardServer(ScoreStore& store, VerifierPool& pool, BoardOptions options)
    : m_store(store), m_pool(pool), m_options(std::move(options)), m_limiter(m_options.submissionsPerMinute)
{
    const std::vector<std::uint8_t> styleHash =
        sha256({{reinterpret_cast<const std::uint8_t*>(BOARD_STYLE), std::strlen(BOARD_STYLE)}});
    m_policy = "default-src 'none'; style-src 'sha256-" + base64(styleHash) +
               "'; script-src 'self'; img-src 'none'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'";
}

BoardServer::~BoardServer() = default;

std::int64_t BoardServer::now() const
{
    return clock ? clock() : static_cast<std::int64_t>(::time(nullptr));
}

SubmitAnswer BoardServer::refuse(int status, Refusal r, const std::string& detail)
{
    SubmitAnswer a;
    a.status = status;
    a.json = refusalJson(r, detail);
    a.reason = refusalCode(r);
    a.message = refusalText(r);
    if (!detail.empty()) {
        a.message += ": " + detail;
    }
    return a;
}

SubmitAnswer BoardServer::submit(const std::string& address, const std::string& rawName,
                                 const std::vector<std::uint8_t>& file)
{
    SubmitAnswer a = judge(address, rawName, file);
    if (metrics) {
        metrics->submission(a.status == 201 ? "accepted" : a.reason.c_str());
    }
    return a;
}

bool BoardServer::healthy(std::string& reason)
{
    std::int64_t mark = 0;
    const bool store = m_store.changeMark(mark);
    const std::size_t verifiers = m_pool.aliveWorkers(true);
    reason.clear();
    if (!store) {
        reason = "the store does not answer";
    }
    if (verifiers == 0) {
        reason += reason.empty() ? "" : "; ";
        reason += "no verifier is alive";
    }
    return reason.empty();
}

std::string BoardServer::metricsText()
{
    BoardMetrics::Gauges g;
    g.queued = m_pool.waiting();
    g.verifiers = m_pool.aliveWorkers(false);
    return metrics ? metrics->render(g) : std::string();
}

SubmitAnswer BoardServer::judge(const std::string& address, const std::string& rawName,
                                const std::vector<std::uint8_t>& file)
{
    int wait = 0;
    if (!m_limiter.take(address, monotonicSeconds(), wait)) {
        return plain(429, "rate-limited", "too many submissions from this address; try again later", wait);
    }
    std::string name;
    std::string why;
    if (!normalisePlayerName(rawName, name, why)) {
        return plain(400, "bad-name", why);
    }
    bool banned = false;
    if (!m_store.nameBanned(name, banned)) {
        return plain(500, "store", "the board cannot read its scores");
    }
    if (banned) {
        return plain(400, "bad-name", "the board does not take this name");
    }
    if (file.size() > m_options.maxReplay) {
        return plain(413, "too-large", "the replay is larger than 1 MiB");
    }
    Replay replay;
    const ReplayError parsed = parseReplay(file.data(), file.size(), replay);
    std::string detail;
    Refusal r = checkBeforePlay(parsed, replay, m_pool.limits(), detail);
    if (r != Refusal::NONE) {
        return refuse(422, r, detail);
    }
    const std::vector<std::uint8_t> game = gameIdentity(file, replay);
    bool exists = false;
    if (!m_store.hasGame(game, exists)) {
        return plain(500, "store", "the board cannot read its scores");
    }
    if (exists) {
        return refuse(409, Refusal::DUPLICATE, "");
    }
    PlayResult played;
    const double admitted = monotonicSeconds();
    if (m_pool.play(file, played) == VerifierPool::Admission::BUSY) {
        return plain(503, "busy", "every verifier is busy and the queue is full", BUSY_RETRY_SECONDS);
    }
    if (metrics) {
        metrics->verified(monotonicSeconds() - admitted);
    }
    r = judgePlay(replay.recorded, played, detail);
    if (r != Refusal::NONE) {
        LOG(INFO) << "board: refused from " << address << ": " << refusalCode(r) << " " << detail;
        return refuse(r == Refusal::FAILED ? 500 : 422, r, detail);
    }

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
        return refuse(409, Refusal::DUPLICATE, "");
    case ScoreStore::Insert::FAILED:
        return plain(500, "store", "the board cannot store the score");
    case ScoreStore::Insert::STORED:
        break;
    }
    LOG(INFO) << "board: accepted " << id << " score " << score.row.score << " rank " << rank << " ("
              << played.cpuSeconds << " s)";
    SubmitAnswer a;
    a.status = 201;
    char json[256];
    std::snprintf(json, sizeof json,
                  "{\"accepted\":true,\"id\":%" PRId64 ",\"rank\":%" PRId64 ",\"score\":%" PRId64
                  ",\"updates\":%u,\"name\":\"",
                  id, rank, score.row.score, score.row.updates);
    a.json = json + escapeJson(name) + "\"}\n";
    a.id = id;
    a.rank = rank;
    a.score = score.row.score;
    a.name = name;
    return a;
}

std::string BoardServer::page(std::int64_t t)
{
    const std::int64_t day = periodStart(Period::TODAY, t);
    // The store's mark moves with every change, from here or elsewhere (a
    // game hidden by a command, a game taken by another board).
    std::int64_t generation = 0;
    const bool marked = m_store.changeMark(generation);
    std::lock_guard<std::mutex> lock(m_pageMutex);
    if ((generation == m_pageGeneration || (!marked && !m_page.empty())) && day == m_pageDay) {
        return m_page;
    }
    std::vector<BoardTable> tables;
    for (Period p : {Period::ALL, Period::WEEK, Period::TODAY}) {
        BoardTable table{p, {}};
        if (!m_store.top(periodStart(p, t), BOARD_ROWS, table.rows)) {
            return std::string();
        }
        tables.push_back(std::move(table));
    }
    m_page = renderBoardPage(tables, m_web.isOpen());
    m_pageGeneration = generation;
    m_pageDay = day;
    return m_page;
}

bool BoardServer::openWebFiles()
{
    return m_options.webFolder.empty() || m_web.open(m_options.webFolder);
}

bool BoardServer::run()
{
    m_http = std::make_unique<httplib::Server>();
    httplib::Server& http = *m_http;
    const int threads = m_options.threads;
    http.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
    http.set_read_timeout(m_options.readSeconds, 0);
    http.set_write_timeout(m_options.readSeconds, 0);
    http.set_keep_alive_timeout(m_options.readSeconds);
    http.set_keep_alive_max_count(100);
    // An answer goes out as headers and body in two writes: without this the
    // body waits for the client's delayed acknowledgement (some 40 ms).
    http.set_tcp_nodelay(true);
    // The replay and the little a request carries beside it.
    http.set_payload_max_length(m_options.maxReplay + FORM_OVERHEAD);

    http.set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_header("Referrer-Policy", "no-referrer");
    });

    http.Get("/", [this](const httplib::Request&, httplib::Response& res) {
        const std::string body = page(now());
        if (body.empty()) {
            res.status = 500;
            res.set_content("the board cannot read its scores\n", "text/plain");
            return;
        }
        res.set_header("Content-Security-Policy", m_policy);
        res.set_header("Cache-Control", "no-cache");
        res.set_content(body, "text/html; charset=utf-8");
    });

    http.Get("/api/scores", [this](const httplib::Request& req, httplib::Response& res) {
        Period period = Period::ALL;
        if (req.has_param("period") && !periodOf(req.get_param_value("period"), period)) {
            answer(res, plain(400, "bad-period", "period is all, week or today"));
            return;
        }
        std::vector<BoardRow> rows;
        if (!m_store.top(periodStart(period, now()), BOARD_ROWS, rows)) {
            answer(res, plain(500, "store", "the board cannot read its scores"));
            return;
        }
        res.set_content(renderScoresJson(period, rows), "application/json");
    });

    http.Get(R"(/api/replays/(\d{1,18}))", [this](const httplib::Request& req, httplib::Response& res) {
        const std::int64_t id = std::strtoll(req.matches[1].str().c_str(), nullptr, 10);
        std::vector<std::uint8_t> bytes;
        bool found = false;
        if (!m_store.replay(id, bytes, found)) {
            answer(res, plain(500, "store", "the board cannot read its replays"));
            return;
        }
        if (!found) {
            answer(res, plain(404, "not-found", "no such replay"));
            return;
        }
        res.set_header("Content-Disposition", "attachment; filename=\"" + std::to_string(id) + REPLAY_EXTENSION + "\"");
        res.set_content(std::string(bytes.begin(), bytes.end()), "application/octet-stream");
    });

    http.Post("/api/scores", [this](const httplib::Request& req, httplib::Response& res,
                                    const httplib::ContentReader& reader) {
        if (longerThan(req, m_options.maxReplay)) {
            closeAfterAnswer(req);
            answer(res, unread(BodyRead::TOO_LARGE));
            return;
        }
        Upload up;
        const BodyRead read = readUpload(reader, false, m_options.maxReplay, m_options.bodySeconds, up);
        if (read != BodyRead::WHOLE) {
            // The rest of the body must not be read as the next request, nor
            // keep the connection's thread.
            closeAfterAnswer(req);
            answer(res, unread(read));
            return;
        }
        answer(res, submit(clientAddress(req.remote_addr, req.get_header_value("X-Forwarded-For"), m_options.behindProxy),
                           req.get_param_value("name"), up.file));
    });

    // The board page's form: the same submission, answered with a page.
    http.Post("/submit", [this](const httplib::Request& req, httplib::Response& res,
                                const httplib::ContentReader& reader) {
        if (longerThan(req, m_options.maxReplay + FORM_OVERHEAD)) {
            closeAfterAnswer(req);
            answerPage(res, unread(BodyRead::TOO_LARGE), m_policy);
            return;
        }
        if (!req.is_multipart_form_data()) {
            closeAfterAnswer(req);
            answerPage(res, unread(BodyRead::UNREADABLE), m_policy);
            return;
        }
        Upload up;
        const BodyRead read = readUpload(reader, true, m_options.maxReplay, m_options.bodySeconds, up);
        if (read != BodyRead::WHOLE) {
            closeAfterAnswer(req);
            answerPage(res, unread(read), m_policy);
            return;
        }
        if (up.file.empty()) {
            answerPage(res, plain(400, "no-file", "no replay file was chosen"), m_policy);
            return;
        }
        answerPage(res,
                   submit(clientAddress(req.remote_addr, req.get_header_value("X-Forwarded-For"), m_options.behindProxy),
                          up.name, up.file),
                   m_policy, m_web.isOpen());
    });

    http.Get("/board.js", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Cache-Control", "max-age=3600");
        res.set_content(BOARD_SCRIPT, "text/javascript");
    });

    if (m_web.isOpen()) {
        http.Get("/play", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/play/", 301); });
        http.Get(R"(/play/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            WebFile file;
            switch (m_web.find(req.target, req.matches[1].str(), req.get_header_value("Accept-Encoding"), file)) {
            case WebFiles::Found::OUTSIDE:
                res.status = 400;
                res.set_content("not a file of the game\n", "text/plain");
                return;
            case WebFiles::Found::NOT_FOUND:
                res.status = 404;
                res.set_content("no such file\n", "text/plain");
                return;
            case WebFiles::Found::FILE:
                break;
            }
            // The answer depends on what the client takes, for caches too.
            res.set_header("Vary", "Accept-Encoding");
            res.set_header("Cache-Control", "no-cache");
            // A small file is sent from memory (which the library may
            // compress when it is text); a large one is read as it goes out.
            // A precompressed copy goes out as it is: the library compresses
            // a text body itself, but not one a provider gives with its length.
            if (file.encoding.empty() && file.size <= READ_WHOLE_UP_TO) {
                std::string body;
                if (!readWebFile(file.path, body)) {
                    res.status = 404;
                    res.set_content("no such file\n", "text/plain");
                    return;
                }
                res.set_content(std::move(body), file.type);
                return;
            }
            const int fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
            struct stat s{};
            if (fd < 0 || ::fstat(fd, &s) != 0 || s.st_size <= 0) {
                if (fd >= 0) ::close(fd);
                res.status = 404;
                res.set_content("no such file\n", "text/plain");
                return;
            }
            auto open = std::shared_ptr<int>(new int(fd), [](int* f) {
                ::close(*f);
                delete f;
            });
            if (!file.encoding.empty()) {
                res.set_header("Content-Encoding", file.encoding);
            }
            res.set_content_provider(static_cast<std::size_t>(s.st_size), file.type,
                                     [open](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                         char buffer[65536];
                                         while (length > 0) {
                                             const ssize_t n = ::pread(*open, buffer, std::min(length, sizeof buffer),
                                                                       static_cast<off_t>(offset));
                                             if (n <= 0 || !sink.write(buffer, static_cast<std::size_t>(n))) {
                                                 return false;
                                             }
                                             offset += static_cast<std::size_t>(n);
                                             length -= static_cast<std::size_t>(n);
                                         }
                                         return true;
                                     });
        });
    }

    // Port 0: any free port, told on standard output (the tests start it so).
    int port = m_options.port;
    if (port == 0) {
        port = http.bind_to_any_port(m_options.host);
    } else if (!http.bind_to_port(m_options.host, port)) {
        port = -1;
    }
    if (port <= 0) {
        LOG(ERROR) << "board: cannot listen on " << m_options.host << ":" << m_options.port;
        return false;
    }
    std::printf("kolo-board: listening on http://%s:%d/\n", m_options.host.c_str(), port);
    std::fflush(stdout);
    return http.listen_after_bind();
}

void BoardServer::stop()
{
    if (m_http) {
        m_http->stop();
    }
}
