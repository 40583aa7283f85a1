// Replays of whole games through the headless driver: the frame loop's hooks
// record each game, the replay kept beside the scores plays the same game
// again, the folder keeps the five best games and the last one, and a replay
// that cannot be written costs the score nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app_replay.h"
#include "frame_step.h"
#include "game_driver.h"
#include "replay.h"
#include "replay_files.h"
#include "replay_screen.h"
#include "replay_v1.h"
#include "screen_host.h"
#include "title_state.h"

namespace {

std::string replayFolder(const GameDriver& driver)
{
    return driver.folder() + "/appdata/quillmoth/tumblox/replays";
}

std::vector<std::string> replayFiles(const GameDriver& driver)
{
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(replayFolder(driver), ignored)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string nameOf(std::int64_t id, std::int64_t score)
{
    return std::to_string(id) + "-" + std::to_string(score) + REPLAY_EXTENSION;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& l : lines) {
        all += l + "\n";
    }
    return all;
}

}  // namespace

TEST(ReplayGame, AKeptReplayPlaysTheSameGameAgain)
{
    GameDriver driver;
    // The random player clicks often: the clicks, the moves and the rests all count.
    for (const auto& [seed, kind] : {std::pair{5u, PlayerKind::RANDOM}, std::pair{6u, PlayerKind::BOT}}) {
        const GameReport report = driver.playGame(seed, kind);
        ASSERT_TRUE(report.violations.empty()) << joined(report.violations);
        const std::vector<std::string> files = replayFiles(driver);
        const std::string name = nameOf(static_cast<std::int64_t>(seed - 4), report.storedScore);
        ASSERT_NE(std::find(files.begin(), files.end(), name), files.end()) << name << " among\n" << joined(files);

        Replay replay;
        ASSERT_EQ(loadReplay(replayFolder(driver) + "/" + name, replay), ReplayError::NONE);
        const ReplaySummary recorded = replay.recorded;
        EXPECT_EQ(recorded.score, report.storedScore);
        // From the game's first update to the one that saved.
        EXPECT_LE(recorded.updates, report.gameUpdates);
        EXPECT_GT(recorded.updates, report.gameUpdates - 400);

        const ReplaySummary shown = driver.playReplay(std::move(replay));
        EXPECT_EQ(shown.updates, recorded.updates);
        EXPECT_EQ(shown.score, recorded.score);
        EXPECT_EQ(shown.digest, recorded.digest);
        // A replay stores nothing: still the one row and file per game.
        EXPECT_EQ(replayFiles(driver).size(), files.size());

        // The same game as a build before the origin block wrote it.
        std::vector<std::uint8_t> bytes;
        bool tooLarge = false;
        ASSERT_TRUE(readWholeFile(replayFolder(driver) + "/" + name, REPLAY_MAX_FILE, bytes, tooLarge));
        Replay old;
        const std::vector<std::uint8_t> v1 = asVersion1(bytes);
        ASSERT_EQ(parseReplay(v1.data(), v1.size(), old), ReplayError::NONE);
        ASSERT_EQ(old.origin.version, 1);
        const ReplaySummary oldShown = driver.playReplay(std::move(old));
        EXPECT_EQ(oldShown.updates, recorded.updates);
        EXPECT_EQ(oldShown.score, recorded.score);
        EXPECT_EQ(oldShown.digest, recorded.digest);
    }
    EXPECT_TRUE(driver.shutDown().empty());
}

namespace {
bool s_leftReplayEnded = false;
}  // namespace

