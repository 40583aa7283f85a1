// The screens as the player sees them: chosen frames of the title, the
// tutorial, a game in play and the results, presented by the real frame loop
// on the null platform with every random source seeded, against the reference
// pictures in tests/golden. A frame that differs is written with a picture of
// its differences under the build directory. KOLO_GOLDEN_WRITE=1 (make golden)
// writes the references instead.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app.h"
#include "app_hud.h"
#include "dib_section.h"
#include "enemy.h"
#include "enemy_generator.h"
#include "game_shutdown.h"
#include "game_state.h"
#include "host_requests.h"
#include "log_capture.h"
#include "particle.h"
#include "platform/null/null_platform.h"
#include "player.h"
#include "png_file.h"
#include "record.h"
#include "record_state.h"
#include "renderer.h"
#include "scripted_player.h"
#include "sqlite3_connector.h"
#include "temp_dir.h"
#include "time_zone.h"
#include "title_state.h"
#include "tutorial_state.h"
#include "window.h"

namespace {

bool writingReferences()
{
    const char* write = std::getenv("KOLO_GOLDEN_WRITE");
    return write != nullptr && std::string(write) == "1";
}

// Differing pixels in magenta over a dimmed reference.
Picture differences(const Picture& expected, const Picture& actual, int& count)
{
    Picture diff = expected;
    count = 0;
    for (std::size_t i = 0; i < diff.pixels.size(); ++i) {
        if (expected.pixels[i] != actual.pixels[i]) {
            diff.pixels[i] = 0xff00ff;
            count += 1;
        } else {
            diff.pixels[i] = (expected.pixels[i] >> 2) & 0x3f3f3f;
        }
    }
    return diff;
}

void expectReference(const std::string& name, const Picture& actual)
{
    const std::string reference = std::string(KOLO_GOLDEN_DIR) + "/" + name + ".png";
    std::string error;
    if (writingReferences()) {
        ASSERT_TRUE(writePng(reference, actual, error)) << reference << ": " << error;
        std::printf("wrote %s\n", reference.c_str());
        return;
    }
    Picture expected;
    const bool read = readPng(reference, expected, error);
    const bool sameSize = read && expected.width == actual.width && expected.height == actual.height;
    if (sameSize && expected.pixels == actual.pixels) {
        return;
    }
    const std::string out = KOLO_GOLDEN_OUT_DIR;
    std::filesystem::create_directories(out);
    const std::string actualPath = out + "/" + name + "-actual.png";
    const std::string diffPath = out + "/" + name + "-diff.png";
    std::string problem = read ? "differs in size from " + reference : "cannot read " + reference + ": " + error;
    std::string written = "  this frame: " + actualPath + "\n";
    EXPECT_TRUE(writePng(actualPath, actual, error)) << actualPath << ": " << error;
    if (sameSize) {
        int count = 0;
        EXPECT_TRUE(writePng(diffPath, differences(expected, actual, count), error)) << diffPath << ": " << error;
        problem = std::to_string(count) + " pixels differ from " + reference;
        written += "  differences (magenta): " + diffPath + "\n";
    }
    ADD_FAILURE() << name << ": " << problem << "\n"
                  << written
                  << "  If the change is meant, look at both; then `make golden` and look at the new reference "
                     "before committing it.";
}

class GoldenFrames : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetNullPlatform();
        m_temp.useAsAppData();
        particleRandom().seed(11);
        waveRandom().seed(22);
        gameRandom().seed(33);
        recordRandom().seed(44);
        crtSeed(55);  // the line jitter
        ASSERT_TRUE(App::setup());
    }
    void TearDown() override
    {
        shutDownGame();
        EXPECT_TRUE(m_log.errors().empty());
    }

    // Runs `passes` passes of the frame loop over the current screen; input
    // (pass, from 1) is called as each pass pumps its messages. Returns the
    // pictures presented by the passes listed in `shots`. The game is left as
    // the last pass showed it: the pass that finds the quit message is paused.
    static std::map<int, Picture> run(int passes, const std::vector<int>& shots, std::function<void(int)> input)
    {
        std::map<int, Picture> pictures;
        g_nullPlatform.onPump = [passes, input](int pass) {
            if (pass > passes) {
                g_paused = true;
                return true;
            }
            input(pass);
            return false;
        };
        g_nullPlatform.onPresent = [&pictures, &shots](const DIBSection& dib) {
            const int pass = g_nullPlatform.pumps;
            for (int shot : shots) {
                if (shot == pass) {
                    pictures[pass] = pictureOf(dib.m_pixels, dib.m_width, dib.m_height);
                }
            }
        };
        App::runLoop();
        g_paused = false;
        g_nullPlatform.onPresent = nullptr;
        g_nullPlatform.onPump = nullptr;
        EXPECT_EQ(pictures.size(), shots.size());
        return pictures;
    }
    // A left click, as the window procedure counts it.
    static void click() { g_pWindow->m_pressCount += 1; }

    TempDir m_temp{"kolo-golden"};
    LogCapture m_log;
};

