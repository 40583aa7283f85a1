// Level measurements of 8-bit unsigned sounds and the limits every game
// sound must meet (full scale = 128 steps either side of the 128 midpoint;
// a full-scale square wave reads 0 dBFS RMS).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace levels {

struct Stats {
    double seconds = 0;
    double peakDb = -200;  // largest |sample - 128| in dBFS
    double rmsDb = -200;   // RMS of sample - 128 in dBFS
    double dcOffset = 0;   // mean sample - 128
    long clipped = 0;      // samples at 0 or 255
    int seamJump = 0;      // |last - first|: the step a looping voice takes
    int nearSeamStep = 0;  // largest step among the 32 on either side of the seam
};

struct Limits {
    double peakMinDb = -6, peakMaxDb = -1;
    double rmsMinDb = -20, rmsMaxDb = -14;  // music only
    double maxDc = 1;
};

Stats measure(const std::vector<std::uint8_t>& samples);

// Music carries the RMS limit; looped music must also join without a click.
enum class Kind { Effect, Jingle, Loop };
Kind kindOf(const std::string& baseName);
const char* kindName(Kind k);

// Empty when the sound passes; otherwise the reasons, separated by "; ".
std::string problems(const Stats& s, Kind kind, const Limits& limits = Limits());

}  // namespace levels
