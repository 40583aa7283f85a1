// The text score: instruments, tracks of notes and timed events, parsed
// into a flat list of notes ready to render. The language is described in
// README.md beside this file.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "patch.h"

namespace synth {

struct ScoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Note {
    double start = 0;   // seconds
    double length = 0;  // written length in seconds (the patch decides the gate)
    double gate = -1;   // held seconds when given outright (timed events)
    double freq = 440;
    double velocity = 1;
    int patch = 0;
    int track = 0;
};

struct Track {
    std::string name;
    double vol = 1;
    double echoTime = 0, echoFeedback = 0, echoMix = 0;
};

struct Score {
    double tempo = 120;  // quarter notes per minute
    int meter = 4;       // quarter notes per bar
    int loopBars = 0;    // 0: a one-shot sound that ends when its notes end
    double peakDb = -2;  // the mix is scaled to this peak
    double rmsDb = 0;    // when below 0: scaled to this RMS instead, peaks rounded off under peakDb
    std::uint32_t seed = 1;
    std::vector<Patch> patches;
    std::vector<Track> tracks;  // track 0 holds the timed events
    std::vector<Note> notes;

    double beatSeconds() const { return 60.0 / tempo; }
    double loopSeconds() const { return loopBars * meter * beatSeconds(); }
};

// Parses a source text; `name` is used in messages and as the base for
// include paths. Throws ScoreError("name:line: message").
Score parseScore(const std::string& text, const std::string& name);
Score parseScoreFile(const std::string& path);

// Frequency of a note name such as "a4", "c#5" or "bb3"; false if the text
// is not a note.
bool noteFrequency(const std::string& text, double& freq);

}  // namespace synth
