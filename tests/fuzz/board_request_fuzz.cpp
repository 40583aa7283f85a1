// Bytes sent to the board as over one connection: read as the server's loop
// reads them (the head's limit, the framing, each route's body limit, any
// number of requests in a row), each answered by the routes, a submission
// through every check before a verifier would play it; the name where the
// page and the JSON show it. The body of the first request is tried as sent
// and with its checksum made right (see resealed.h).
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <glog/logging.h>

#include "board_page.h"
#include "board_server.h"
#include "http_request.h"
#include "http_server.h"
#include "player_name.h"
#include "resealed.h"
#include "score_store.h"
#include "verifier_pool.h"

namespace {

struct Board {
    Board()
    {
        FLAGS_minloglevel = google::GLOG_ERROR;
        char name[] = "/tmp/kolo-board-fuzz-XXXXXX";
        if (!mkdtemp(name)) std::abort();
        folder = name;
        std::string error;
        store = openSqliteStore(folder, error);
        if (!store) std::abort();
        // No workers and no waiting: whatever passes the checks is answered busy.
        pool = std::make_unique<VerifierPool>("/nonexistent", 0, 0, VerifyLimits{});
        BoardOptions options;
        options.submissionsPerMinute = 1e9;
        server = std::make_unique<BoardServer>(*store, *pool, options);
        limits = options.http;
    }
    ~Board()
    {
        server.reset();
        pool.reset();
        store.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::string folder;
    std::unique_ptr<ScoreStore> store;
    std::unique_ptr<VerifierPool> pool;
    std::unique_ptr<BoardServer> server;
    HttpLimits limits;
};

void checkAnswers(const std::vector<HttpAnswer>& answers)
{
    for (const HttpAnswer& a : answers) {
        // Nothing is ever played here, so nothing is ever accepted.
        if (a.status == 201 || a.status < 200 || a.status > 599) std::abort();
        if (a.status >= 400 && a.body.empty()) std::abort();
    }
}

void checkName(const std::string& name)
{
    std::string normal;
    std::string reason;
    if (!normalisePlayerName(name, normal, reason)) return;
    // Shown escaped: no markup and no quote of the name's survives.
    const std::string html = escapeHtml(normal);
    if (html.find_first_of("<>\"'") != std::string::npos) std::abort();
    const std::string json = escapeJson(normal);
    for (std::size_t i = 0; i < json.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(json[i]);
        if (c < 0x20 || c == '<' || (c == '"' && (i == 0 || json[i - 1] != '\\'))) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Board board;
    checkAnswers(answerBytes(*board.server, board.limits, "192.0.2.1", data, size));

    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::size_t bodyAt = text.find("\r\n\r\n");
    if (bodyAt != std::string::npos && size - bodyAt - 4 >= 4) {
        std::vector<std::uint8_t> again(data, data + bodyAt + 4);
        const std::vector<std::uint8_t> body = resealed(data + bodyAt + 4, size - bodyAt - 4);
        again.insert(again.end(), body.begin(), body.end());
        checkAnswers(answerBytes(*board.server, board.limits, "192.0.2.1", again.data(), again.size()));
    }

    // The first request line's name, as the routes would take it.
    const std::size_t space = text.find(' ');
    const std::size_t end = text.find(' ', space + 1);
    if (space != std::string::npos && end != std::string::npos) {
        std::string path;
        HttpFields query;
        splitTarget(text.substr(space + 1, end - space - 1), path, query);
        for (const auto& [key, value] : query) {
            if (key == "name") checkName(value);
        }
    }
    return 0;
}
