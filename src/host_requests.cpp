// The host's requests, kept for the game thread.
#include "host_requests.h"

#include "player.h"

std::atomic<bool> g_paused{false};
std::atomic<std::int32_t> g_fpsSetting{0};

namespace {

// Lives added by the host and not yet given to the player; CLOSED while there
// is no player to give them to.
constexpr std::int32_t CLOSED = -1;
std::atomic<std::int32_t> g_addedLives{CLOSED};

}  // namespace

void openAddedLives()
{
    g_addedLives = 0;
}

void closeAddedLives()
{
    g_addedLives = CLOSED;
}

void applyAddedLives()
{
    if (!g_pPlayer) {
        return;
    }
    std::int32_t lives = g_addedLives.load();
    while (lives > 0 && !g_addedLives.compare_exchange_weak(lives, 0)) {
    }
    if (lives > 0) {
        g_pPlayer->m_life += lives;
    }
}

void requestAddedLife()
{
    std::int32_t lives = g_addedLives.load();
    while (lives != CLOSED && lives < INT32_MAX && !g_addedLives.compare_exchange_weak(lives, lives + 1)) {
    }
}
