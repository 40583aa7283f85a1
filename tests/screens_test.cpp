/*
 * Drives the game's screens from title to results without a window or a sound device, and checks
 * the texts, sounds, scores and stored rows they leave. The screen tests work on the game's global
 * objects: they switch the screen through the game process, set the mouse or a state by hand, run
 * single updates, and then read the globals, the log and the record table. A fixture puts player,
 * score and last record id back before each test, because they are shared. The last part plays a
 * scripted game twice from the same seeds and demands the same values after each update.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "app_hud.h"
#include "dash_enemy.h"
#include "frame_step.h"
#include "sqlite3_connector.h"
#include "game_state.h"
#include "normal_enemy.h"
#include "record_state.h"
#include "title_state.h"
#include "tutorial_state.h"
#include "scripted_player.h"
#include "world_fixture.h"
#include "util.h"

namespace {

constexpr float DT = FRAME_STEP;

TEST(ScreenTexts, HintsBlinkInTheirWindows)
{
    // 480 is four cycles of the title's 120 and six of the tutorial's 80, so the wrap to a new
    // cycle is covered for both. The title's hint shows for the first 90 counts, the tutorial's
    // for the first 40.
    for (std::uint32_t n = 0; n < 480; ++n) {
        const std::uint32_t inCycle = n % 120;
        EXPECT_EQ(titleHintShown(n), inCycle < 90) << n;
        EXPECT_EQ(tutorialHintShown(n), n % 80 < 40) << n;
    }
}

TEST(ScreenTexts, RankLinesRightAlignTheScoreInTwelveCharacters)
{
    // The score is padded on the left to 12 characters after one space, and a minus sign counts as
    // one of them. A score of 13 digits pushes the line wider, because losing a digit would show a
    // wrong score.
    const struct {
        std::int32_t rank;
        std::int64_t score;
        const char16_t* text;
    } cases[] = {
        {1, 51, u"1位:           51"},
        {5, 0, u"5位:            0"},
        {2, 123456789012LL, u"2位: 123456789012"},
        {3, 1234567890123LL, u"3位: 1234567890123"},  // wider than the column: not cut
        {4, -7, u"4位:           -7"},
    };
    for (const auto& c : cases) {
        char16_t buffer[64];
        formatRankLine(buffer, 64, c.rank, c.score);
        // Wrapped in strings so that the characters are compared, not the addresses of the two
        // arrays.
        EXPECT_EQ(std::u16string(buffer), std::u16string(c.text)) << c.score;
    }
}

TEST(GameScreen, TrembleGrowsAsLivesRunOut)
{
    // The strength is 1 - 0.2 * lives, held at 0 from below: 3 lives give 0.4, while 7 would give
    // -0.4 and yield 0. There is no upper limit, so -1 gives 1.2.
    const struct {
        std::int32_t life;
        float shake;
    } cases[] = {{0, 1.0f}, {1, 0.8f}, {2, 0.6f}, {3, 0.4f}, {4, 0.2f}, {5, 0.0f}, {7, 0.0f}, {-1, 1.2f}};
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(trembleForLives(c.life), c.shake) << c.life;
    }
}

// Adds to the world fixture what the screen tests share: enemies placed in a chosen state, single
// updates with or without a click, and access to the current screen, the voices and the stored
// rows.
class ScreensTest : public WorldTest {
protected:
    void SetUp() override
    {
        // The base goes first, since it sets up the world that the lines below reset.
        WorldTest::SetUp();
        g_pPlayer->reset();
        g_score = 0;
        g_lastRecordId = -1;
    }
    // Spawns an enemy and then forces its state, skipping the usual way into it. The collidable
    // flag has to be worked out again from the new state, or it would still describe the one that
    // spawn left.
    static NormalEnemy* chaser(float x, float z, std::int32_t stat)
    {
        auto* e = new NormalEnemy();
        e->spawn(x, z, 0.0f, 1, 75, 10, 0);
        e->m_stat = stat;
        e->m_collidable = e->collStat() != C_COL_ST_NONE;
        g_enemyList.push_back(e);
        return e;
    }
    // Runs one update. The click is written each time, so it lasts for a single update and cannot
    // leak into the next.
    static void pass(bool click = false)
    {
        g_pMouse->m_clicked = click;
        g_pGameProcess->update(DT);
    }
    // Gives null when another screen is showing, so tests use it both to reach a screen's members
    // and to ask which screen is up.
    template <typename T>
    static T* current()
    {
        return dynamic_cast<T*>(g_pGameProcess->m_state);
    }
    static bool playing(Sound s) { return nullVoiceState(g_waves[s]->m_voice).playing; }
    static std::vector<RecordRow> rows()
    {
        std::vector<RecordRow> r;
        EXPECT_TRUE(g_pRecordTable->topMany(r));
        return r;
    }
    // Stores a game's score as the player's save would.
    static std::int64_t store(std::int64_t score)
    {
        // The id starts as -1 and is read back after the insert; tests compare it with the id the
        // game remembers.
        ScoreRecord r{-1, score};
        EXPECT_TRUE(g_pRecordTable->insert(r));
        return r.id;
    }
};

TEST_F(ScreensTest, TheTaglineIsChosenOnceBeforeTheGameStartsAndStaysForTheRun)
{
    // Chosen by the title's first draw during static initialisation, when the
    // fake clock gave w = 0: that draw is 4 modulo 15.
    EXPECT_EQ(g_taglineIndex, 4u);
    // A twin of the title's generator with the same seed, advanced by one draw. If all four words
    // agree at the end, the title has drawn exactly once in the whole run.
    Xorshift128 once;
    once.seed(0);
    once.next();
    // Visits of the title screen neither choose again nor draw from its source.
    for (int visit = 0; visit < 2; ++visit) {
        g_pGameProcess->changeState(new TitleState());
        for (int i = 0; i < 3; ++i) {
            pass();
            // The tagline is chosen in a draw, so updates alone would not show a second choice.
            g_pGameProcess->draw();
        }
        pass(true);
        ASSERT_NE(current<TutorialState>(), nullptr);
    }
    EXPECT_EQ(g_taglineIndex, 4u);
    const Xorshift128& title = titleRandom();
    EXPECT_EQ(std::vector<std::uint32_t>({title.m_x, title.m_y, title.m_z, title.m_w}),
              std::vector<std::uint32_t>({once.m_x, once.m_y, once.m_z, once.m_w}));
}

TEST_F(ScreensTest, ContactPassesKnockOnAlongTheListInOneUpdate)
{
    // The tackling player knocks the first enemy, which then knocks the second in
    // the enemy pass of the same update; the third, not collidable, is left alone.
    g_pPlayer->m_stat = P_ST_TACKLE;
    g_pPlayer->m_collidable = true;
    NormalEnemy* first = chaser(0, 15, E_ST_NORMAL);
    NormalEnemy* second = chaser(0, 30, E_ST_NORMAL);
    NormalEnemy* ghost = chaser(0, 20, E_ST_APPEAR);
    NormalEnemy* far = chaser(200, 200, E_ST_NORMAL);
    runContactPasses();
    EXPECT_EQ(first->m_stat, E_ST_FUTTOBI);
    EXPECT_EQ(first->m_point, 1);
    EXPECT_EQ(second->m_stat, E_ST_FUTTOBI);
    // A knock passed on is worth one point more than the one that caused it, so the score is 1 + 2
    // = 3.
    EXPECT_EQ(second->m_point, 2);
    EXPECT_EQ(g_score, 3);
    EXPECT_EQ(ghost->m_stat, E_ST_APPEAR);
    EXPECT_EQ(ghost->m_force.x, 0.0f);
    EXPECT_EQ(far->m_stat, E_ST_NORMAL);
    // Two chasers touching each other push apart, each told once.
    g_enemyList.clear();
    g_pPlayer->reset();
    NormalEnemy* a = chaser(100, 100, E_ST_NORMAL);
    NormalEnemy* b = chaser(110, 100, E_ST_NORMAL);
    // The knocks above may have left particles flying, so only the increase is checked: one for
    // each of the two chasers.
    const std::size_t sparks = g_pParticleGroup->activeCount();
    runContactPasses();
    EXPECT_EQ(g_pParticleGroup->activeCount() - sparks, 2u);
    EXPECT_LT(a->m_force.x, 0.0f);
    EXPECT_GT(b->m_force.x, 0.0f);
}

TEST_F(ScreensTest, TheGameScreenAdvancesInItsOrder)
{
    g_pGameProcess->changeState(new GameState());
    auto* game = current<GameState>();
    ASSERT_NE(game, nullptr);
    EXPECT_TRUE(g_showScore);
    EXPECT_TRUE(g_showLife);
    // The screen starts one of three tunes, and which one is left to chance, so only the sum is
    // certain.
    EXPECT_EQ(plays(SND_NE4) + plays(SND_SAKURA) + plays(SND_TT), 1);
    EXPECT_EQ(game->m_generator.m_waveCount, 1u);  // queued when the screen was built

    // Every other update takes one number from rand() for the line jitter.
    crtSeed(99);
    std::vector<int> sequence;
    for (int i = 0; i < 8; ++i) {
        sequence.push_back(crtRand());
    }
    crtSeed(99);
    pass();  // frame 1: odd
    EXPECT_EQ(crtRand(), sequence[0]);
    crtSeed(99);
    pass();  // frame 2: even
    EXPECT_EQ(crtRand(), sequence[1]);
    crtSeed(99);
    for (int i = 0; i < 8; ++i) {
        pass();  // frames 3 .. 10: 4, 6, 8 and 10 draw
    }
    EXPECT_EQ(crtRand(), sequence[4]);

    // The pause of the first wave, then its enemy: spawned by the generator
    // after the player moved, and updated in the same frame.
    while (g_enemyList.empty()) {
        pass();
        ASSERT_LT(game->m_frameCount, 400u);
    }
    EXPECT_EQ(g_enemyList[0]->m_statCount, 1u);
    EXPECT_EQ(game->m_frameCount, 211u);  // 210 frames of pause, then the spawn
    // Three lives give 1 - 0.2 * 3 = 0.4.
    EXPECT_FLOAT_EQ(g_pRenderer->m_shake, 0.4f);

    // Dead enemies leave the list in the update that finishes them.
    g_enemyList[0]->m_stat = E_ST_DYING;
    // The counter is put at the end of the dying state, so that the next update finishes the enemy
    // and removes it.
    g_enemyList[0]->m_statCount = 90;
    pass();
    EXPECT_TRUE(g_enemyList.empty());
}

TEST_F(ScreensTest, ThePlayerIsKeptInsideTheArenaAfterEachUpdate)
{
    g_pGameProcess->changeState(new GameState());
    // Half a unit inside the corner, so that movement towards the target would carry the player
    // past both limits.
    g_pPlayer->m_pos = FieldVec{289.5f, -289.5f};
    aimAt(400.0f, -400.0f);  // beyond the corner
    for (int i = 0; i < 3; ++i) {
        pass();
        // Compared exactly: the player has to stand on the limit itself. Three updates show that
        // pushing on does not creep past it.
        EXPECT_EQ(g_pPlayer->m_pos.x, 290.0f) << i;
        EXPECT_EQ(g_pPlayer->m_pos.z, -290.0f) << i;
    }
}

TEST_F(ScreensTest, AfterGameOverTheTrembleGrowsUntilTheClickThatLeaves)
{
    g_pGameProcess->changeState(new GameState());
    g_pPlayer->m_stat = P_ST_GAMEOVER;
    g_pRenderer->m_shake = 0.4f;
    pass();
    pass();
    // Each update after the game over adds 0.001, so two of them take 0.4 to 0.402.
    EXPECT_FLOAT_EQ(g_pRenderer->m_shake, 0.402f);
    EXPECT_NE(current<GameState>(), nullptr);
    // Put there so that the enemy list has something to lose when the screen is left.
    chaser(50, 50, E_ST_NORMAL);
    pass(true);
    ASSERT_NE(current<RecordState>(), nullptr);
    EXPECT_TRUE(g_enemyList.empty());
    EXPECT_FALSE(g_showLife);
    EXPECT_TRUE(g_showScore);
    EXPECT_EQ(g_pRenderer->m_shake, 0.0f);
    EXPECT_EQ(g_pPlayer->m_stat, P_ST_MUTEKI);  // reset on the way out
    EXPECT_FALSE(playing(SND_NE4) || playing(SND_SAKURA) || playing(SND_TT));
}

TEST_F(ScreensTest, TheResultsJingleMarksOnlyANewBestAboveZero)
{
    // The jingle for a new best needs first place and a score above zero. The second case shows
    // how ties are ordered: of three rows with 0, the latest ranks first, yet the plain jingle
    // plays.
    const struct {
        const char* what;
        std::vector<std::int64_t> earlier;
        std::int64_t score;
        Sound jingle;
        int highlightedRank;  // 0: none
    } cases[] = {
        {"first game, new best", {}, 12, SND_RESULT_HIGH, 1},
        {"best, but score 0", {0, 0}, 0, SND_RESULT, 1},
        {"third", {50, 40, 10, 5}, 20, SND_RESULT, 3},
        {"outside the five", {50, 40, 30, 20, 10}, 1, SND_RESULT, 0},
    };
    for (const auto& c : cases) {
        // Emptied for each case, since rows of the case before would change the ranks.
        sqlite3_exec(g_pConector->handle(), "DELETE FROM record_t", nullptr, nullptr, nullptr);
        for (std::int64_t s : c.earlier) {
            store(s);
        }
        g_score = c.score;
        // The row has to be stored before the results screen is built, because the screen reads
        // its list and picks its jingle on entry.
        g_lastRecordId = store(c.score);
        clearSoundRecord();
        g_pGameProcess->changeState(new RecordState());
        auto* results = current<RecordState>();
        EXPECT_EQ(plays(c.jingle), 1) << c.what;
        EXPECT_EQ(plays(SND_RESULT) + plays(SND_RESULT_HIGH), 1) << c.what;
        int rank = 0;
        for (std::size_t i = 0; i < results->m_topList.size(); ++i) {
            if (results->m_topList[i].id == g_lastRecordId) {
                rank = static_cast<int>(i + 1);
            }
        }
        EXPECT_EQ(rank, c.highlightedRank) << c.what;
        EXPECT_LE(results->m_topList.size(), 5u);
        EXPECT_EQ(newBestJingle(results->m_topList, g_lastRecordId, g_score), c.jingle == SND_RESULT_HIGH);
        // Leaving the screen must also stop its jingle.
        g_pGameProcess->changeState(nullptr);
        EXPECT_FALSE(playing(c.jingle)) << c.what;
    }
}

TEST_F(ScreensTest, TheHighlightedRowFlickersAndTremblesOnItsFrames)
{
    store(90);
    g_lastRecordId = store(40);
    g_score = 40;
    g_pGameProcess->changeState(new RecordState());
    auto* results = current<RecordState>();
    // Draws taken per frame: offsets only when bit 1 of the count is clear.
    const int expected[] = {5, 5, 3, 3, 5, 5, 3, 3};
    for (int frame = 0; frame < 8; ++frame) {
        results->m_frameCount = static_cast<std::uint32_t>(frame);
        Xorshift128 before = recordRandom();
        results->draw();
        int draws = 0;
        // A copy of the generator taken before the draw is stepped until it catches up with the
        // real one, and the steps are the draws that were made. The limit of 10 ends the search if
        // the two never meet.
        while (before.m_w != recordRandom().m_w && draws < 10) {
            before.next();
            draws += 1;
        }
        EXPECT_EQ(draws, expected[frame]) << frame;
    }
    g_lastRecordId = -1;  // nothing highlighted: nothing drawn from it
    Xorshift128 before = recordRandom();
    results->draw();
    EXPECT_EQ(before.m_w, recordRandom().m_w);
}

TEST_F(ScreensTest, ALostDatabaseLeavesTheGameAndTheResultsScreenPlayable)
{
    g_pGameProcess->changeState(new GameState());
    g_score = 17;
    // Another program removes the table under the running game.
    sqlite3* other = nullptr;
    std::string path;
    ASSERT_TRUE(appDataPath(DATABASE_SUFFIX, path));
    // A second connection to the same database file, so the game's own connection stays open and
    // learns of the loss only when it next uses the table.
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "DROP TABLE record_t", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    g_pPlayer->m_stat = P_ST_FALL;
    // One update before the end of the fall, so the next one ends the game and tries to save the
    // score.
    g_pPlayer->m_statCount = 150;
    pass();
    EXPECT_EQ(g_pPlayer->m_stat, P_ST_GAMEOVER);
    EXPECT_EQ(g_lastRecordId, -1);
    EXPECT_EQ(std::u16string(g_message), u"game over");
    clearSoundRecord();
    pass(true);
    auto* results = current<RecordState>();
    ASSERT_NE(results, nullptr);
    EXPECT_TRUE(results->m_topList.empty());
    EXPECT_EQ(plays(SND_RESULT), 1);
    // Three separate steps fail and each leaves its own message: saving the record, working out
    // the results and fetching the top ranks.
    const auto errors = m_log.errors();
    EXPECT_NE(std::find(errors.begin(), errors.end(), "レコードの保存に失敗しました"), errors.end());
    EXPECT_NE(std::find(errors.begin(), errors.end(), "成績の計算に失敗しました"), errors.end());
    EXPECT_NE(std::find(errors.begin(), errors.end(), "トップランクの取得に失敗しました"), errors.end());
    // Drawing has to cope with an empty list and no highlighted row.
    results->draw();
    pass(true);
    EXPECT_NE(current<TitleState>(), nullptr);
}

TEST_F(ScreensTest, WholeGamesThroughEveryScreenLeaveOneRowEachAndNothingBehind)
{
    // The table may already hold rows, so only the growth is checked at the end.
    const std::size_t before = rows().size();
    g_pGameProcess->changeState(new TitleState());
    const int games = 3;
    for (int game = 0; game < games; ++game) {
        ASSERT_NE(current<TitleState>(), nullptr);
        EXPECT_FALSE(g_showScore);
        pass();
        pass(true);
        ASSERT_NE(current<TutorialState>(), nullptr);
        pass(true);
        ASSERT_NE(current<GameState>(), nullptr);
        // Stand still at the centre and let the first wave's enemy win.
        aimAt(0.0f, 0.0f);
        int frames = 0;
        while (g_pPlayer->m_stat != P_ST_GAMEOVER) {
            pass();
            // A game that never ends fails here instead of running for ever.
            ASSERT_LT(++frames, 20000) << "game " << game;
        }
        EXPECT_EQ(g_pPlayer->m_life, 0);
        pass(true);
        ASSERT_NE(current<RecordState>(), nullptr);
        // Equal scores put the latest row first, so this holds as long as no row stored earlier
        // has a higher score.
        EXPECT_EQ(current<RecordState>()->m_topList.front().id, g_lastRecordId);
        pass(true);
        EXPECT_TRUE(g_enemyList.empty());
        for (Sound s : {SND_NE4, SND_SAKURA, SND_TT, SND_RESULT, SND_RESULT_HIGH}) {
            EXPECT_FALSE(playing(s)) << s;
        }
    }
    EXPECT_EQ(rows().size(), before + games);
    const auto infos = m_log.texts(google::GLOG_INFO);
    EXPECT_EQ(std::count(infos.begin(), infos.end(), "GameState::onInit()"), games);
    EXPECT_EQ(std::count(infos.begin(), infos.end(), "RecordState::onInit()"), games);
    // One more than the games played: the title is entered once at the start and again after each
    // results screen.
    EXPECT_EQ(std::count(infos.begin(), infos.end(), "TitleState::onInit()"), games + 1);
}

// What the scripted player's game shows after each update.
struct Frame {
    float playerX, playerZ;
    std::int64_t score;
    std::int32_t life;
    std::size_t enemies;
    float enemySum;
    std::size_t particles;
    bool operator==(const Frame& o) const
    {
        return playerX == o.playerX && playerZ == o.playerZ && score == o.score && life == o.life &&
               enemies == o.enemies && enemySum == o.enemySum && particles == o.particles;
    }
};

// An index of -1 means that the event has not happened; the others count updates from 0.
struct ScriptedGame {
    std::vector<Frame> frames;
    int firstKnock = -1;            // the update of the first knock
    int knocks = 0;                 // by the game over
    std::vector<int> livesLost;     // the updates that cost a life
    int gameOver = -1;              // the update that showed "game over"
    std::int64_t savedScore = -1;  // the row written then
};

class ScriptedGameTest : public ScreensTest {
protected:
    // Plays `updates` updates of the game screen, or until the click after the
    // game over leaves it.
    static ScriptedGame play(int updates)
    {
        // All four sources of chance are seeded, each with its own number. One left out would
        // carry its state over from the game before, and the two runs would drift apart.
        particleRandom().seed(11);
        waveRandom().seed(22);
        gameRandom().seed(33);
        crtSeed(44);
        g_pParticleGroup->update(1000);  // nothing left flying from before
        g_pGameProcess->changeState(new GameState());
        // Cleared after the screen is entered, so that the counts cover this game alone; the
        // knocks are counted by their sound.
        clearSoundRecord();
        ScriptedGame game;
        for (int f = 0; f < updates && current<GameState>() != nullptr; ++f) {
            // Taken before the update, so that a lost life and the step into the game over can be
            // told by comparing with the values after it.
            const std::int32_t life = g_pPlayer->m_life;
            const std::int32_t stat = g_pPlayer->m_stat;
            g_pMouse->m_clicked = scriptedInput(f);
            g_pGameProcess->update(DT);
            // The click that leaves has replaced the screen, so this update is not recorded as a
            // frame.
            if (current<GameState>() == nullptr) {
                break;
            }
            Frame fr{g_pPlayer->m_pos.x, g_pPlayer->m_pos.z, g_score, g_pPlayer->m_life, g_enemyList.size(), 0.0f,
                     g_pParticleGroup->activeCount()};
            for (Enemy* e : g_enemyList) {
                fr.enemySum += e->m_pos.x + 3.0f * e->m_pos.z;
            }
            game.frames.push_back(fr);
            if (game.firstKnock < 0 && plays(SND_HIT4) > 0) {
                game.firstKnock = f;
            }
            if (g_pPlayer->m_life < life) {
                game.livesLost.push_back(f);
            }
            // True only in the update that enters the state, so the knocks and the saved row are
            // read once, at the moment of the game over.
            if (g_pPlayer->m_stat == P_ST_GAMEOVER && stat != P_ST_GAMEOVER) {
                game.gameOver = f;
                game.knocks = plays(SND_HIT4);
                const std::vector<RecordRow> saved = rows();
                for (const RecordRow& row : saved) {
                    if (row.id == g_lastRecordId) {
                        game.savedScore = row.score;
                    }
                }
            }
        }
        g_pGameProcess->changeState(nullptr);
        return game;
    }
};

TEST_F(ScriptedGameTest, AScriptedGamePlaysItsKnownCourseAndReplaysExactly)
{
    // 6000 updates are far more than the game needs; the run ends earlier if the script's click
    // leaves the screen.
    const ScriptedGame first = play(6000);
    // The course of this game as the rules make it: the first knock, the blows
    // that cost the three lives, the game over, the knocks and what they scored.
    EXPECT_EQ(first.firstKnock, 301);
    EXPECT_EQ(first.livesLost, (std::vector<int>{870, 1507, 2086}));
    EXPECT_EQ(first.gameOver, 2313);  // the last blow's 76 updates of flight, then 151 of the fall
    EXPECT_EQ(first.knocks, 11);
    // More points than knocks, as a knock passed on from enemy to enemy scores higher than a
    // direct one.
    EXPECT_EQ(first.savedScore, 13);
    std::size_t most = 0;
    for (const Frame& f : first.frames) {
        most = std::max(most, f.particles);
    }
    // Shows that particles did fly, since comparing their counts would prove little if they stayed
    // at 0.
    EXPECT_GT(most, 10u);

    const ScriptedGame second = play(6000);
    // The lengths have to match before the loop uses one index for both lists.
    ASSERT_EQ(first.frames.size(), second.frames.size());
    for (std::size_t i = 0; i < first.frames.size(); ++i) {
        // Stops at the first difference, because the frames after it would differ as a
        // consequence.
        ASSERT_TRUE(first.frames[i] == second.frames[i]) << "frame " << i;
    }
    EXPECT_EQ(first.knocks, second.knocks);
}

}  // namespace
