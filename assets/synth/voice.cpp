/*
 * Turns one note into samples with a loop that works out pitch, wave, filters and envelope anew
 * for each sample. Pitch offsets are summed in semitones and become a frequency, which moves
 * phases counted in cycles from 0 to 1. The wave or noise value passes the enabled filters in
 * series and is scaled by volume, envelope and tremolo. Phases and filter state start fresh for
 * each note, but the noise source belongs to the caller and moves on, so rendering notes in
 * another order changes their noise.
 */
#include "voice.h"

#include <algorithm>
#include <cmath>

namespace synth {
namespace {

constexpr double kTwoPi = 6.283185307179586;

// Polynomial band-limited step: removes most of the aliasing of the hard
// edges in square and saw waves at little cost.
double blep(double t, double dt)
{
    // With the edge at t = 0, this part rises from -1 to 0 over the sample after it, and the part
    // below from 0 to 1 over the sample before. A jump from -1 to 1 thus passes through 0.
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1;
    }
    if (t > 1 - dt) {
        t = (t - 1) / dt;
        return t * t + t + t + 1;
    }
    return 0;
}

// Negative phases work too: -0.25 gives 0.75.
double wrap(double x)
{
    return x - std::floor(x);
}

// Topology-preserving state-variable filter: stays stable while its cutoff
// moves every sample.
struct Svf {
    double ic1 = 0, ic2 = 0;
    enum Mode { Low, High, Band } mode;
    explicit Svf(Mode m) : mode(m) {}
    double run(double x, double cutoff, double q, int rate)
    {
        // tan grows without bound as the cutoff nears half the sample rate.
        cutoff = std::min(cutoff, 0.45 * rate);
        const double g = std::tan(3.141592653589793 * cutoff / rate);
        const double k = 1 / q;
        const double a1 = 1 / (1 + g * (g + k)), a2 = g * a1, a3 = g * a2;
        const double v3 = x - ic2;
        const double v1 = a1 * ic1 + a2 * v3;
        const double v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2 * v1 - ic1;
        ic2 = 2 * v2 - ic2;
        switch (mode) {
            case Low:
                return v2;
            case High:
                return x - k * v1 - v2;
            case Band:
                return v1;
        }
        return v2;
    }
};

double cutoffAt(const Sweep& s, double t)
{
    // Without a sweep time the cutoff stays at from. Otherwise it moves by equal ratios: a sweep
    // from 1000 to 250 Hz is at 500 halfway, then rests at its end value.
    if (s.time <= 0 || s.from == s.to) return s.from;
    return s.from * std::pow(s.to / s.from, std::min(1.0, t / s.time));
}

// The release starts from the level reached when the gate ends: with a 0.1 s attack and a 0.05 s
// gate it falls from 0.5, not 1. A zero attack or decay fails its comparison, so nothing divides
// by zero.
double envelopeAt(const Patch& p, double t, double gate)
{
    auto held = [&](double u) {
        if (u < p.attack) return u / p.attack;
        u -= p.attack;
        if (u < p.decay) return p.sustain + (1 - p.sustain) * std::pow(1 - u / p.decay, p.curve);
        return p.sustain;
    };
    if (t < gate) return held(t);
    if (p.release <= 0) return 0.0;
    const double x = (t - gate) / p.release;
    return x >= 1 ? 0.0 : held(gate) * std::pow(1 - x, p.curve);
}

// One oscillator cycle position -> sample, for the pitched waves.
double oscillator(Wave w, double ph, double dt, double duty)
{
    switch (w) {
        case Wave::Sine:
            return std::sin(kTwoPi * ph);
        case Wave::Triangle:
            return 1 - 4 * std::fabs(wrap(ph + 0.25) - 0.5);  // starts at 0, like sine
        case Wave::Saw:
            // The saw drops at the wrap, so the correction is subtracted.
            return 2 * ph - 1 - blep(ph, dt);
        case Wave::Square: {
            double v = ph < duty ? 1.0 : -1.0;
            v += blep(ph, dt);
            // Shifts the phase so that the falling edge at duty sits at the zero blep expects.
            v -= blep(wrap(ph + 1 - duty), dt);
            return v - (2 * duty - 1);  // narrow pulses would otherwise carry DC
        }
        default:
            return 0;
    }
}

}  // namespace

