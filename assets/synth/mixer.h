// Mixes a parsed score into the final 8-bit samples.
#pragma once

#include <cstdint>
#include <vector>

#include "score.h"

namespace synth {

// The mix before scaling: loops are exactly the loop length with every
// tail wrapped onto the start; one-shots run until the last note ends
// (and its echoes have died away).
std::vector<float> mix(const Score& score, int rate);

// Scales the mix to the score's peak (or to its RMS, rounding off the rare
// peaks that would pass the peak level) and rounds to unsigned 8-bit, with
// exact silence at 128. One-shots lose trailing silence; the count is kept
// even so the data chunk needs no pad byte.
std::vector<std::uint8_t> quantize(const std::vector<float>& mix, const Score& score);

inline std::vector<std::uint8_t> render(const Score& score, int rate)
{
    return quantize(mix(score, rate), score);
}

}  // namespace synth
