#include "test_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>

#include "game_state.h"
#include "record_state.h"
#include "title_state.h"
#include "tutorial_state.h"
#include "world_fixture.h"

namespace {

// The line's keys, each once, in the order written (test_state.h): the
// integration tests read these names.
const char* const KEYS[] = {"passes", "updates", "screen", "cursor", "player", "angle",   "state",
                            "life",   "power",   "tackles", "score", "enemies", "enemysum"};

std::map<std::string, std::string> readLine(const std::string& line)
{
    std::map<std::string, std::string> fields;
    std::istringstream words(line);
    std::string word;
    std::size_t at = 0;
    while (words >> word) {
        const std::size_t eq = word.find('=');
        EXPECT_NE(eq, std::string::npos) << word;
        const std::string key = word.substr(0, eq);
        EXPECT_LT(at, std::size(KEYS)) << line;
        if (at < std::size(KEYS)) {
            EXPECT_EQ(key, KEYS[at]) << line;
        }
        at += 1;
        EXPECT_TRUE(fields.emplace(key, word.substr(eq + 1)).second) << key << " twice: " << line;
    }
    EXPECT_EQ(at, std::size(KEYS)) << line;
    return fields;
}

std::string formatted()
{
    char line[256];
    formatTestState(line, sizeof line);
    return line;
}

using TestStateTest = WorldTest;

TEST_F(TestStateTest, NamesWhatTheGameHolds)
{
    g_pPlayer->m_pos.x = 12.5f;
    g_pPlayer->m_pos.z = -3.25f;
    g_pPlayer->m_angle = 1.5f;
    g_pPlayer->m_stat = P_ST_NORMAL;
    g_pPlayer->m_life = 2;
    g_pPlayer->m_power = 45;
    g_score = 1234;
    auto fields = readLine(formatted());
    EXPECT_EQ(fields["player"], "12.50,-3.25");
    EXPECT_EQ(fields["angle"], "1.5000");
    EXPECT_EQ(fields["state"], "2");
    EXPECT_EQ(fields["life"], "2");
    EXPECT_EQ(fields["power"], "45");
    EXPECT_EQ(fields["score"], "1234");
    EXPECT_EQ(fields["enemies"], std::to_string(g_enemyList.size()));
}

template <typename Screen>
IState* screenAfter(std::uint32_t updates)
{
    auto* screen = new Screen();
    screen->m_frameCount = updates;
    return screen;
}

// Each screen names its own kind and its own count of updates, which the
// line's screen= shows whichever screen is current.
TEST_F(TestStateTest, EveryScreenSaysItsKindAndItsUpdates)
{
    const struct {
        ScreenKind kind;
        IState* (*make)(std::uint32_t updates);
    } cases[] = {
        {ScreenKind::TITLE, screenAfter<TitleState>},
        {ScreenKind::TUTORIAL, screenAfter<TutorialState>},
        {ScreenKind::GAME, screenAfter<GameState>},
        {ScreenKind::RESULTS, screenAfter<RecordState>},
    };
    std::uint32_t updates = 7;
    for (const auto& c : cases) {
        IState* screen = c.make(updates);
        EXPECT_EQ(screen->kind(), c.kind);
        EXPECT_EQ(screen->frameCount(), updates);
        // Installed as the current screen without its onInit, which would start the count anew.
        IState* const before = g_pGameProcess->m_state;
        g_pGameProcess->m_state = screen;
        EXPECT_EQ(readLine(formatted())["screen"], std::to_string(updates));
        g_pGameProcess->m_state = before;
        delete screen;
        updates += 5;
    }
}

// The file is rewritten in place at 255 bytes: even the widest values leave
// room for the padding and the newline.
TEST_F(TestStateTest, TheWidestLineFitsTheFile)
{
    g_pPlayer->m_pos.x = -99999.99f;
    g_pPlayer->m_pos.z = -99999.99f;
    g_pPlayer->m_angle = -3.1416f;
    g_pPlayer->m_life = -100;
    g_pPlayer->m_power = -2147483647;
    g_score = -9223372036854775807LL;
    const std::string line = formatted();
    readLine(line);
    EXPECT_LT(line.size(), 254u) << line;
}

// A tackle lasts many passes; it counts once, when it begins.
TEST_F(TestStateTest, CountsTacklesAsTheyBegin)
{
    g_pPlayer->m_stat = P_ST_NORMAL;
    noteTestPass(true);
    const int before = std::stoi(readLine(formatted())["tackles"]);
    const std::int32_t states[] = {P_ST_TACKLE, P_ST_TACKLE, P_ST_TACKLE, P_ST_NORMAL, P_ST_TACKLE, P_ST_NORMAL};
    for (const std::int32_t state : states) {
        g_pPlayer->m_stat = state;
        noteTestPass(true);
    }
    auto fields = readLine(formatted());
    EXPECT_EQ(std::stoi(fields["tackles"]) - before, 2);
}

}  // namespace
