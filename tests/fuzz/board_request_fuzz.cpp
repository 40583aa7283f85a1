// A submission to the board as the route hands it over (the address, the
// name, the body), through every check before a verifier would play it, and
// the name where the page and the JSON show it. The input: a byte giving the
// name's length, the name, then the file.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <glog/logging.h>

#include "board_page.h"
#include "board_server.h"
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
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Board board;
    if (size == 0) return 0;
    const std::size_t nameSize = std::min<std::size_t>(data[0], size - 1);
    const std::string name(reinterpret_cast<const char*>(data + 1), nameSize);
    const std::vector<std::uint8_t> file(data + 1 + nameSize, data + size);

    // As sent, and with the checksum made right (see resealed.h).
    for (const std::vector<std::uint8_t>& body : {file, resealed(file.data(), file.size())}) {
        const SubmitAnswer answer = board.server->submit("127.0.0.1", name, body);
        if (answer.status == 201 || answer.status < 400 || answer.json.empty()) std::abort();
    }

    std::string normal;
    std::string reason;
    if (normalisePlayerName(name, normal, reason)) {
        // Shown escaped: no markup and no quote of the name's survives.
        const std::string html = escapeHtml(normal);
        if (html.find_first_of("<>\"'") != std::string::npos) std::abort();
        const std::string json = escapeJson(normal);
        for (std::size_t i = 0; i < json.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(json[i]);
            if (c < 0x20 || c == '<' || (c == '"' && (i == 0 || json[i - 1] != '\\'))) std::abort();
        }
    }
    return 0;
}
