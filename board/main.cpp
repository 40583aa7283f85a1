// kolo-board: the shared score board. Every score comes with the replay of its
// game, and the board plays that game again with the game's own core before it
// believes the score.
//
//   kolo-board --data DIR [--listen HOST:PORT] [options]      scores in DIR/board.db (SQLite)
//   kolo-board --database postgresql://... [--listen ...]     scores in PostgreSQL
//   kolo-board --verify FILE                                  plays one replay, prints what it reached
//   kolo-board games|hide|unhide|ban-name|unban-name|audit|backup ...   the operator's commands (admin_commands.h)
//
// Options: --verifiers N (worker processes; the processor count), --queue N
// (submissions waiting for a verifier; 4 per verifier), --threads N (threads
// answering pages, lists and files; 4), --connections N (open at once; 1000),
// --connections-per-address N (32), --submissions-per-minute N (per address;
// 6), --body-seconds S (to send a submission; 10), --max-updates N (216000:
// an hour of play), --max-cpu-seconds S (10), --trusted-proxy ADDRESS
// (repeatable: a request from it counts against the last address of its
// X-Forwarded-For), --web DIR (a web build of the game, served under /play/),
// --metrics-listen HOST:PORT (GET /metrics and /healthz there; none).
#include <pthread.h>
#include <sys/resource.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <glog/logging.h>

#include "admin_commands.h"
#include "board_metrics.h"
#include "board_server.h"
#include "http_address.h"
#include "metrics_routes.h"
#include "replay_files.h"
#include "score_store.h"
#include "verdict.h"
#include "verifier.h"
#include "verifier_pool.h"

namespace {

struct Options {
    std::string data;
    std::string database;
    std::string verify;
    std::string listen = "127.0.0.1:8080";
    std::string metricsListen;  // none: no metrics served
    std::string metricsHost;
    int metricsPort = 0;
    std::size_t verifiers = 0;
    std::size_t queue = 0;
    BoardOptions board;
    VerifyLimits limits;
};

int usage()
{
    std::fprintf(stderr,
                 "usage: kolo-board --data DIR | --database postgresql://... [--listen HOST:PORT]\n"
                 "                  [--verifiers N] [--queue N] [--threads N] [--connections N]\n"
                 "                  [--connections-per-address N] [--submissions-per-minute N] [--body-seconds S]\n"
                 "                  [--max-updates N] [--max-cpu-seconds S] [--trusted-proxy ADDRESS]... [--web DIR]\n"
                 "                  [--metrics-listen HOST:PORT]\n"
                 "       kolo-board --verify FILE\n"
                 "       kolo-board games|hide|unhide|ban-name|unban-name|audit|backup ... (see kolo-board(8))\n");
    return 2;
}

// "HOST:PORT" (an IPv6 host in brackets).
bool hostAndPort(const std::string& text, std::string& host, int& port)
{
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    host = text.substr(0, colon);
    port = std::atoi(text.c_str() + colon + 1);
    return true;
}

bool parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return false;
        const char* v = argv[++i];
        if (a == "--data") o.data = v;
        else if (a == "--database") o.database = v;
        else if (a == "--verify") o.verify = v;
        else if (a == "--listen") o.listen = v;
        else if (a == "--metrics-listen") o.metricsListen = v;
        else if (a == "--verifiers") o.verifiers = std::strtoul(v, nullptr, 10);
        else if (a == "--queue") o.queue = std::strtoul(v, nullptr, 10);
        else if (a == "--threads") o.board.http.quickThreads = std::atoi(v);
        else if (a == "--connections") o.board.http.connections = std::strtoul(v, nullptr, 10);
        else if (a == "--connections-per-address") o.board.http.perAddress = std::strtoul(v, nullptr, 10);
        else if (a == "--submissions-per-minute") o.board.submissionsPerMinute = std::atof(v);
        else if (a == "--trusted-proxy") {
            const std::string proxy = normaliseAddress(v);
            if (proxy.empty()) {
                std::fprintf(stderr, "kolo-board: --trusted-proxy %s: not an IPv4 or IPv6 address\n", v);
                return false;
            }
            o.board.http.trustedProxies.push_back(proxy);
        } else if (a == "--behind-proxy") {
            // Any loopback peer was believed; now each proxy is named.
            std::fprintf(stderr, "kolo-board: --behind-proxy is gone: name each reverse proxy with "
                                 "--trusted-proxy ADDRESS (e.g. --trusted-proxy 127.0.0.1)\n");
            return false;
        } else if (a == "--web") o.board.webFolder = v;
        else if (a == "--body-seconds") o.board.http.bodySeconds = std::atoi(v);
        else if (a == "--max-updates") o.limits.maxUpdates = static_cast<std::uint32_t>(std::strtoul(v, nullptr, 10));
        else if (a == "--max-cpu-seconds") o.limits.maxCpuSeconds = std::atof(v);
        else return false;
    }
    if (!hostAndPort(o.listen, o.board.host, o.board.port) ||
        (!o.metricsListen.empty() && !hostAndPort(o.metricsListen, o.metricsHost, o.metricsPort))) {
        return false;
    }
    return o.board.http.quickThreads > 0 && o.board.http.bodySeconds > 0 && o.board.http.connections > 0 &&
           o.board.http.perAddress > 0 && o.board.submissionsPerMinute > 0 && o.limits.maxCpuSeconds > 0 &&
           (!o.verify.empty() || (o.data.empty() != o.database.empty()));
}

