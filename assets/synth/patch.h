// An instrument: how one note sounds. Times are seconds, pitches semitones,
// frequencies Hz. Defaults make a plain square-wave beep.
#pragma once

#include <string>
#include <vector>

namespace synth {

enum class Wave { Square, Saw, Triangle, Sine, Noise, PitchedNoise };

// A filter cutoff that glides exponentially from `from` to `to` over `time`
// (static when time is 0). Off while from is 0.
struct Sweep {
    double from = 0, to = 0, time = 0;
    bool on() const { return from > 0; }
};

struct Patch {
    std::string name;
    Wave wave = Wave::Square;
    double duty = 0.5;
    double vol = 1;
    // Envelope: linear attack, then decay to sustain and release to silence
    // along (1 - x)^curve, so every note ends at exactly zero.
    double attack = 0.002, decay = 0, sustain = 1, release = 0.02, curve = 3;
    double gate = 0.9;                                    // share of the written note length that is held
    double fixedGate = 0;                                 // when > 0, held this long whatever the note length
    double freq = 440;                                    // pitch when the patch is played by its own name
    double transpose = 0;                                 // added to every note played with the patch
    double bendSemi = 0, bendTime = 0;                    // starts off-pitch, settles
    double slideSemi = 0, slideTime = 0, slideDelay = 0;  // glides away and stays
    double vibRate = 0, vibDepth = 0, vibDelay = 0;
    std::vector<double> arp;  // semitone steps cycled at arpRate
    double arpRate = 25;
    double fmRatio = 0, fmIndex = 0, fmTime = 0;  // sine phase modulation
    double detuneCents = 0;                       // second oscillator, for width
    double pwmRate = 0, pwmDepth = 0;
    double tremRate = 0, tremDepth = 0;
    Sweep lowpass, highpass, bandpass;
    double resonance = 0.7;  // filter Q
};

}  // namespace synth
