// Any bytes as a replay file: parsed, and whatever passes walked to its end.
#include <cmath>
#include <cstdlib>

#include "replay.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Replay replay;
    if (parseReplay(data, size, replay) != ReplayError::NONE) {
        return 0;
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
    return 0;
}