// Plays one file here, without the board: for operators and the tests.
int verifyFile(const Options& o)
{
    Replay replay;
    const ReplayError parsed = loadReplay(o.verify, replay);
    std::string detail;
    Refusal r = checkBeforePlay(parsed, replay, o.limits, detail);
    if (r == Refusal::NONE || r == Refusal::NO_RULES || r == Refusal::OTHER_RULES) {
        const ReplaySummary recorded = replay.recorded;
        Verifier verifier;
        const PlayResult played = verifier.play(std::move(replay), o.limits);
        std::printf("reached: updates=%u score=%lld digest=%016llx over=%u cpu=%.3f\n", played.reached.updates,
                    static_cast<long long>(played.reached.score),
                    static_cast<unsigned long long>(played.reached.digest), played.gameOverAt, played.cpuSeconds);
        if (r == Refusal::NONE) {
            r = judgePlay(recorded, played, detail);
        }
    }
    std::printf("%s%s%s\n", refusalCode(r), detail.empty() ? "" : ": ", detail.c_str());
    return r == Refusal::NONE ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    google::InitGoogleLogging(argv[0]);
    FLAGS_logtostderr = true;
    if (argc == 2 && std::strcmp(argv[1], "--verifier") == 0) {
        // A worker: its standard output is the answer pipe, so the log stays
        // on standard error, and only what goes wrong.
        FLAGS_minloglevel = google::GLOG_WARNING;
        return runVerifierWorker(0, 1);
    }
    if (argc >= 2 && isAdminCommand(argv[1])) {
        FLAGS_minloglevel = google::GLOG_WARNING;
        return runAdminCommand(argc, argv);
    }
    Options o;
    if (!parse(argc, argv, o)) {
        return usage();
    }
    if (!o.verify.empty()) {
        FLAGS_minloglevel = google::GLOG_WARNING;
        return verifyFile(o);
    }
    ::signal(SIGPIPE, SIG_IGN);
    // SIGTERM and SIGINT are taken by a thread of their own (below), so every
    // other thread has them blocked from the start.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // Each connection is a descriptor; the caps, not the default limit, bound them.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }

    std::string error;
    // The answering threads and the submissions' share one small pool.
    const std::size_t pgConnections = static_cast<std::size_t>(o.board.http.quickThreads) + 2;
    std::unique_ptr<ScoreStore> store = o.data.empty() ? openPostgresStore(o.database, pgConnections, error)
                                                       : openSqliteStore(o.data, error);
    if (!store) {
        LOG(ERROR) << "board: cannot open the scores: " << error;
        return 1;
    }
    const std::size_t cores = std::thread::hardware_concurrency() ? std::thread::hardware_concurrency() : 1;
    const std::size_t verifiers = o.verifiers ? o.verifiers : cores;
    const std::size_t queue = o.queue ? o.queue : 4 * verifiers;
    VerifierPool pool("/proc/self/exe", verifiers, queue, o.limits);
    // Enough threads for every submission a verifier plays or the queue
    // holds, and a few more that the pool answers busy at once.
    o.board.http.slowThreads = static_cast<int>(verifiers + queue + 2);
    if (!pool.start()) {
        LOG(ERROR) << "board: cannot start the verifiers";
        return 1;
    }
    BoardServer server(*store, pool, o.board);
    if (!server.openWebFiles()) {
        LOG(ERROR) << "board: no web build in " << o.board.webFolder;
        return 1;
    }
    BoardMetrics metrics;
    server.metrics = &metrics;
    // The metrics on an address of their own, never the public one; a few
    // connections of the operator's monitoring, one thread.
    MetricsRoutes monitoring(server);
    HttpLimits monitoringLimits;
    monitoringLimits.connections = 64;
    monitoringLimits.perAddress = 16;
    monitoringLimits.quickThreads = 1;
    monitoringLimits.slowThreads = 1;
    HttpServer monitor(monitoring, monitoringLimits);
    std::thread monitorThread;
    if (!o.metricsListen.empty()) {
        const int port = monitor.bind(o.metricsHost, o.metricsPort);
        if (port <= 0) {
            LOG(ERROR) << "board: cannot listen for the metrics on " << o.metricsListen;
            return 1;
        }
        std::printf("kolo-board: metrics on http://%s:%d/metrics\n", o.metricsHost.c_str(), port);
        std::fflush(stdout);
        monitorThread = std::thread([&monitor] { monitor.run(); });
    }
    // SIGTERM and SIGINT end the serving; what is stored is stored already.
    std::thread([&server, &monitor, stopSignals] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        LOG(INFO) << "board: signal " << signal << ", stopping";
        server.stop();
        monitor.stop();
    }).detach();
    const bool served = server.run();
    monitor.stop();
    if (monitorThread.joinable()) {
        monitorThread.join();
    }
    return served ? 0 : 1;
}
