// synth <source.txt> <out.wav>: renders one sound source to an 8-bit WAV.
#include <cstdio>
#include <exception>

#include "mixer.h"
#include "score.h"
#include "wav.h"

// Parses the score named by the first argument, renders it at the WAV sample rate and writes the
// second, exiting with 2 on wrong usage and 1 when parsing, rendering or writing fails.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: synth <source.txt> <out.wav>\n");
        return 2;
    }
    try {
        const synth::Score score = synth::parseScoreFile(argv[1]);
        const auto samples = synth::render(score, wav::kSampleRate);
        if (!wav::write(argv[2], samples)) {
            std::perror(argv[2]);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "synth: %s\n", e.what());
        return 1;
    }
    return 0;
}
