/*
 * Builds the final samples in two stages. mix renders the notes one by one into a buffer per
 * track, runs each track's echo and sums the tracks by volume; quantize then finds one gain for
 * the whole mix and rounds to bytes. A positive loopBars fixes the length in both stages: tails
 * and echoes wrap round and nothing is trimmed.
 */
#include "mixer.h"

#include <algorithm>
#include <cmath>

#include "voice.h"

namespace synth {
namespace {

// Feedback echo. A looping track runs it round the loop until the repeats
// have settled, so the echoes of the last bar sound over the first.
void echo(std::vector<float>& buf, const Track& t, int rate, bool loop)
{
    if (t.echoTime <= 0 || t.echoMix <= 0 || buf.empty()) return;
    const auto delay = static_cast<std::size_t>(std::lround(t.echoTime * rate));
    if (delay == 0) return;
    // Repeats until they fall below -60 dB.
    const double fb = t.echoFeedback;
    // Feedback 0.5 gives 9.97, rounded up to 10, plus 1 makes 11 repeats. Zero feedback has a
    // single repeat and must not reach the logarithm.
    const double repeats = fb > 0 ? std::ceil(std::log(0.001) / std::log(fb)) + 1 : 1;
    const double ringSamples = repeats * delay;
    std::vector<float> line(delay, 0.0f);
    std::size_t at = 0;
    const std::vector<float> dry = buf;
    if (!loop) buf.resize(buf.size() + static_cast<std::size_t>(ringSamples), 0.0f);
    const std::size_t n = loop ? dry.size() : buf.size();
    // The delay line and its position carry over between passes, and the last pass alone writes to
    // buf. A ring of 48510 samples on a loop of 44100 takes 1 + 2 = 3 passes.
    const int passes = loop ? 1 + static_cast<int>(std::ceil(ringSamples / double(n))) : 1;
    for (int pass = 0; pass < passes; ++pass) {
        for (std::size_t i = 0; i < n; ++i) {
            const float x = i < dry.size() ? dry[i] : 0.0f;
            const float wet = line[at];
            line[at] = static_cast<float>(x + fb * wet);
            at = (at + 1) % delay;
            if (pass == passes - 1) buf[i] = static_cast<float>(x + t.echoMix * wet);
        }
    }
}

}  // namespace

std::vector<float> mix(const Score& score, int rate)
{
    const bool loop = score.loopBars > 0;
    std::size_t loopLen = 0;
    if (loop) {
        loopLen = static_cast<std::size_t>(std::lround(score.loopSeconds() * rate));
        // Loops are not padded later, so their count is made even here: 44101 becomes 44102.
        loopLen += loopLen % 2;
    }
    std::vector<std::vector<float>> tracks(score.tracks.size());
    for (auto& t : tracks)
        t.assign(loopLen, 0.0f);
    Noise noise(score.seed);
    std::vector<float> note;
    for (const Note& n : score.notes) {
        const Patch& p = score.patches[n.patch];
        renderNote(p, n.freq, n.gate >= 0 ? n.gate : gateSeconds(p, n.length), n.velocity, rate, noise, note);
        std::vector<float>& buf = tracks[n.track];
        const auto start = static_cast<std::size_t>(std::lround(n.start * rate));
        if (loop) {
            // In a loop of 100 samples, a note of 30 starting at 90 fills 90 to 99 and then 0 to
            // 19.
            for (std::size_t i = 0; i < note.size(); ++i)
                buf[(start + i) % loopLen] += note[i];
        } else {
            if (buf.size() < start + note.size()) buf.resize(start + note.size(), 0.0f);
            for (std::size_t i = 0; i < note.size(); ++i)
                buf[start + i] += note[i];
        }
    }
    std::size_t length = loopLen;
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        // The echo can lengthen a one-shot track, so the output length is taken after it.
        echo(tracks[t], score.tracks[t], rate, loop);
        length = std::max(length, tracks[t].size());
    }
    std::vector<float> out(length, 0.0f);
    for (std::size_t t = 0; t < tracks.size(); ++t)
        for (std::size_t i = 0; i < tracks[t].size(); ++i)
            out[i] += score.tracks[t].vol * tracks[t][i];
    return out;
}

std::vector<std::uint8_t> quantize(const std::vector<float>& mix, const Score& score)
{
    const double ceiling = std::pow(10.0, score.peakDb / 20);
    double peak = 0, sumSq = 0;
    for (float v : mix)
        peak = std::max(peak, double(std::fabs(v))), sumSq += double(v) * v;
    const double rms = mix.empty() ? 0 : std::sqrt(sumSq / mix.size());
    const bool byRms = score.rmsDb < 0 && rms > 0;
    // A silent mix gets gain 0 instead of a division by zero.
    double gain = peak > 0 ? ceiling / peak : 0;
    if (byRms) gain = std::pow(10.0, score.rmsDb / 20) / rms;
    // Soft knee from half the ceiling: below it samples pass unchanged, above
    // it they bend smoothly towards the ceiling. Being memoryless it cannot
    // disturb a loop's seam.
    const double knee = ceiling / 2;
    auto limit = [&](double x) {
        const double a = std::fabs(x);
        if (!byRms || a <= knee) return x;
        // With ceiling 0.8 the knee is 0.4, and an input of 0.8 comes out near 0.70. tanh does not
        // pass 1, so the result stays within the ceiling.
        const double y = knee + (ceiling - knee) * std::tanh((a - knee) / (ceiling - knee));
        return x < 0 ? -y : y;
    };
    std::vector<std::uint8_t> out(mix.size());
    for (std::size_t i = 0; i < mix.size(); ++i) {
        const long v = 128 + std::lround(limit(mix[i] * gain) * 128);
        // Stopping at 1 and 254 keeps out the values that levels::measure counts as clipped.
        out[i] = static_cast<std::uint8_t>(std::clamp(v, 1L, 254L));
    }
    if (score.loopBars == 0) {
        // Keep one silent sample so the sound stops at the midpoint.
        while (!out.empty() && out.back() == 128)
            out.pop_back();
        // Four samples left after trimming become five here and six below; a silent one-shot ends
        // up as two samples of 128.
        out.push_back(128);
        if (out.size() % 2) out.push_back(128);
    }
    return out;
}

}  // namespace synth
