// The server's event loop. Map of this file:
//   the loop's shared state (the routes, the limits, the pools, the counts)
//   judging a head (its size, its framing, the route's body limit)
//   a connection: idle -> head -> body -> work -> answer -> (idle | linger) -> closed
//   accepting, and refusing past the connection caps
//   without a socket: bytes read as a connection's (for the request fuzzer)
#include "http_server.h"

#include <sys/socket.h>

// A file sent under /play/ goes out in pieces of this size (Beast's default is 4 KiB).
#define BOOST_BEAST_FILE_BUFFER_SIZE 65536

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <limits>
#include <map>
#include <optional>

#include <glog/logging.h>

#include "http_address.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

// The answer of a connection refused past a cap, written straight into its
// fresh socket (whose send buffer is empty, so it never waits).
constexpr char BUSY[] =
    "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\nContent-Length: 21\r\n"
    "Retry-After: 5\r\nConnection: close\r\n\r\ntoo many connections\n";
constexpr char CONTINUE[] = "HTTP/1.1 100 Continue\r\n\r\n";
// After an answer that ends its connection, what the client still sends is
// read and dropped for a while: closing with unread bytes would reset the
// connection and lose the answer (a refused upload is still being sent).
constexpr std::chrono::seconds LINGER{2};
constexpr std::size_t LINGER_BYTES = 1u << 20;
// Room beside a whole head in the read buffer, so that the parser's head
// limit (431) is what stops a long one.
constexpr std::size_t BUFFER_SLACK = 4096;

std::string lower(beast::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

bool parseError(const error_code& ec)
{
    return ec.category() == http::make_error_code(http::error::bad_target).category() &&
           ec != http::error::end_of_stream && ec != http::error::partial_message;
}

// What every connection shares; used on the loop's thread only, but for the pools.
struct Shared {
    Shared(HttpRoutes& routes, HttpLimits limits)
        : routes(routes), limits(std::move(limits)), quick(static_cast<std::size_t>(this->limits.quickThreads)),
          slow(static_cast<std::size_t>(this->limits.slowThreads))
    {
    }
    HttpRoutes& routes;
    const HttpLimits limits;
    asio::io_context io{1};
    asio::thread_pool quick;
    asio::thread_pool slow;
    std::size_t open = 0;                         // connections open
    std::size_t bodyBytes = 0;                    // held for the bodies being read or answered
    std::map<std::string, std::size_t> perKey;  // of them, by address key
};

using Parser = http::request_parser<http::vector_body<std::uint8_t>>;

// What a request's head decides, before any of its body is read.
struct HeadVerdict {
    enum Step { CLOSE, REFUSE, TOO_LARGE, READ_BODY, WORK } step = CLOSE;
    int status = 0;    // REFUSE: the answer, after which the connection closes
    std::string text;
    HttpRoutes::BodyRule rule;
    bool closeAfter = false;  // a body the route does not read: the connection ends after the answer
};

HeadVerdict refused(int status, std::string text)
{
    HeadVerdict v;
    v.step = HeadVerdict::REFUSE;
    v.status = status;
    v.text = std::move(text);
    return v;
}

// The head as the routes see it, its limits and its framing judged; on
// READ_BODY the parser is set to the route's body limit.
HeadVerdict judgeHead(error_code ec, Parser& parser, const std::string& peer, const HttpLimits& limits,
                      HttpRoutes& routes, HttpRequest& r)
{
    if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
        return refused(431, "the request's head is larger than " + std::to_string(limits.headBytes) + " bytes");
    }
    if (parseError(ec)) return refused(400, "not a request this server reads: " + ec.message());
    if (ec) return HeadVerdict();

    const auto& message = parser.get();
    r = HttpRequest();
    r.method = std::string(message.method_string());
    r.target = std::string(message.target());
    splitTarget(r.target, r.path, r.query);
    for (const auto& field : message) {
        r.headers.emplace_back(lower(field.name_string()), std::string(field.value()));
    }
    r.client = clientAddress(peer, r.header("x-forwarded-for"), limits.trustedProxies);
    if (message.method() == http::verb::head) r.method = "GET";

    switch (judgeFraming(r.header("transfer-encoding"), message.find(http::field::content_length) != message.end())) {
    case Framing::BAD: return refused(400, "the body's framing is ambiguous");
    case Framing::UNSUPPORTED: return refused(501, "only the chunked transfer coding is taken");
    case Framing::OK: break;
    }

    HeadVerdict v;
    v.rule = routes.bodyRule(r);
    const auto length = parser.content_length();
    const bool body = parser.chunked() || (length && *length > 0);
    v.step = HeadVerdict::WORK;
    if (!body) return v;
    if (v.rule.limit == 0) {
        // A body where the route takes none is never read, so it cannot be
        // taken for the next request.
        v.closeAfter = true;
        return v;
    }
    if (length && *length > v.rule.limit) {
        v.step = HeadVerdict::TOO_LARGE;
        return v;
    }
    parser.body_limit(v.rule.limit);
    v.step = HeadVerdict::READ_BODY;
    return v;
}