// A positive fixedGate overrides the written length.
double gateSeconds(const Patch& p, double length)
{
    return p.fixedGate > 0 ? p.fixedGate : length * p.gate;
}

double noteSeconds(const Patch& p, double gate)
{
    return gate + p.release;
}

void renderNote(const Patch& p, double freq, double gate, double velocity, int rate, Noise& noise,
                std::vector<float>& out)
{
    const auto n = static_cast<std::size_t>(std::lround(noteSeconds(p, gate) * rate));
    out.assign(n, 0.0f);
    const double detune = std::pow(2.0, p.detuneCents / 1200);
    double ph = 0, ph2 = 0.37, fmPh = 0, held = 0;
    Svf lp(Svf::Low), hp(Svf::High), bp(Svf::Band);
    const double amp = p.vol * velocity;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = double(i) / rate;
        double semi = 0;
        // Starts at bendSemi and eases to the note: 12 semitones are 3 halfway.
        if (p.bendTime > 0 && t < p.bendTime) semi += p.bendSemi * std::pow(1 - t / p.bendTime, 2);
        if (p.slideTime > 0) semi += p.slideSemi * std::clamp((t - p.slideDelay) / p.slideTime, 0.0, 1.0);
        if (p.vibRate > 0) {
            const double fade = p.vibDelay > 0 ? std::min(1.0, t / p.vibDelay) : 1.0;
            semi += p.vibDepth * fade * std::sin(kTwoPi * p.vibRate * t);
        }
        if (!p.arp.empty()) semi += p.arp[static_cast<std::size_t>(t * p.arpRate) % p.arp.size()];
        const double f = freq * std::pow(2.0, semi / 12);
        // Kept below one half so that blep's two edge zones cannot overlap.
        const double dt = std::min(f / rate, 0.45);

        double pm = 0;
        if (p.fmRatio > 0) {
            double index = p.fmIndex;
            if (p.fmTime > 0) index *= std::pow(std::max(0.0, 1 - t / p.fmTime), 2);
            // The index is in radians; dividing by two pi turns it into cycles, the unit of ph.
            pm = index * std::sin(kTwoPi * fmPh) / kTwoPi;
            fmPh = wrap(fmPh + f * p.fmRatio / rate);
        }
        double duty = p.duty;
        if (p.pwmRate > 0)
            duty = std::clamp(duty + p.pwmDepth * std::sin(kTwoPi * p.pwmRate * t), 0.05, 0.95);

        double v;
        if (p.wave == Wave::Noise) {
            v = noise.next();
        } else if (p.wave == Wave::PitchedNoise) {
            // Held random steps at the note's rate: the crunchy 8-bit noise.
            if (i == 0 || ph + f / rate >= 1) held = noise.next();
            v = held;
        } else {
            v = oscillator(p.wave, wrap(ph + pm), dt, duty);
            if (p.detuneCents != 0)
                v = 0.5 * (v + oscillator(p.wave, wrap(ph2 + pm), std::min(dt * detune, 0.45), duty));
        }
        ph = wrap(ph + f / rate);
        ph2 = wrap(ph2 + f * detune / rate);

        if (p.highpass.on()) v = hp.run(v, cutoffAt(p.highpass, t), p.resonance, rate);
        if (p.lowpass.on()) v = lp.run(v, cutoffAt(p.lowpass, t), p.resonance, rate);
        if (p.bandpass.on()) v = bp.run(v, cutoffAt(p.bandpass, t), p.resonance, rate);

        double a = amp * envelopeAt(p, t, gate);
        if (p.tremRate > 0) a *= 1 - p.tremDepth * (0.5 - 0.5 * std::cos(kTwoPi * p.tremRate * t));
        out[i] = static_cast<float>(v * a);
    }
}

}  // namespace synth
