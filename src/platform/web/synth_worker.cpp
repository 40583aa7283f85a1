// The page's sound renderer: the build's own synthesizer (assets/synth) with
// the sound scores built in, run in a worker (synth_worker.js). The game's
// recordings are rendered from the same scores at build time, so what this
// gives is checked against them sample for sample (tests/web).
//   Implements: the synthesizer's calls for the page's worker.
//   Cannot: play: the page plays what it renders.
//   Depends on: assets/synth, emscripten.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mixer.h"
#include "score.h"
#include "wav.h"

namespace {

std::vector<std::uint8_t> g_samples;

}  // namespace

extern "C" {

// Renders /sounds/<name>.txt; returns the number of 8-bit samples (at
// kolo_synth_samples()). A score that cannot be read stops the worker, and
// the page goes without that sound.
EMSCRIPTEN_KEEPALIVE int kolo_synth_render(const char* name)
{
    g_samples.clear();
    g_samples.shrink_to_fit();
    const synth::Score score = synth::parseScoreFile(std::string("/sounds/") + name + ".txt");
    g_samples = synth::render(score, wav::kSampleRate);
    return static_cast<int>(g_samples.size());
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* kolo_synth_samples()
{
    return g_samples.data();
}

}  // extern "C"

int main()
{
    return 0;
}
