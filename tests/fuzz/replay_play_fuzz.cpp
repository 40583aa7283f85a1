// Any bytes as a replay file, played by the board's verifier for its first
// updates when the parser lets them through (then the same bytes with their
// checksum made right): nothing a well-formed file holds may reach one of the
// core's fatal checks, each of which would end a board's worker.
#include <cstdint>
#include <vector>

#include <glog/logging.h>

#include "replay.h"
#include "resealed.h"
#include "verifier.h"

namespace {

// Enough for the first waves and the first tackles, short enough to fuzz.
constexpr std::uint32_t PLAYED_UPDATES = 600;

// One core for the whole run, released at its end.
Verifier& verifier()
{
    static Verifier v;
    return v;
}

void play(const std::uint8_t* data, std::size_t size)
{
    Replay replay;
    if (parseReplay(data, size, replay) != ReplayError::NONE) {
        return;
    }
    if (replay.recorded.updates > PLAYED_UPDATES) {
        replay.recorded.updates = PLAYED_UPDATES;
    }
    verifier().play(std::move(replay), VerifyLimits{});
}

}  // namespace

// Before the first input, so that what the core keeps is not taken for a leak.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A play that does not reach its recorded end says so; only what ends a
    // process matters here.
    FLAGS_minloglevel = google::GLOG_FATAL;
    return verifier().ready() ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    play(data, size);
    const std::vector<std::uint8_t> sealed = resealed(data, size);
    play(sealed.data(), sealed.size());
    return 0;
}
