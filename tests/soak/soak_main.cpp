// kolo_soak: many whole games in one process through the headless driver,
// every one checked; the figures of the run at the end. Exits 1 when any check
// failed.
//
//   kolo_soak [--games N] [--seed S] [--player mixed|bot|random|roamer] [--draw-every N]
//             [--stuck-after UPDATES] [--log-dir DIR] [--quiet] [--trace]
//   kolo_soak --replay FILE [--log-dir DIR]
//
// --keep-replays DIR copies each game's replay there as seed-S.kolorep (the
// board's tests post them).
//
// Game i is played with seed S + i, by the bot on even seeds and by the random
// player on odd ones (mixed). `kolo_soak --seed X --games 1` replays the game of
// seed X exactly: its line, fingerprint included, comes out the same. The
// roamer plays as the end-to-end tests do; --stuck-after fails every game that
// is not back on the title screen after that many updates. --trace prints the
// score and fingerprint every 60 game updates and a digest of every drawn
// frame: the Windows and browser builds must print exactly what this one does.
//
// --replay plays a replay file headless and prints "replay: updates=N score=S
// digest=D"; it exits 1 when that is not what the file recorded, and 4 (after
// a line on standard error) when the file cannot be played.
#include <glog/logging.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <utility>

#include "game_driver.h"
#include "record.h"
#include "replay_files.h"

namespace {

struct Options {
    std::uint64_t games = 200;
    std::uint64_t seed = 1;
    const char* player = "mixed";
    std::uint32_t drawEvery = 16;
    std::uint64_t stuckAfter = DriverOptions{}.stuckAfter;
    const char* logDir = nullptr;
    const char* replay = nullptr;
    const char* keepReplays = nullptr;
    bool quiet = false;
    bool trace = false;
};

int usage()
{
    std::fprintf(stderr,
                 "usage: kolo_soak [--games N] [--seed S] [--player mixed|bot|random|roamer] [--draw-every N]\n"
                 "                 [--stuck-after UPDATES] [--log-dir DIR] [--keep-replays DIR] [--quiet] [--trace]\n"
                 "       kolo_soak --replay FILE [--log-dir DIR]\n");
    return 2;
}

bool parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--quiet") {
            o.quiet = true;
        } else if (a == "--trace") {
            o.trace = true;
        } else if (a == "--games" && hasValue) {
            o.games = std::strtoull(argv[++i], nullptr, 10);
        } else if (a == "--seed" && hasValue) {
            o.seed = std::strtoull(argv[++i], nullptr, 10);
        } else if (a == "--player" && hasValue) {
            o.player = argv[++i];
        } else if (a == "--draw-every" && hasValue) {
            o.drawEvery = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (a == "--stuck-after" && hasValue) {
            o.stuckAfter = std::strtoull(argv[++i], nullptr, 10);
        } else if (a == "--replay" && hasValue) {
            o.replay = argv[++i];
        } else if (a == "--keep-replays" && hasValue) {
            o.keepReplays = argv[++i];
        } else if (a == "--log-dir" && hasValue) {
            o.logDir = argv[++i];
        } else {
            return false;
        }
    }
    const std::string p = o.player;
    return o.drawEvery > 0 && (p == "mixed" || p == "bot" || p == "random" || p == "roamer");
}

PlayerKind playerFor(const Options& o, std::uint64_t seed)
{
    if (std::strcmp(o.player, "bot") == 0) return PlayerKind::BOT;
    if (std::strcmp(o.player, "random") == 0) return PlayerKind::RANDOM;
    if (std::strcmp(o.player, "roamer") == 0) return PlayerKind::ROAMER;
    return seed % 2 == 0 ? PlayerKind::BOT : PlayerKind::RANDOM;
}

struct Totals {
    std::uint64_t games = 0;
    std::uint64_t botGames = 0;
    std::uint64_t randomGames = 0;
    std::uint64_t failedGames = 0;
    std::uint64_t passes = 0;
    std::uint64_t updates = 0;
    std::uint64_t gameUpdates = 0;
    std::uint64_t drawn = 0;
    std::uint64_t knocks = 0;
    std::uint64_t lateKnockGames = 0;
    std::array<std::uint64_t, PATTERN_COUNT> patterns{};
    std::uint32_t deepestWave = 0;
    std::uint64_t deepestSeed = 0;
    std::int64_t bestScore = -1;
    std::uint64_t bestSeed = 0;
    std::uint64_t longestGame = 0;  // updates in play
    std::uint64_t longestSeed = 0;

