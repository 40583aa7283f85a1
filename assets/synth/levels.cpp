/*
 * Reduces a sound to a few level figures and turns those into a list of complaints. measure walks
 * the samples once for the sums and the peak, then looks at the steps around the seam; problems
 * compares the figures with the limits, and the Kind from kindOf decides which checks apply. No
 * state is kept between calls.
 */
#include "levels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace levels {
namespace {

// Zero has no logarithm, so silence maps to the same -200 floor that Stats starts from. A ratio of
// 0.5 gives about -6 dB.
double toDb(double ratio)
{
    return ratio > 0 ? 20 * std::log10(ratio) : -200;
}

void add(std::string& out, const std::string& what)
{
    if (!out.empty()) out += "; ";
    out += what;
}

}  // namespace

Stats measure(const std::vector<std::uint8_t>& s)
{
    Stats st;
    // An empty sound keeps the defaults, which also keeps the divisions by n from dividing by
    // zero.
    if (s.empty()) return st;
    const double n = static_cast<double>(s.size());
    double sum = 0, sumSq = 0;
    int peak = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const int v = int(s[i]) - 128;
        sum += v;
        sumSq += double(v) * v;
        peak = std::max(peak, std::abs(v));
        if (s[i] == 0 || s[i] == 255) ++st.clipped;
    }
    st.seconds = n / 22050.0;
    st.peakDb = toDb(peak / 128.0);
    st.rmsDb = toDb(std::sqrt(sumSq / n) / 128.0);
    st.dcOffset = sum / n;
    st.seamJump = std::abs(int(s.back()) - int(s.front()));
    // A single sample has no neighbour, so near is 0. In short sounds the walks from both ends
    // overlap, but i stays below size - 1, which keeps j from wrapping below 0.
    const std::size_t near = std::min<std::size_t>(32, s.size() - 1);
    for (std::size_t i = 0; i < near; ++i) {
        st.nearSeamStep = std::max(st.nearSeamStep, std::abs(int(s[i + 1]) - int(s[i])));
        const std::size_t j = s.size() - 2 - i;
        st.nearSeamStep = std::max(st.nearSeamStep, std::abs(int(s[j + 1]) - int(s[j])));
    }
    return st;
}

Kind kindOf(const std::string& base)
{
    static const char* const loops[] = {"ne4",         "sakura", "tt",       "result",
                                        "result_high", "bgm",    "bgm_fast", "ne2"};
    if (base == "tumblox") return Kind::Jingle;
    for (const char* m : loops)
        if (base == m) return Kind::Loop;
    // Names not listed count as effects and so skip the RMS and seam checks; a new loop has to be
    // added to the list to get them.
    return Kind::Effect;
}

const char* kindName(Kind k)
{
    switch (k) {
        case Kind::Effect:
            return "effect";
        case Kind::Jingle:
            return "jingle";
        case Kind::Loop:
            return "loop";
    }
    return "?";
}

std::string problems(const Stats& s, Kind kind, const Limits& lim)
{
    const bool music = kind != Kind::Effect;
    std::string out;
    char buf[96];
    if (s.clipped > 0) add(out, std::to_string(s.clipped) + " clipped samples");
    if (std::fabs(s.dcOffset) > lim.maxDc) {
        std::snprintf(buf, sizeof buf, "DC offset %+.2f", s.dcOffset);
        add(out, buf);
    }
    if (s.peakDb < lim.peakMinDb || s.peakDb > lim.peakMaxDb) {
        std::snprintf(buf, sizeof buf, "peak %.1f dBFS outside [%.0f, %.0f]", s.peakDb, lim.peakMinDb,
                      lim.peakMaxDb);
        add(out, buf);
    }
    if (music && (s.rmsDb < lim.rmsMinDb || s.rmsDb > lim.rmsMaxDb)) {
        std::snprintf(buf, sizeof buf, "RMS %.1f dBFS outside [%.0f, %.0f]", s.rmsDb, lim.rmsMinDb,
                      lim.rmsMaxDb);
        add(out, buf);
    }
    // A loop clicks where its seam steps well past the steps around it.
    if (kind == Kind::Loop && s.seamJump > std::max(8, 2 * s.nearSeamStep)) {
        std::snprintf(buf, sizeof buf, "loop seam jumps %d (steps near it %d)", s.seamJump, s.nearSeamStep);
        add(out, buf);
    }
    return out;
}

}  // namespace levels
