// Any bytes as a replay file: parsed, and whatever passes walked to its end;
// then the same bytes with their checksum made right, so that the mutations
// reach the checks behind it.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "replay.h"
#include "resealed.h"

namespace {

void parseAndWalk(const std::uint8_t* data, std::size_t size)
{
    Replay replay;
    if (parseReplay(data, size, replay) != ReplayError::NONE) {
        return;
    }
    ReplayReader reader(replay.input);
    ReplayInput in;
    std::uint32_t n = 0;
    while (reader.next(in)) {
        if (!std::isfinite(in.x) || !std::isfinite(in.y)) std::abort();
        n += 1;
    }
    // A parsed file's records are whole and as many as it says.
    if (n != replay.recorded.updates) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    parseAndWalk(data, size);
    const std::vector<std::uint8_t> sealed = resealed(data, size);
    parseAndWalk(sealed.data(), sealed.size());
    return 0;
}
