// The integration tests' view of a running game (test_state.h).
#include "test_state.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "enemy.h"
#include "player.h"
#include "record.h"
#include "screen_host.h"
#include "window.h"

namespace {

std::uint32_t s_passes = 0;
std::uint32_t s_updates = 0;
// A tackle lasts many passes: counted when it begins.
std::uint32_t s_tackles = 0;
bool s_tackling = false;

// Every screen counts its updates.
std::uint32_t screenUpdates()
{
    const IState* state = g_pGameProcess ? g_pGameProcess->m_state : nullptr;
    return state ? state->frameCount() : 0;
}

// The file of KOLO_TEST_STATE, opened at the first pass; null without one.
std::FILE* stateFile()
{
    static std::FILE* file = nullptr;
    static bool looked = false;
    if (!looked) {
        looked = true;
        const char* path = std::getenv("KOLO_TEST_STATE");
        if (path && *path) {
            file = std::fopen(path, "wb");
        }
    }
    return file;
}

// Every write is the same length, so a reader never sees the tail of an
// older, longer line.
constexpr std::size_t LINE = 255;

}  // namespace

void noteTestPass(bool updated)
{
    s_passes += 1;
    s_updates += updated ? 1 : 0;
    const bool tackling = g_pPlayer && g_pPlayer->m_stat == P_ST_TACKLE;
    s_tackles += tackling && !s_tackling ? 1 : 0;
    s_tackling = tackling;
    std::FILE* file = stateFile();
    if (!file) {
        return;
    }
    char line[LINE + 1];
    formatTestState(line, sizeof line);
    const std::size_t used = std::strlen(line);
    std::memset(line + used, ' ', LINE - used);
    line[LINE - 1] = '\n';
    std::rewind(file);
    std::fwrite(line, 1, LINE, file);
    std::fflush(file);
}

void formatTestState(char* buffer, std::size_t size)
{
    const Point2 cursor = g_pMouse ? g_pMouse->position() : Point2{0.0f, 0.0f};
    float sumX = 0.0f;
    float sumZ = 0.0f;
    for (const Enemy* enemy : g_enemyList) {
        sumX += enemy->m_pos.x;
        sumZ += enemy->m_pos.z;
    }
    const Player* p = g_pPlayer;
    std::snprintf(buffer, size,
                  "passes=%" PRIu32 " updates=%" PRIu32 " screen=%" PRIu32 " cursor=%.4f,%.4f player=%.2f,%.2f angle=%.4f"
                  " state=%d life=%d power=%d tackles=%" PRIu32 " score=%" PRId64 " enemies=%u enemysum=%.2f,%.2f",
                  s_passes, s_updates, screenUpdates(), cursor.x, cursor.y, p ? p->m_pos.x : 0.0f,
                  p ? p->m_pos.z : 0.0f, p ? p->m_angle : 0.0f, p ? static_cast<int>(p->m_stat) : 0,
                  p ? static_cast<int>(p->m_life) : 0, p ? static_cast<int>(p->m_power) : 0, s_tackles, g_score,
                  static_cast<unsigned>(g_enemyList.size()), sumX, sumZ);
}