    void add(const GameReport& r)
    {
        games += 1;
        botGames += r.player == PlayerKind::BOT;
        randomGames += r.player == PlayerKind::RANDOM;
        failedGames += !r.violations.empty();
        passes += r.passes;
        updates += r.updates;
        gameUpdates += r.gameUpdates;
        drawn += r.drawn;
        knocks += r.knocks;
        lateKnockGames += r.lateKnocks > 0;
        for (std::size_t i = 0; i < PATTERN_COUNT; ++i) {
            patterns[i] += r.patterns[i];
        }
        if (r.waves > deepestWave) {
            deepestWave = r.waves;
            deepestSeed = r.seed;
        }
        if (r.gameUpdates > longestGame) {
            longestGame = r.gameUpdates;
            longestSeed = r.seed;
        }
        if (r.storedScore > bestScore) {
            bestScore = r.storedScore;
            bestSeed = r.seed;
        }
    }
};

void printGame(std::uint64_t index, const GameReport& r)
{
    std::printf("game %llu seed %llu %s: %llu updates (%llu in play), wave %u, %u knocks, score %lld stored",
                static_cast<unsigned long long>(index), static_cast<unsigned long long>(r.seed),
                playerName(r.player), static_cast<unsigned long long>(r.updates),
                static_cast<unsigned long long>(r.gameUpdates), r.waves, r.knocks,
                static_cast<long long>(r.storedScore));
    if (r.shownScore != r.storedScore) {
        std::printf(" (%lld shown)", static_cast<long long>(r.shownScore));
    }
    std::printf(", fingerprint %016llx\n", static_cast<unsigned long long>(r.fingerprint));
    for (const std::string& v : r.violations) {
        std::printf("  FAILED: %s\n", v.c_str());
    }
    if (!r.violations.empty()) {
        std::printf("  replay: kolo_soak --seed %llu --games 1 --player %s\n",
                    static_cast<unsigned long long>(r.seed), playerName(r.player));
    }
}

void printTotals(const Totals& t, const ParticleFigures& particles, double seconds)
{
    std::printf("\ngames: %llu (%llu bot, %llu random, %llu roamer), %llu with failed checks\n",
                static_cast<unsigned long long>(t.games), static_cast<unsigned long long>(t.botGames),
                static_cast<unsigned long long>(t.randomGames),
                static_cast<unsigned long long>(t.games - t.botGames - t.randomGames),
                static_cast<unsigned long long>(t.failedGames));
    std::printf("frames simulated: %llu updates (%llu on the game screen) in %llu passes, %llu drawn\n",
                static_cast<unsigned long long>(t.updates), static_cast<unsigned long long>(t.gameUpdates),
                static_cast<unsigned long long>(t.passes), static_cast<unsigned long long>(t.drawn));
    std::printf("patterns selected:");
    for (std::size_t i = 0; i < PATTERN_COUNT; ++i) {
        std::printf("%s%2zu:%-6llu", i % 10 == 0 ? "\n  " : " ", i,
                    static_cast<unsigned long long>(t.patterns[i]));
    }
    std::printf("\ndeepest wave: %u (seed %llu)\n", t.deepestWave,
                static_cast<unsigned long long>(t.deepestSeed));
    std::printf("longest game: %llu updates in play (seed %llu)\n",
                static_cast<unsigned long long>(t.longestGame), static_cast<unsigned long long>(t.longestSeed));
    std::printf("best stored score: %lld (seed %llu); %llu knocks before the saves\n",
                static_cast<long long>(t.bestScore), static_cast<unsigned long long>(t.bestSeed),
                static_cast<unsigned long long>(t.knocks));
    std::printf("games with knocks after the save (shown, not stored): %llu\n",
                static_cast<unsigned long long>(t.lateKnockGames));
    std::printf(
        "particle objects: %zu after the first hit burst, %zu at the end (the most ever active at once); "
        "grew on %u passes after that burst, last in game %llu of %llu\n",
        particles.afterFirstBurst, particles.objects, particles.growthsAfterBurst,
        static_cast<unsigned long long>(particles.lastGrowthGame), static_cast<unsigned long long>(t.games));
    std::printf("time: %.1f s\n", seconds);
}