// ---- a connection ----

class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(Shared& shared, tcp::socket socket, std::string key, std::string peer)
        : m_s(shared), m_socket(std::move(socket)), m_timer(shared.io),
          m_buffer(shared.limits.headBytes + BUFFER_SLACK), m_key(std::move(key)), m_peer(std::move(peer))
    {
    }

    void start() { waitForRequest(); }

private:
    // One deadline at a time; when it passes, the pending read or write is
    // cancelled and its handler sees m_timedOut.
    void arm(std::chrono::steady_clock::duration after)
    {
        m_timedOut = false;
        const std::uint64_t mark = ++m_armed;
        m_timer.expires_after(after);
        m_timer.async_wait([self = shared_from_this(), mark](error_code ec) {
            if (ec || mark != self->m_armed) return;
            self->m_timedOut = true;
            error_code ignored;
            self->m_socket.cancel(ignored);
        });
    }
    void arm(int seconds) { arm(std::chrono::seconds(seconds)); }
    void disarm()
    {
        ++m_armed;
        m_timer.cancel();
    }

    // Idle until the first byte of the next request (a pipelined one may be here already).
    void waitForRequest()
    {
        if (m_buffer.size() > 0) {
            readHead();
            return;
        }
        arm(m_s.limits.idleSeconds);
        m_socket.async_wait(tcp::socket::wait_read, [self = shared_from_this()](error_code ec) {
            if (ec || self->m_timedOut) return self->close();
            self->readHead();
        });
    }

    void readHead()
    {
        m_parser.emplace();
        m_parser->header_limit(static_cast<std::uint32_t>(m_s.limits.headBytes));
        // Each route's own limit is applied once the head says which route.
        m_parser->body_limit(std::numeric_limits<std::uint64_t>::max());
        m_head = false;
        arm(m_s.limits.headSeconds);
        http::async_read_header(m_socket, m_buffer, *m_parser,
                                [self = shared_from_this()](error_code ec, std::size_t) { self->onHead(ec); });
    }

    void onHead(error_code ec)
    {
        if (m_timedOut) return close();
        const HeadVerdict v = judgeHead(ec, *m_parser, m_peer, m_s.limits, m_s.routes, m_request);
        if (v.step == HeadVerdict::CLOSE) return close();
        if (v.step == HeadVerdict::REFUSE) return refuse(v.status, v.text);
        m_head = m_parser->get().method() == http::verb::head;
        m_keepAlive = m_parser->keep_alive() && !v.closeAfter;
        m_slow = v.rule.slow;
        if (v.step == HeadVerdict::WORK) return work();
        if (v.step == HeadVerdict::TOO_LARGE) return unread(HttpRoutes::Unread::TOO_LARGE);
        // Room for the whole body, held until its answer is out: many
        // connections' bodies at once cannot take more memory than this.
        const auto length = m_parser->content_length();
        const std::size_t room = length ? static_cast<std::size_t>(*length) : v.rule.limit;
        if (m_s.bodyBytes + room > m_s.limits.bodyBytes) {
            HttpAnswer busy(503, "text/plain; charset=utf-8", "too many bodies are being sent at once\n");
            busy.set("Retry-After", "5");
            busy.close = true;
            m_s.routes.answeredHere(503);
            return send(std::move(busy));
        }
        m_held = room;
        m_s.bodyBytes += room;
        arm(m_s.limits.bodySeconds);
        if (beast::iequals(m_request.header("expect"), "100-continue")) {
            asio::async_write(m_socket, asio::buffer(CONTINUE, sizeof CONTINUE - 1),
                              [self = shared_from_this()](error_code ec, std::size_t) {
                                  if (ec) return self->m_timedOut ? self->unread(HttpRoutes::Unread::TOO_SLOW) : self->close();
                                  self->readBody();
                              });
            return;
        }
        readBody();
    }

    void readBody()
    {
        http::async_read(m_socket, m_buffer, *m_parser, [self = shared_from_this()](error_code ec, std::size_t) {
            self->onBody(ec);
        });
    }

    void onBody(error_code ec)
    {
        if (m_timedOut) return unread(HttpRoutes::Unread::TOO_SLOW);
        if (ec == http::error::body_limit) return unread(HttpRoutes::Unread::TOO_LARGE);
        if (parseError(ec)) return refuse(400, "the body could not be read: " + ec.message());
        if (ec) return close();
        m_request.body = std::move(m_parser->get().body());
        work();
    }

    // The route runs on a pool; its answer comes back to the loop.
    void work()
    {
        disarm();
        auto run = [self = shared_from_this()] {
            HttpAnswer answer;
            try {
                answer = self->m_s.routes.answer(self->m_request);
            } catch (const std::exception& e) {
                LOG(ERROR) << "board: " << self->m_request.method << " " << self->m_request.path << ": " << e.what();
                answer = HttpAnswer(500, "text/plain", "the board failed\n");
                answer.close = true;
            }
            asio::post(self->m_s.io, [self, answer = std::move(answer)]() mutable { self->send(std::move(answer)); });
        };
        if (m_slow) {
            asio::post(m_s.slow, std::move(run));
        } else {
            asio::post(m_s.quick, std::move(run));
        }
    }

    void unread(HttpRoutes::Unread why)
    {
        HttpAnswer answer = m_s.routes.unread(m_request, why);
        answer.close = true;
        send(std::move(answer));
    }

    void refuse(int status, const std::string& text)
    {
        m_s.routes.answeredHere(status);
        HttpAnswer answer(status, "text/plain; charset=utf-8", text + "\n");
        answer.close = true;
        send(std::move(answer));
    }

    // ---- the answer ----

    template <class Body>
    void head(http::response<Body>& res, const HttpAnswer& a)
    {
        res.version(11);
        res.result(static_cast<unsigned>(a.status));
        if (!a.type.empty()) res.set(http::field::content_type, a.type);
        for (const auto& [name, value] : a.headers) res.insert(name, value);
        res.keep_alive(m_keepAlive);
    }

    void send(HttpAnswer a)
    {
        if (a.close) m_keepAlive = false;
        if (!a.file.empty()) {
            http::file_body::value_type file;
            error_code ec;
            file.open(a.file.c_str(), beast::file_mode::scan, ec);
            if (!ec && !m_head) {
                auto res = std::make_shared<http::response<http::file_body>>();
                head(*res, a);
                res->body() = std::move(file);
                res->prepare_payload();
                return write(res);
            }
            if (ec) a = HttpAnswer(404, "text/plain", "no such file\n");
        }
        // HEAD: the length the GET would send, and no body.
        const std::uint64_t length = a.file.empty() ? a.body.size() : a.fileSize;
        auto res = std::make_shared<http::response<http::string_body>>();
        head(*res, a);
        res->content_length(length);
        if (!m_head) res->body() = std::move(a.body);
        write(res);
    }

    template <class Body>
    void write(std::shared_ptr<http::response<Body>> res)
    {
        auto serializer = std::make_shared<http::response_serializer<Body>>(*res);
        writeSome(std::move(res), std::move(serializer));
    }

    // Piece by piece, each with its own deadline: a reader that takes an
    // answer slowly but steadily gets it, one that stops is cut off.
    template <class Body>
    void writeSome(std::shared_ptr<http::response<Body>> res, std::shared_ptr<http::response_serializer<Body>> serializer)
    {
        arm(m_s.limits.writeSeconds);
        http::async_write_some(m_socket, *serializer,
                               [self = shared_from_this(), res, serializer](error_code ec, std::size_t) {
                                   if (ec || self->m_timedOut) return self->close();
                                   if (!serializer->is_done()) return self->writeSome(res, serializer);
                                   self->answered();
                               });
    }

    void release()
    {
        m_s.bodyBytes -= m_held;
        m_held = 0;
        m_request = HttpRequest();
    }

    void answered()
    {
        disarm();
        release();
        if (m_keepAlive) {
            m_parser.reset();
            return waitForRequest();
        }
        error_code ignored;
        m_socket.shutdown(tcp::socket::shutdown_send, ignored);
        m_lingered = 0;
        arm(LINGER);
        linger();
    }

    void linger()
    {
        m_scrap.resize(16384);
        m_socket.async_read_some(asio::buffer(m_scrap), [self = shared_from_this()](error_code ec, std::size_t n) {
            self->m_lingered += n;
            if (ec || self->m_timedOut || self->m_lingered > LINGER_BYTES) return self->close();
            self->linger();
        });
    }

    void close()
    {
        if (m_closed) return;
        m_closed = true;
        disarm();
        error_code ignored;
        m_socket.shutdown(tcp::socket::shutdown_both, ignored);
        m_socket.close(ignored);
        release();
        --m_s.open;
        m_s.routes.closed();
        if (!m_key.empty()) {
            const auto i = m_s.perKey.find(m_key);
            if (i != m_s.perKey.end() && --i->second == 0) m_s.perKey.erase(i);
        }
    }

    Shared& m_s;
    tcp::socket m_socket;
    asio::steady_timer m_timer;
    beast::flat_buffer m_buffer;      // bytes read and not yet parsed
    std::optional<Parser> m_parser;   // the request being read
    HttpRequest m_request;            // what the route gets
    std::string m_key;                // counted against (empty for a trusted proxy)
    std::string m_peer;               // normalised
    std::uint64_t m_armed = 0;        // which deadline is current
    bool m_timedOut = false;
    bool m_keepAlive = false;
    bool m_head = false;              // a HEAD request: the answer's head only
    bool m_slow = false;
    bool m_closed = false;
    std::size_t m_held = 0;           // of the loop's room for bodies
    std::vector<char> m_scrap;        // what lingering drops
    std::size_t m_lingered = 0;
};

}  // namespace

