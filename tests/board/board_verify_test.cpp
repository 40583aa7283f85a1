// What the verifier must survive: files made to stop it, crash it or hold it
// (a pick the core cannot survive, inputs past the game over, starts no game
// can have), workers that end while idle or while playing, and names made to
// pass for others.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "particle.h"
#include "platform/null/null_platform.h"
#include "player_name.h"
#include "verdict.h"
#include "verifier.h"
#include "verifier_fixtures.h"
#include "verifier_pool.h"

namespace {

using StartChange = std::function<void(ReplayStart&)>;
// Changes update `n`'s input (from 1); false drops the update.
using InputChange = std::function<void(std::uint32_t n, ReplayInput&)>;

// A kept game recorded again with its start and inputs changed on the way,
// `idle` updates of a resting pointer after its end, and its own summary.
std::vector<std::uint8_t> rerecorded(const std::vector<std::uint8_t>& file, const StartChange& start,
                                     const InputChange& input = nullptr, std::uint32_t idle = 0)
{
    const Replay r = parsed(file);
    ReplayStart s = r.start;
    start(s);
    ReplayRecorder recorder;
    recorder.begin(s);
    ReplayReader reader(r.input);
    ReplayInput in;
    for (std::uint32_t n = 1; reader.next(in); ++n) {
        if (input) input(n, in);
        recorder.add(in);
    }
    in.clicked = false;
    in.viewFresh = false;
    for (std::uint32_t i = 0; i < idle; ++i) {
        recorder.add(in);
    }
    return recorder.finish(r.recorded);
}

void asIs(ReplayStart&) {}

// The first pointer position past the floor's horizon on the centre line of
// the start's own camera, when its eye is straight behind the target: the
// pick ray runs along the floor.
constexpr float ALONG_THE_FLOOR_Y = 0x1.36a486p+1f;

// /proc/PID/stat's state letter; '?' once the process is gone.
char processState(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    const std::size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

// Waits (at most 60 s) for `pred`; false if it never held.
bool waitFor(const std::function<bool()>& pred)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// The kept game that takes longest to play.
std::vector<std::uint8_t> longestGame(const std::vector<std::vector<std::uint8_t>>& files)
{
    std::vector<std::uint8_t> longest;
    std::uint32_t most = 0;
    for (const auto& f : files) {
        if (parsed(f).recorded.updates > most) most = parsed(f).recorded.updates, longest = f;
    }
    return longest;
}

}  // namespace

TEST_F(VerifierTest, PlayStopsAtTheGameOverOfAFileThatGoesOnAfterIt)
{
    ASSERT_TRUE(s_verifier->ready());
    const auto files = keptReplays();
    ASSERT_FALSE(files.empty());
    const ReplaySummary game = parsed(files[0]).recorded;
    const std::vector<std::uint8_t> tail = rerecorded(files[0], asIs, nullptr, 50000);
    Replay replay = parsed(tail);
    const ReplaySummary recorded = replay.recorded;
    ASSERT_EQ(recorded.updates, game.updates + 50000);
    std::string detail;
    ASSERT_EQ(checkBeforePlay(ReplayError::NONE, replay, generous(), detail), Refusal::NONE);
    const PlayResult played = s_verifier->play(std::move(replay), generous());
    EXPECT_EQ(played.outcome, PlayOutcome::PLAYED);
    EXPECT_EQ(played.gameOverAt, game.updates);
    EXPECT_EQ(played.reached.updates, game.updates) << "the updates after the game over were played";
    EXPECT_EQ(judgePlay(recorded, played, detail), Refusal::UNFINISHED);
    EXPECT_NE(detail.find("at update " + std::to_string(game.updates)), std::string::npos) << detail;
}

TEST_F(VerifierTest, APickTheCoreCannotSurviveIsRefusedBeforeItsUpdate)
{
    ASSERT_TRUE(s_verifier->ready());
    const auto files = keptReplays();
    ASSERT_FALSE(files.empty());
    const auto pointer = [](std::uint32_t at, float x, float y, bool fresh) {
        return [=](std::uint32_t n, ReplayInput& in) {
            if (n == at) in.x = x, in.y = y, in.viewFresh = fresh;
        };
    };
    struct Case {
        const char* what;
        StartChange start;
        InputChange input;
        std::uint32_t at;  // the update refused
    };
    const Case cases[] = {
        // The view before any frame: its eye on the floor, so the picture's
        // middle row looks along it.
        {"the first view's middle row", [](ReplayStart& s) { s.pickView = Matrix4(1); },
         pointer(1, 0.25f, 0.0f, false), 1},
        {"the same view's middle row later on",
         [](ReplayStart& s) { s.pickView = Matrix4(1); },
         [](std::uint32_t n, ReplayInput& in) {
             in.viewFresh = false;
             in.x = 0.25f, in.y = n == 300 ? 0.0f : 0.5f;
         },
         300},
        // A camera the game can have, straight behind its target, and the
        // pointer high above the window on its centre line.
        {"a pointer on the horizon", [](ReplayStart& s) { s.eye.x = 0.0f; }, pointer(1, 0.0f, ALONG_THE_FLOOR_Y, true),
         1},
    };
    for (const Case& c : cases) {
        Replay replay = parsed(rerecorded(files[0], c.start, c.input));
        const ReplaySummary recorded = replay.recorded;
        const PlayResult played = s_verifier->play(std::move(replay), generous());
        EXPECT_EQ(played.outcome, PlayOutcome::IMPOSSIBLE) << c.what;
        EXPECT_EQ(played.reached.updates, c.at) << c.what;
        std::string detail;
        EXPECT_EQ(judgePlay(recorded, played, detail), Refusal::IMPOSSIBLE) << c.what;
    }
    // The core is as it was: the next game plays to its own end.
    const Replay genuine = parsed(files[0]);
    const PlayResult played = s_verifier->play(parsed(files[0]), generous());
    EXPECT_EQ(played.reached.digest, genuine.recorded.digest);
}

TEST_F(VerifierTest, NothingPilesUpInTheCoreFromGameToGame)
{
    ASSERT_TRUE(s_verifier->ready());
    const std::vector<std::uint8_t> game = longestGame(keptReplays());
    ASSERT_FALSE(game.empty());
    // Nothing the game decides depends on the particles, but the game emits
    // them without end; left alive, a worker would grow with every game.
    std::size_t alive[2] = {};
    const int voices = g_nullPlatform.voicesOpened;
    for (std::size_t& left : alive) {
        s_verifier->play(parsed(game), generous());
        left = g_pParticleGroup->activeCount();
        EXPECT_EQ(g_nullPlatform.voicesOpened, voices) << "sound voices opened by a game";
        EXPECT_TRUE(nullSoundMisuse().empty()) << nullSoundMisuse().size() << " misuses of the sound output";
    }
    EXPECT_EQ(alive[1], alive[0]) << "particles left by the game before";
    EXPECT_LT(alive[1], 1000u);
}

TEST(Verdict, AStartNoGameCanHaveIsRefusedBeforePlayWithWhatIsWrong)
{
    const auto files = keptReplays();
    ASSERT_FALSE(files.empty());
    struct Case {
        const char* what;
        StartChange start;
        const char* words;
    };
    const Case cases[] = {
        {"an eye at 1e30", [](ReplayStart& s) { s.eye = Vec3{1.0e30f, 1.0e30f, 1.0e30f}; }, "eye"},
        {"the waves' generator all zero", [](ReplayStart& s) { std::memset(s.wave, 0, sizeof s.wave); }, "all-zero"},
        {"a view of zeros", [](ReplayStart& s) { s.pickView = Matrix4(); }, "view"},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> file = rerecorded(files[0], c.start);
        Replay replay;
        const ReplayError error = parseReplay(file.data(), file.size(), replay);
        std::string detail;
        EXPECT_EQ(checkBeforePlay(error, replay, generous(), detail), Refusal::IMPOSSIBLE) << c.what;
        EXPECT_NE(detail.find(c.words), std::string::npos) << c.what << ": " << detail;
    }
}

TEST(PlayerName, MisleadingNamesAreRefusedAndJapaneseOnesKept)
{
    struct Case {
        const char* raw;
        bool accepted;
    };
    const Case cases[] = {
        {"\xe3\x83\xa2\xe3\x83\xa2", true},                                      // モモ
        {"\xe5\xb1\xb1\xe7\x94\xb0\xe5\xa4\xaa\xe9\x83\x8e", true},              // 山田太郎
        {"\xe3\x81\x9f\xe3\x82\x8d\xe3\x81\x86" "2", true},                      // たろう2
        {"\xe5\xb1\xb1\xe7\x94\xb0\xe3\x82\xbf\xe3\x83\xad\xe3\x82\xa6 Taro 7", true},  // 山田タロウ Taro 7
        {"\xea\xb9\x80\xec\xb2\xa0\xec\x88\x98", true},                          // 김철수
        {"\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd", true},                              // Иван
        {"\xce\x95\xce\xbb\xce\xad\xce\xbd\xce\xb7", true},                      // Ελένη
        {"Nguy\xe1\xbb\x85n", true},                                             // Nguyễn
        {"x\xcc\x81\xcc\x82", true},                                             // two marks on a letter
        {"P\xd0\xb0ul", false},                                                  // a Cyrillic а in Latin
        {"\xce\x91nn", false},                                                   // a Greek Α in Latin
        {"\xd1\x80\xd0\xbe\xd1\x80", false},                                     // рор: Cyrillic reading as "pop"
        {"\xea\x93\x90ob", false},                                               // Lisu ꓐ for B
        {"x\xcc\x81\xcc\x82\xcc\x83", false},                                    // three marks on a letter
        {"x\xcc\x81\xcc\x81", false},                                            // one mark twice over
        {"a1\xd9\xa3", false},                                                   // digits of two systems
        {"\xe3\x85\xa4", false},                                                 // U+3164 Hangul filler
        {"Ann\xe3\x85\xa4", false},
        {"a\xe1\x85\x9f" "b", false},                                            // U+115F
        {"a\xe1\x85\xa0" "b", false},                                            // U+1160
        {"a\xef\xbe\xa0" "b", false},                                            // U+FFA0
        {"a\xe2\x80\x8b" "b", false},                                            // a zero-width space
        {"a\xe2\x81\xa0" "b", false},                                            // a word joiner
    };
    for (const Case& c : cases) {
        std::string name;
        std::string reason;
        EXPECT_EQ(normalisePlayerName(c.raw, name, reason), c.accepted) << c.raw << ": " << reason;
        if (!c.accepted) {
            EXPECT_FALSE(reason.empty()) << c.raw;
        }
    }
}

// The workers: a file that cannot be played costs no worker; a worker that
// ended while idle is replaced before it is given a game, and one that ends
// while it holds a game is replaced and the game played once more.

TEST_F(VerifierPoolTest, FilesMadeToCrashOrHoldAWorkerAreRefusedByTheSameWorker)
{
    const auto files = keptReplays();
    ASSERT_FALSE(files.empty());
    VerifierPool pool(KOLO_BOARD_PROGRAM, 1, 0, quick());
    ASSERT_TRUE(pool.start());
    const pid_t worker = pool.workerIds().at(0);
    const std::vector<std::uint8_t> crashing = rerecorded(
        files[0], [](ReplayStart& s) { s.pickView = Matrix4(1); },
        [](std::uint32_t n, ReplayInput& in) {
            if (n == 1) in.x = 0.5f, in.y = 0.0f, in.viewFresh = false;
        });
    PlayResult played;
    ASSERT_EQ(pool.play(crashing, played), VerifierPool::Admission::PLAYED);
    EXPECT_EQ(played.outcome, PlayOutcome::IMPOSSIBLE);
    ASSERT_EQ(pool.play(rerecorded(files[0], asIs, nullptr, 100000), played), VerifierPool::Admission::PLAYED);
    EXPECT_EQ(played.outcome, PlayOutcome::PLAYED);
    EXPECT_EQ(played.gameOverAt, parsed(files[0]).recorded.updates);
    EXPECT_EQ(played.reached.updates, played.gameOverAt);
    EXPECT_EQ(pool.workerIds().at(0), worker);
    // Alive and back to waiting for the next file; on a loaded machine it may
    // still be running its answer out for a moment.
    EXPECT_TRUE(waitFor([&] { return processState(worker) == 'S'; }))
        << "the worker is not waiting for the next file: state " << processState(worker);
}

TEST_F(VerifierPoolTest, AWorkerThatEndedWhileIdleIsReplacedBeforeTheNextGame)
{
    const std::vector<std::uint8_t> game = longestGame(keptReplays());
    ASSERT_FALSE(game.empty());
    const ReplaySummary recorded = parsed(game).recorded;
    for (const bool freshOneEnds : {false, true}) {
        VerifierPool pool(KOLO_BOARD_PROGRAM, 1, 0, quick());
        ASSERT_TRUE(pool.start());
        const pid_t first = pool.workerIds().at(0);
        ASSERT_TRUE(signalWorker(first, SIGKILL));
        ASSERT_TRUE(waitFor([&] { return processState(first) == 'Z'; })) << "state " << processState(first);

        PlayResult played;
        std::thread sender([&] { pool.play(game, played); });
        if (freshOneEnds) {
            // The idle one's end must not have used the game's one more play.
            const pid_t fresh = nextWorker(pool, first);
            EXPECT_TRUE(signalWorker(fresh, SIGKILL)) << "no fresh worker";
        }
        sender.join();
        EXPECT_EQ(played.outcome, PlayOutcome::PLAYED) << freshOneEnds;
        EXPECT_EQ(played.reached.digest, recorded.digest) << freshOneEnds;
        EXPECT_NE(pool.workerIds().at(0), first);
    }
}

TEST_F(VerifierPoolTest, AGameWhoseWorkerEndsIsPlayedOnceMoreOnAFreshOne)
{
    const std::vector<std::uint8_t> game = longestGame(keptReplays());
    ASSERT_FALSE(game.empty());
    const ReplaySummary recorded = parsed(game).recorded;
    for (const int ends : {1, 2}) {
        VerifierPool pool(KOLO_BOARD_PROGRAM, 1, 0, quick());
        ASSERT_TRUE(pool.start());
        // Stopped, the worker holds the game it is given until it is killed.
        const pid_t worker = pool.workerIds().at(0);
        ASSERT_TRUE(signalWorker(worker, SIGSTOP));
        PlayResult played;
        std::thread sender([&] { pool.play(game, played); });
        ASSERT_TRUE(waitFor([&] { return pool.freeWorkers() == 0; })) << "the game never took the worker";
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        signalWorker(worker, SIGKILL);
        if (ends == 2) {
            // The fresh worker ends too: the game is not played a third time.
            const bool replaced = signalWorker(nextWorker(pool, worker), SIGKILL);
            sender.join();
            ASSERT_TRUE(replaced) << "no fresh worker";
            EXPECT_EQ(played.outcome, PlayOutcome::FAILED);
        } else {
            sender.join();
            EXPECT_EQ(played.outcome, PlayOutcome::PLAYED);
            EXPECT_EQ(played.reached.digest, recorded.digest);
        }
        EXPECT_NE(pool.workerIds().at(0), worker) << ends;
        // And the pool plays on.
        ASSERT_EQ(pool.play(game, played), VerifierPool::Admission::PLAYED);
        EXPECT_EQ(played.reached.digest, recorded.digest) << ends;
    }
}
