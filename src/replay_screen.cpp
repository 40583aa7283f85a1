// A replay shown on the game screen. Apart from the replay hooks, which the
// screens call, so that the hooks need not know the screens.
#include "replay_screen.h"

#include <utility>

#include "app_replay.h"
#include "game_state.h"
#include "screen_host.h"

void startReplay(Replay&& replay, void (*ended)())
{
    beginReplay(std::move(replay), ended);
    g_pGameProcess->changeState(new GameState());
}
