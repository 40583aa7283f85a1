#pragma once

// The end of a game on the null platform, as the end of the process has it:
// the current screen leaves, the enemies go, then every singleton, and the
// game process last.

#include "app.h"
#include "enemy.h"
#include "screen_host.h"

inline void shutDownGame()
{
    if (g_pGameProcess) {
        g_pGameProcess->changeState(nullptr);
    }
    g_enemyList.clear();
    App::teardown();
    delete g_pGameProcess;
    g_pGameProcess = nullptr;
}