// ---- accepting ----

class HttpServer::Loop : public Shared {
public:
    using Shared::Shared;

    void accept()
    {
        acceptor.async_accept(io, [this](error_code ec, tcp::socket socket) {
            if (ec == asio::error::operation_aborted) return;
            if (ec) {
                // Out of descriptors, most likely: try again shortly rather than spin.
                LOG_EVERY_N(WARNING, 100) << "board: accept: " << ec.message();
                pause.expires_after(std::chrono::milliseconds(100));
                pause.async_wait([this](error_code e) {
                    if (!e) accept();
                });
                return;
            }
            admit(std::move(socket));
            accept();
        });
    }

    void admit(tcp::socket socket)
    {
        error_code ec;
        const tcp::endpoint remote = socket.remote_endpoint(ec);
        if (ec) return;
        const std::string peer = normaliseAddress(remote.address().to_string());
        const auto& proxies = limits.trustedProxies;
        const bool proxy = std::find(proxies.begin(), proxies.end(), peer) != proxies.end();
        const std::string key = proxy ? std::string() : addressKey(peer);
        const auto counted = perKey.find(key);
        if (open >= limits.connections ||
            (!proxy && counted != perKey.end() && counted->second >= limits.perAddress)) {
            LOG_EVERY_N(WARNING, 1000) << "board: connections refused past the caps (" << google::COUNTER
                                       << " so far), one from " << peer;
            ::send(socket.native_handle(), BUSY, sizeof BUSY - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            socket.close(ec);
            routes.turnedAway();
            return;
        }
        socket.set_option(tcp::no_delay(true), ec);
        ++open;
        routes.opened();
        if (!proxy) ++perKey[key];
        std::make_shared<Connection>(*this, std::move(socket), key, peer)->start();
    }

    tcp::acceptor acceptor{io};
    asio::steady_timer pause{io};
};

HttpServer::HttpServer(HttpRoutes& routes, HttpLimits limits) : m_loop(std::make_unique<Loop>(routes, std::move(limits)))
{
}

HttpServer::~HttpServer()
{
    m_loop->quick.stop();
    m_loop->slow.stop();
    m_loop->quick.join();
    m_loop->slow.join();
}

int HttpServer::bind(const std::string& hostText, int port)
{
    std::string host = hostText;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    error_code ec;
    tcp::resolver resolver(m_loop->io);
    const auto found = resolver.resolve(host, std::to_string(port), tcp::resolver::numeric_service, ec);
    if (ec || found.empty()) {
        LOG(ERROR) << "board: no address " << hostText << ": " << ec.message();
        return -1;
    }
    tcp::acceptor& acceptor = m_loop->acceptor;
    const tcp::endpoint endpoint = *found.begin();
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        LOG(ERROR) << "board: cannot listen on " << hostText << ":" << port << ": " << ec.message();
        acceptor.close(ec);
        return -1;
    }
    return acceptor.local_endpoint().port();
}

