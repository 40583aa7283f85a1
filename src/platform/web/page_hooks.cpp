// What the page's own controls outside the canvas (send.js) learn of the game:
// each finished game's replay once its row is stored, whether a game (or the
// tutorial) is being played, so that they keep out of the way meanwhile, and
// each game's beginning, for which the page asks a board for an attempt; the
// attempt's nonce comes back into the game's replay (kolo_web_witness).
//   Implements: tellPageGameKept, tellPagePlaying (web.h), kolo_web_witness.
//   Cannot: reach the page but through its Module hooks.
//   Depends on: emscripten (EM_JS).
#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "app_replay.h"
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

EM_JS(void, jsGameBegan, (int game), {
    if (Module.koloGameBegan) {
        Module.koloGameBegan(game);
    }
});

bool g_playing = false;

const IState* g_game = nullptr;  // the game screen last seen
int g_games = 0;                 // games begun in this page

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
    const IState* game = state && state->kind() == ScreenKind::GAME ? state : nullptr;
    if (game && game != g_game && recordingUserGame()) {
        jsGameBegan(++g_games);
    }
    g_game = game;
}

extern "C" {

// The board's nonce for game `game` (as jsGameBegan numbered it), into its
// replay while it is being recorded; an answer that comes after its game is over
// is dropped.
EMSCRIPTEN_KEEPALIVE void kolo_web_witness(int game, const char* nonce)
{
    if (game == g_games && g_game) {
        witnessRecording(nonce, std::strlen(nonce));
    }
}

}  // extern "C"
