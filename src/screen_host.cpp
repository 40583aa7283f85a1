#include "screen_host.h"

GameProcess* g_pGameProcess = nullptr;

void GameProcess::update(float dt)
{
    if (!m_state) {
        return;
    }
    m_state->update(dt);
    if (IState* next = m_state->nextState()) {
        changeState(next);
    }
}

void GameProcess::draw()
{
    if (m_state) {
        m_state->draw();
    }
}

void GameProcess::changeState(IState* newState)
{
    IState* old = m_state;
    if (old) {
        old->onExit();
    }
    m_state = newState;
    // Nothing refers to the old screen after onExit; release it and what it owns.
    delete old;
    if (newState) {
        newState->onInit();
    }
}
