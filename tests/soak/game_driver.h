#pragma once

// The headless game driver: the real screens, bodies, waves and score database
// on the null platform, played at full speed by a scripted
// player through title -> tutorial -> game -> results -> title, and checked
// after every pass and every screen change.

#include <sqlite3.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "input_players.h"
#include "renderer.h"
#include "replay.h"

constexpr std::size_t PATTERN_COUNT = 30;

struct GameReport {
    std::uint64_t seed = 0;
    PlayerKind player = PlayerKind::BOT;
    std::uint64_t passes = 0;       // frame-loop passes, all four screens
    std::uint64_t updates = 0;      // passes that advanced the game (the window was active)
    std::uint64_t gameUpdates = 0;  // updates of the game screen
    std::uint64_t drawn = 0;
    std::uint32_t waves = 0;  // waves started on the game screen
    std::array<std::uint32_t, PATTERN_COUNT> patterns{};
    std::uint32_t knocks = 0;       // knocks before the save
    std::int64_t storedScore = 0;   // the row written at game over
    std::uint32_t lateKnocks = 0;   // knocks among the enemies after the save
    std::int64_t shownScore = 0;    // g_score on the results screen: the late knocks count there
    std::uint64_t fingerprint = 0;  // of every game-screen update: equal fingerprints, equal games
    std::vector<std::string> violations;
};

struct DriverOptions {
    // Every this many passes the frame is drawn through App::draw; the others
    // do what a drawn frame does to the game (particles, view) without the pixels.
    std::uint32_t drawEvery = 16;
    // A game the player has not ended after this many updates is reported stuck.
    std::uint64_t stuckAfter = 1000000;
    // Called after the update of every pass, before its checks, with the screens
    // before and after it: tests break an invariant there on purpose.
    std::function<void(Screen before, Screen after)> afterUpdate;
    // Prints what the builds are compared by: the score and the fingerprint
    // every 60 game updates, and a digest of the pixels of every drawn frame.
    bool trace = false;
};

// Counts of the particle pool over the driver's life.
struct ParticleFigures {
    std::size_t peakActive = 0;           // most particles active at one time
    std::size_t objects = 0;              // particle objects in existence (active and pooled)
    std::size_t afterFirstBurst = 0;      // objects once the first hit burst was out; 0 before it
    std::uint32_t growthsAfterBurst = 0;  // passes that made new objects after that
    std::uint64_t lastGrowthGame = 0;     // the game (from 1) in which that last happened
};

class LogWatch;

class GameDriver {
public:
    // Brings up the world on a fresh temporary appdata folder and installs the
    // title screen as App::mainLoop does. Throws when start-up fails.
    explicit GameDriver(DriverOptions options = {});
    ~GameDriver();
    GameDriver(const GameDriver&) = delete;
    GameDriver& operator=(const GameDriver&) = delete;

    // Plays one whole game from the title screen back to it. The seed alone
    // decides everything the game does, whatever was played before.
    GameReport playGame(std::uint64_t seed, PlayerKind kind);

    // Shows a replay as the frame loop does, from the screen it finds to the
    // replay's end, then goes back to the title screen. Returns what the replay
    // ended with.
    ReplaySummary playReplay(Replay&& replay);

    // Releases the world as the end of the process would; returns what went
    // wrong on the way (voices left, audio misuse, logged problems). Called by
    // the destructor when not before.
    std::vector<std::string> shutDown();

    const ParticleFigures& particles() const { return m_particles; }
    // The temporary folder the game's appdata lives in.
    const std::string& folder() const { return m_folder; }

private:
    struct Rows {
        std::int64_t count = 0;
        std::int64_t lastId = -1;
        std::int64_t total = 0;
    };

    void beginGame(std::uint64_t seed);
    // One pass of the frame loop; returns the screen after it.
    Screen pass(InputPlayer& player, GameReport& report);
    void checkGameUpdate(GameReport& report);
    void checkParticles(GameReport& report);
    void screenChanged(Screen from, Screen to, GameReport& report);
    Rows readRows();
    std::int64_t storedScore(std::int64_t id);
    void violation(GameReport& report, const std::string& text);

    DriverOptions m_options;
    std::string m_folder;
    std::string m_dbPath;
    std::unique_ptr<LogWatch> m_log;
    sqlite3* m_observer = nullptr;  // a read-only connection of our own
    Camera m_titleCamera;           // the camera as the first title screen found it
    bool m_shutDown = false;

    // Per game.
    Input m_input;
    std::uint64_t m_passOnScreen = 0;
    std::int64_t m_previousScore = 0;
    std::int64_t m_knockSum = 0;
    bool m_saved = false;
    Rows m_rowsAtStart;
    std::uint64_t m_fingerprint = 0;
    std::size_t m_hiddenViolations = 0;
    std::uint32_t m_generatorWaves = 0;  // as the game screen's generator last counted them

    std::uint64_t m_games = 0;
    ParticleFigures m_particles;
    std::size_t m_activeBefore = 0;
};

// The temporary folder under $TMPDIR (or /tmp), created now.
std::string makeTemporaryFolder(const char* prefix);

#ifdef __EMSCRIPTEN__
// One line of the log, from the browser copy's glog (web_log.cpp).
void soakLogLine(int severity, const char* baseFilename, const std::string& message);
#endif