// A viewer leaves a replay half-way (the browser's watch controls): its input
// drives nothing more, its end is never announced, and the next game played
// is recorded and kept as any other.
TEST(ReplayGame, AReplayLeftHalfWayDrivesNothingMore)
{
    GameDriver driver;
    const GameReport first = driver.playGame(9, PlayerKind::BOT);
    ASSERT_TRUE(first.violations.empty()) << joined(first.violations);
    Replay replay;
    ASSERT_EQ(loadReplay(replayFolder(driver) + "/" + nameOf(1, first.storedScore), replay), ReplayError::NONE);
    ASSERT_GT(replay.recorded.updates, 200u);
    s_leftReplayEnded = false;
    startReplay(std::move(replay), [] { s_leftReplayEnded = true; });
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(feedReplayInput());
        g_pGameProcess->update(FRAME_STEP);
        replayAfterUpdate();
    }
    stopReplay();
    EXPECT_FALSE(replayShowing());
    EXPECT_FALSE(feedReplayInput());
    g_pGameProcess->changeState(new TitleState());
    const GameReport second = driver.playGame(10, PlayerKind::BOT);
    EXPECT_TRUE(second.violations.empty()) << joined(second.violations);
    EXPECT_FALSE(s_leftReplayEnded);
    const std::vector<std::string> files = replayFiles(driver);
    EXPECT_NE(std::find(files.begin(), files.end(), nameOf(2, second.storedScore)), files.end()) << joined(files);
}

TEST(ReplayGame, OneTwistedInputAndTheReplayTellsADifferentGame)
{
    GameDriver driver;
    const GameReport report = driver.playGame(9, PlayerKind::BOT);
    ASSERT_TRUE(report.violations.empty()) << joined(report.violations);
    Replay replay;
    ASSERT_EQ(loadReplay(replayFolder(driver) + "/" + nameOf(1, report.storedScore), replay), ReplayError::NONE);
    // The first click of the game left out: record by record to its flags byte
    // (a moved pointer adds 8 bytes, added lives their count).
    std::size_t at = 0;
    while (at < replay.input.size() && !(replay.input[at] & 1u)) {
        const std::uint8_t flags = replay.input[at];
        at += 1 + ((flags & 4u) ? 8 : 0);
        while ((flags & 8u) && (replay.input[at++] & 0x80u)) {
        }
    }
    ASSERT_LT(at, replay.input.size()) << "the bot never clicked";
    replay.input[at] &= static_cast<std::uint8_t>(~1u);
    const ReplaySummary recorded = replay.recorded;
    const ReplaySummary shown = driver.playReplay(std::move(replay));
    EXPECT_NE(shown.digest, recorded.digest);
}

TEST(ReplayGame, TheFolderKeepsTheFiveBestGamesAndTheLast)
{
    GameDriver driver;
    std::vector<std::pair<std::int64_t, std::int64_t>> rows;  // score, id
    for (std::uint64_t seed = 1; seed <= 7; ++seed) {
        const GameReport report = driver.playGame(seed, PlayerKind::ROAMER);
        ASSERT_TRUE(report.violations.empty()) << joined(report.violations);
        rows.push_back({report.storedScore, static_cast<std::int64_t>(seed)});
    }
    // The results' order: score, then the newer game first.
    std::vector<std::pair<std::int64_t, std::int64_t>> best = rows;
    std::sort(best.begin(), best.end(), [](auto a, auto b) { return a.first != b.first ? a.first > b.first : a.second > b.second; });
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < 5; ++i) {
        expected.push_back(nameOf(best[i].second, best[i].first));
    }
    const std::string last = nameOf(7, rows.back().first);
    if (std::find(expected.begin(), expected.end(), last) == expected.end()) {
        expected.push_back(last);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(replayFiles(driver), expected);
}

TEST(ReplayGame, AReplayThatCannotBeWrittenCostsTheScoreNothing)
{
    GameDriver driver;
    // Something that is no folder where the replays go: every write fails.
    std::filesystem::create_directories(driver.folder() + "/appdata/quillmoth/tumblox");
    std::ofstream(replayFolder(driver)) << "in the way";
    const GameReport report = driver.playGame(4, PlayerKind::BOT);
    // The driver's own checks (the row stored, the score right) all hold; the
    // only complaint is the logged failure.
    ASSERT_FALSE(report.violations.empty());
    for (const std::string& v : report.violations) {
        EXPECT_NE(v.find("replay"), std::string::npos) << v;
    }
    EXPECT_GT(report.storedScore, 0);
}