TEST_F(GoldenFrames, TitleWithAndWithoutTheBlinkingHints)
{
    g_pGameProcess->changeState(new TitleState());  // as App::mainLoop starts
    const auto shots = run(100, {60, 100}, [](int) {});
    expectReference("title", shots.at(60));
    expectReference("title-hints-off", shots.at(100));
}

TEST_F(GoldenFrames, Tutorial)
{
    g_pGameProcess->changeState(new TitleState());
    const auto shots = run(92, {92}, [](int pass) {
        if (pass == 2) {
            click();
        }
    });
    ASSERT_NE(dynamic_cast<TutorialState*>(g_pGameProcess->m_state), nullptr);
    EXPECT_EQ(static_cast<TutorialState*>(g_pGameProcess->m_state)->m_frameCount, 90u);
    expectReference("tutorial", shots.at(92));
}

// The same frames on a page played by touch: the hints in a finger's words,
// in the same places and on the same updates.
TEST_F(GoldenFrames, TitleInTheWordsOfATouchScreen)
{
    g_pWindow->m_touch = true;
    g_pGameProcess->changeState(new TitleState());
    const auto shots = run(100, {60, 100}, [](int) {});
    expectReference("title-touch", shots.at(60));
    expectReference("title-touch-hints-off", shots.at(100));
}

TEST_F(GoldenFrames, TutorialInTheWordsOfATouchScreen)
{
    g_pWindow->m_touch = true;
    g_pGameProcess->changeState(new TitleState());
    const auto shots = run(92, {92}, [](int pass) {
        if (pass == 2) {
            click();
        }
    });
    ASSERT_NE(dynamic_cast<TutorialState*>(g_pGameProcess->m_state), nullptr);
    expectReference("tutorial-touch", shots.at(92));
}

TEST_F(GoldenFrames, AGameInPlay)
{
    // Title, tutorial, then the scripted player (tests/scripted_player.h) into
    // its third knock: the box tackling, its trail, enemies around, sparks.
    g_pGameProcess->changeState(new TitleState());
    constexpr int GAME_FROM = 4;  // the pass whose click enters the game
    constexpr int SHOT = GAME_FROM + 1 + 805;
    const auto shots = run(SHOT, {SHOT}, [](int pass) {
        if (pass == 2 || pass == GAME_FROM) {
            click();
        } else if (pass > GAME_FROM) {
            if (scriptedInput(pass - GAME_FROM - 1)) {
                click();
            }
        }
    });
    auto* game = dynamic_cast<GameState*>(g_pGameProcess->m_state);
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->m_frameCount, static_cast<std::uint32_t>(SHOT - GAME_FROM));
    EXPECT_EQ(g_pPlayer->m_stat, P_ST_TACKLE);
    EXPECT_EQ(g_score, 3);
    EXPECT_EQ(g_enemyList.size(), 3u);
    expectReference("game", shots.at(SHOT));
}

TEST_F(GoldenFrames, ResultsWithTheGameJustPlayedHighlighted)
{
    // Five stored games with fixed times, shown in Japan's time; the one just
    // played ranks second. The camera circles as game over left it.
    const std::pair<int, const char*> games[] = {
        {4820, "2026-12-14 11:02:41"}, {960, "2026-12-14 11:20:05"}, {2210, "2026-12-15 09:31:12"},
        {75, "2026-12-15 09:40:57"},   {3150, "2026-12-15 10:15:33"},
    };
    for (const auto& [score, at] : games) {
        const std::string sql = "INSERT INTO record_t (score, insert_at) VALUES (" + std::to_string(score) + ", '" +
                                at + "')";
        ASSERT_EQ(sqlite3_exec(g_pConector->handle(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
    g_lastRecordId = sqlite3_last_insert_rowid(g_pConector->handle());
    g_score = 3150;
    g_showScore = true;
    g_pPlayer->reset();
    g_pCamera->m_orbit = true;
    g_pCamera->m_distance = 1200.0f;

    const ScopedTimeZone japan("JST-9");
    g_pGameProcess->changeState(new RecordState());
    const auto shots = run(8, {8}, [](int) {});
    auto* results = dynamic_cast<RecordState*>(g_pGameProcess->m_state);
    ASSERT_NE(results, nullptr);
    ASSERT_EQ(results->m_topList.size(), 5u);
    EXPECT_EQ(results->m_topList[1].id, g_lastRecordId);
    EXPECT_EQ(results->m_frameCount & 2u, 0u) << "a frame on which the row trembles";
    expectReference("results", shots.at(8));
}

}  // namespace
