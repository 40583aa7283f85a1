/*
 * Plays whole headless games and checks two things: that a seed and a player kind reproduce a
 * game, and that the driver reports a world damaged on purpose. The damage comes from a table of
 * hooks run after a pass's update and before its checks, so the same pass can notice it. Hooks
 * reach into the game's globals and its score database, which the driver brings up, so they work
 * only while a driver is alive.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app.h"
#include "audio.h"
#include "enemy.h"
#include "game_driver.h"
#include "normal_enemy.h"
#include "particle.h"
#include "player.h"
#include "record.h"

namespace {

// The fingerprint covers every game-screen update and decides equality; the other figures help
// show where two games parted.
void expectSameGame(const GameReport& a, const GameReport& b)
{
    EXPECT_EQ(a.fingerprint, b.fingerprint) << "seed " << a.seed;
    EXPECT_EQ(a.updates, b.updates) << "seed " << a.seed;
    EXPECT_EQ(a.waves, b.waves) << "seed " << a.seed;
    EXPECT_EQ(a.patterns, b.patterns) << "seed " << a.seed;
    EXPECT_EQ(a.knocks, b.knocks) << "seed " << a.seed;
    EXPECT_EQ(a.storedScore, b.storedScore) << "seed " << a.seed;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& l : lines) {
        all += l + "\n";
    }
    return all;
}

TEST(GameDriver, AGameReplaysFromItsSeedWhateverWasPlayedBefore)
{
    std::vector<GameReport> first;
    {
        // The scope ends this driver before the next is built, as both work on the same global
        // world. shutDown is called by hand because its list of problems would be lost in the
        // destructor.
        GameDriver driver;
        first.push_back(driver.playGame(21, PlayerKind::RANDOM));
        first.push_back(driver.playGame(22, PlayerKind::BOT));
        first.push_back(driver.playGame(23, PlayerKind::RANDOM));
        EXPECT_TRUE(driver.shutDown().empty());
    }
    for (const GameReport& r : first) {
        EXPECT_TRUE(r.violations.empty()) << "seed " << r.seed << ":\n" << joined(r.violations);
    }
    // The bot plays: it knocks enemies and clears waves.
    EXPECT_GE(first[1].waves, 4u);
    EXPECT_GE(first[1].knocks, 10u);
    // Both are RANDOM games, so only the seeds 21 and 23 differ; a fingerprint that never changed
    // would fail here.
    EXPECT_NE(first[0].fingerprint, first[2].fingerprint);

    // Played again in a new world, in another order.
    GameDriver driver;
    // Seed 23 was the third game and is now the first; seed 22 now follows 23 instead of 21.
    expectSameGame(driver.playGame(23, PlayerKind::RANDOM), first[2]);
    expectSameGame(driver.playGame(22, PlayerKind::BOT), first[1]);
}

// Each case breaks one of the checked invariants once, from outside the game;
// the driver has to report it.
struct Breakage {
    const char* what;
    // Runs on every pass. Hooks whose condition can hold for many passes set done to strike once;
    // those tied to a screen change don't need it.
    std::function<void(Screen before, Screen after, bool& done)> hook;
    const char* reported;  // part of the expected report; null: a clean game
};

// Returns void because ASSERT_ requires it; a failed ASSERT_ leaves only this helper and the
// calling hook carries on.
void executeOnDatabase(const char* sql)
{
    std::string path;
    ASSERT_TRUE(appDataPath(DATABASE_SUFFIX, path));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

const Breakage BREAKAGES[] = {
    {"nothing", nullptr, nullptr},
    {"points that no knock gained",
     [](Screen before, Screen after, bool& done) {
         // The expected text needs an update without knocks, so this waits for the normal state,
         // outside a tackle.
         if (before == Screen::GAME && after == Screen::GAME && g_pPlayer->m_stat == P_ST_NORMAL && !done) {
             g_score += 5;
             done = true;
         }
     },
     "the score rose by 5 in an update whose knocks gained 0"},
    {"the new row deleted",
     [](Screen, Screen after, bool& done) {
         // An id other than -1 means the row has been written; deleting earlier would remove
         // nothing.
         if (after == Screen::GAME && g_lastRecordId != -1 && !done) {
             executeOnDatabase("DELETE FROM record_t");
             done = true;
         }
     },
     "0 new rows when the game screen was left"},
    {"the stored score changed",
     [](Screen, Screen after, bool& done) {
         if (after == Screen::GAME && g_lastRecordId != -1 && !done) {
             executeOnDatabase("UPDATE record_t SET score = score + 1");
             done = true;
         }
     },
     "the knocks gained"},
    {"the game music left on",
     [](Screen before, Screen after, bool&) {
         if (before == Screen::GAME && after == Screen::RESULTS) {
             playSound(SND_TT, true);
         }
     },
     "tt.wav still playing after the game screen was left"},
    {"the title jingle left on",
     [](Screen before, Screen after, bool&) {
         if (before == Screen::TITLE && after == Screen::TUTORIAL) {
             playSound(SND_TUMBLOX);
         }
     },
     "tumblox.wav still playing after the title screen was left"},
    {"an enemy left behind",
     [](Screen before, Screen after, bool&) {
         // The spawn follows the update that left the game, so the list should hold just this one.
         if (before == Screen::GAME && after == Screen::RESULTS) {
             auto* e = new NormalEnemy();
             e->spawn(0.0f, 0.0f, 0.0f, 1, 75.0f, 10.0f, 0);
             g_enemyList.push_back(e);
         }
     },
     "1 enemies left after the game screen was left"},
    {"a particle made beside the pool",
     [](Screen, Screen after, bool& done) {
         if (after == Screen::GAME && !done) {
             g_pParticleGroup->m_pool.push_back(new Particle());
             done = true;
         }
     },
     "particle objects where at most"},
};

TEST(GameDriver, ReportsEachBrokenInvariant)
{
    for (const Breakage& b : BREAKAGES) {
        bool done = false;
        DriverOptions options;
        if (b.hook) {
            // Captures b and done by reference; both are declared before the driver and so outlive
            // it.
            options.afterUpdate = [&](Screen before, Screen after) { b.hook(before, after, done); };
        }
        GameDriver driver(options);
        const GameReport report = driver.playGame(3, PlayerKind::RANDOM);
        const std::string all = joined(report.violations);
        if (b.reported) {
            // Searches for a fragment, since one breakage may cause further reports and some
            // figures depend on the game.
            EXPECT_NE(all.find(b.reported), std::string::npos) << b.what << ":\n" << all;
        } else {
            EXPECT_EQ(all, "") << b.what;
        }
    }
}

}  // namespace