void printSummary(const char* label, const ReplaySummary& s)
{
    std::printf("%s: updates=%lu score=%lld digest=%016llx\n", label, static_cast<unsigned long>(s.updates),
                static_cast<long long>(s.score), static_cast<unsigned long long>(s.digest));
}

int playReplay(const char* path)
{
    Replay replay;
    const ReplayError error = loadReplay(path, replay);
    if (error != ReplayError::NONE) {
        std::fprintf(stderr, "kolo_soak: %s: %s\n", path, replayErrorName(error));
        return EXIT_BAD_REPLAY;
    }
    const ReplaySummary recorded = replay.recorded;
    try {
        GameDriver driver;
        const ReplaySummary shown = driver.playReplay(std::move(replay));
        printSummary("replay", shown);
        if (shown.updates != recorded.updates || shown.score != recorded.score || shown.digest != recorded.digest) {
            printSummary("FAILED: the file recorded", recorded);
            return 1;
        }
    } catch (const std::exception& e) {
        std::printf("FAILED: %s\n", e.what());
        return 1;
    }
    return 0;
}

// The replay the game kept for its last row, copied out of the driver's folder.
bool keepReplay(const GameDriver& driver, const GameReport& report, const char* folder)
{
    const std::string name = std::to_string(g_lastRecordId) + "-" + std::to_string(report.storedScore) + REPLAY_EXTENSION;
    const std::string to = std::string(folder) + "/seed-" + std::to_string(report.seed) + REPLAY_EXTENSION;
    std::error_code error;
    std::filesystem::copy_file(driver.folder() + "/appdata/quillmoth/tumblox/replays/" + name, to,
                               std::filesystem::copy_options::overwrite_existing, error);
    if (error) {
        std::printf("FAILED: cannot keep the replay %s: %s\n", name.c_str(), error.message().c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parse(argc, argv, options)) {
        return usage();
    }
    google::InitGoogleLogging(argv[0]);
#ifndef __EMSCRIPTEN__  // the browser copy's log writes no files
    if (options.logDir) {
        FLAGS_log_dir = options.logDir;
    } else {
        // The driver reads the log through its sink; no files unless asked for.
        for (int s = google::GLOG_INFO; s < google::NUM_SEVERITIES; ++s) {
            google::SetLogDestination(s, "");
        }
    }
#endif

    if (options.replay) {
        return playReplay(options.replay);
    }

    const auto start = std::chrono::steady_clock::now();
    Totals totals;
    int status = 0;
    try {
        DriverOptions driverOptions;
        driverOptions.drawEvery = options.drawEvery;
        driverOptions.stuckAfter = options.stuckAfter;
        driverOptions.trace = options.trace;
        GameDriver driver(driverOptions);
        std::printf("kolo_soak: %llu games from seed %llu, player %s, a frame drawn every %u passes\n",
                    static_cast<unsigned long long>(options.games),
                    static_cast<unsigned long long>(options.seed), options.player, options.drawEvery);
        for (std::uint64_t i = 0; i < options.games; ++i) {
            const std::uint64_t seed = options.seed + i;
            const GameReport report = driver.playGame(seed, playerFor(options, seed));
            totals.add(report);
            if (options.keepReplays && !keepReplay(driver, report, options.keepReplays)) {
                status = 1;
            }
            if (!options.quiet || !report.violations.empty()) {
                printGame(i + 1, report);
            }
            std::fflush(stdout);
        }
        const ParticleFigures particles = driver.particles();
        const std::vector<std::string> problems = driver.shutDown();
        for (const std::string& p : problems) {
            std::printf("FAILED at shut-down: %s\n", p.c_str());
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        printTotals(totals, particles, seconds);
        status = totals.failedGames == 0 && problems.empty() && status == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::printf("FAILED: %s\n", e.what());
        status = 1;
    }
    std::printf("%s\n", status == 0 ? "soak passed" : "soak FAILED");
    return status;
}
