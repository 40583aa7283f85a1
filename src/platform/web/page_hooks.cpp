// What the page's own controls outside the canvas (send.js) learn of the game:
// each finished game's replay once its row is stored, and whether a game (or
// the tutorial) is being played, so that they keep out of the way meanwhile.
//   Implements: tellPageGameKept, tellPagePlaying (web.h).
//   Cannot: reach the page but through its Module hooks.
//   Depends on: emscripten (EM_JS).
#include <emscripten/emscripten.h>

#include <cstdint>
#include <vector>

#include "screen_host.h"
#include "web.h"

namespace {

EM_JS(void, jsGameKept, (double id, double score, const std::uint8_t* data, int size), {
    if (Module.koloGameKept) {
        Module.koloGameKept(id, score, HEAPU8.slice(data, data + size));
    }
});

EM_JS(void, jsPlaying, (int playing), {
    Module.koloIsPlaying = !!playing;
    if (Module.koloPlaying) {
        Module.koloPlaying(!!playing);
    }
});

bool g_playing = false;

}  // namespace

void tellPageGameKept(std::int64_t id, std::int64_t score, const std::vector<std::uint8_t>& bytes)
{
    jsGameKept(static_cast<double>(id), static_cast<double>(score), bytes.data(), static_cast<int>(bytes.size()));
}

void tellPagePlaying()
{
    const IState* state = g_pGameProcess ? g_pGameProcess->m_state : nullptr;
    const bool playing = state && (state->kind() == ScreenKind::GAME || state->kind() == ScreenKind::TUTORIAL);
    if (playing != g_playing) {
        g_playing = playing;
        jsPlaying(playing ? 1 : 0);
    }
}
