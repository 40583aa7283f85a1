#pragma once

// The board's HTTP/1.1 server (Boost.Beast over Asio). One event loop owns
// every connection: its deadlines, its limits and when it closes. A slow
// client costs a socket and a timer, not a thread. The routes run on two
// small pools of threads (quick answers, and the long work of a submission),
// so that neither a store query nor a verifier's play ever holds the loop.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "http_request.h"

struct HttpLimits {
    std::size_t headBytes = 16384;  // request line and fields; 431 beyond
    int headSeconds = 10;           // to send a whole head, from its first byte
    int idleSeconds = 5;            // a kept-alive connection waiting for its next request
    int bodySeconds = 10;           // to send a whole body; 408 beyond
    int writeSeconds = 10;          // an answer going out without progress
    std::size_t connections = 1000;  // open at once; more are refused at once (503)
    std::size_t perAddress = 32;     // open at once from one address (an IPv6 /64); trusted proxies excepted
    std::size_t bodyBytes = 64u << 20;  // the bodies of every connection at once (each counted whole); 503 beyond
    int quickThreads = 4;            // answering pages, lists and files
    int slowThreads = 8;             // submissions (waiting for a verifier)
    std::vector<std::string> trustedProxies;  // normalised addresses
};

// What the server asks of the routes.
class HttpRoutes {
public:
    virtual ~HttpRoutes() = default;

    // How a route takes a request's body, decided on its head alone.
    struct BodyRule {
        std::size_t limit = 0;  // the longest body read; 0: none (a body sent anyway closes the connection)
        bool slow = false;      // runs on the pool for long work
    };
    virtual BodyRule bodyRule(const HttpRequest& head) = 0;
    // The answer; runs on a pool's thread.
    virtual HttpAnswer answer(const HttpRequest& request) = 0;

    enum class Unread { TOO_LARGE, TOO_SLOW };
    // The answer to a body that was not read whole (the connection then closes).
    virtual HttpAnswer unread(const HttpRequest& head, Unread why) = 0;

    // What the loop tells of itself, on its own thread (for the board's
    // metrics; nothing by default): an answer it gave without the routes
    // (400, 431, 501, 503 for too many bodies at once), a connection opened,
    // closed, or turned away past the caps (answered 503 as it was).
    virtual void answeredHere(int status) { (void)status; }
    virtual void opened() {}
    virtual void closed() {}
    virtual void turnedAway() {}
};

class HttpServer {
public:
    HttpServer(HttpRoutes& routes, HttpLimits limits);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // The port bound (the one chosen for port 0); -1 when it cannot bind.
    int bind(const std::string& host, int port);
    // Serves on the calling thread until stop().
    void run();
    // From any thread.
    void stop();

private:
    class Loop;
    std::unique_ptr<Loop> m_loop;
};

// Requests read from bytes as the loop reads them from a socket, each
// answered by the routes on this thread: the answers in order, up to where
// the connection would close (for the request fuzzer).
std::vector<HttpAnswer> answerBytes(HttpRoutes& routes, const HttpLimits& limits, const std::string& peer,
                                    const std::uint8_t* data, std::size_t size);
