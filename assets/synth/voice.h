// Renders one note of a patch as floating-point samples (about ±1 per unit
// of volume).
#pragma once

#include <cstdint>
#include <vector>

#include "patch.h"

namespace synth {

// Fixed-seed white-noise source, so every run gives the same samples.
class Noise {
public:
    explicit Noise(std::uint32_t seed) : state_(seed ? seed : 0x2545f491u) {}
    double next()
    {  // uniform in [-1, 1)
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_ / 2147483648.0 - 1.0;
    }

private:
    std::uint32_t state_;
};

// Seconds the note sounds: the held gate plus the release.
double noteSeconds(const Patch& p, double gate);

// Held time of a note whose written length is `length` seconds.
double gateSeconds(const Patch& p, double length);

// out receives round(noteSeconds * rate) samples.
void renderNote(const Patch& p, double freq, double gate, double velocity, int rate, Noise& noise,
                std::vector<float>& out);

}  // namespace synth