void HttpServer::run()
{
    m_loop->accept();
    m_loop->io.run();
}

void HttpServer::stop()
{
    m_loop->io.stop();
}

// ---- without a socket ----

std::vector<HttpAnswer> answerBytes(HttpRoutes& routes, const HttpLimits& limits, const std::string& peer,
                                    const std::uint8_t* data, std::size_t size)
{
    std::vector<HttpAnswer> answers;
    std::size_t at = 0;
    auto refuse = [&](int status, const std::string& text) {
        answers.emplace_back(status, "text/plain; charset=utf-8", text + "\n");
        answers.back().close = true;
    };
    while (at < size) {
        Parser parser;
        parser.header_limit(static_cast<std::uint32_t>(limits.headBytes));
        parser.body_limit(std::numeric_limits<std::uint64_t>::max());
        error_code ec;
        // A head larger than the read buffer holds is cut there, as on a socket.
        const std::size_t window = std::min(size - at, limits.headBytes + BUFFER_SLACK);
        at += parser.put(asio::buffer(data + at, window), ec);
        if (ec == http::error::need_more) {
            if (window == limits.headBytes + BUFFER_SLACK) ec = http::error::buffer_overflow;
            else break;  // the rest of the head never comes: the deadline closes it
        }
        HttpRequest request;
        const HeadVerdict v = judgeHead(ec, parser, normaliseAddress(peer), limits, routes, request);
        if (v.step == HeadVerdict::CLOSE) break;
        if (v.step == HeadVerdict::REFUSE) {
            refuse(v.status, v.text);
            break;
        }
        if (v.step == HeadVerdict::TOO_LARGE) {
            answers.push_back(routes.unread(request, HttpRoutes::Unread::TOO_LARGE));
            break;
        }
        if (v.step == HeadVerdict::READ_BODY) {
            while (!parser.is_done() && at < size && !ec) {
                const std::size_t used = parser.put(asio::buffer(data + at, size - at), ec);
                at += used;
                if (ec == http::error::need_more) {
                    ec = {};
                    if (used == 0) break;  // the rest of a piece never comes
                }
            }
            if (ec == http::error::body_limit) {
                answers.push_back(routes.unread(request, HttpRoutes::Unread::TOO_LARGE));
                break;
            }
            if (ec) {
                refuse(400, "the body could not be read: " + ec.message());
                break;
            }
            if (!parser.is_done()) {
                answers.push_back(routes.unread(request, HttpRoutes::Unread::TOO_SLOW));
                break;
            }
            request.body = std::move(parser.get().body());
        }
        answers.push_back(routes.answer(request));
        if (!parser.keep_alive() || v.closeAfter || answers.back().close) break;
    }
    return answers;
}
