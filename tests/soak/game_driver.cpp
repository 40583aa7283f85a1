// The headless game driver: passes of the frame loop over the real screens,
// with the checks made after every pass and every change of screen.
#include "game_driver.h"

#include <glog/logging.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "app.h"
#include "app_replay.h"
#include "audio.h"
#include "dib_section.h"
#include "enemy.h"
#include "enemy_generator.h"
#include "frame_step.h"
#include "game_shutdown.h"
#include "game_state.h"
#include "host_requests.h"
#include "particle.h"
#include "platform/null/null_platform.h"
#include "player.h"
#include "record.h"
#include "record_state.h"
#include "replay_screen.h"
#include "screen_host.h"
#include "thread.h"
#include "title_state.h"
#include "tutorial_state.h"
#include "window.h"
#include "util.h"

namespace {

// The player's hit burst: the first one sets the size of the particle pool.
constexpr std::size_t HIT_BURST = 1000;
// Violations written out per game; the rest are only counted.
constexpr std::size_t VIOLATIONS_SHOWN = 8;

Screen currentScreen()
{
    const IState* state = g_pGameProcess->m_state;
    if (!state) return Screen::NONE;
    switch (state->kind()) {
    case ScreenKind::TITLE: return Screen::TITLE;
    case ScreenKind::TUTORIAL: return Screen::TUTORIAL;
    case ScreenKind::GAME: return Screen::GAME;
    case ScreenKind::RESULTS: return Screen::RESULTS;
    }
    return Screen::NONE;
}

// The sounds a screen starts and has to stop when it is left.
struct ScreenSound {
    Screen screen;
    Sound sound;
    const char* name;
};
const ScreenSound SCREEN_SOUNDS[] = {
    {Screen::TITLE, SND_TUMBLOX, "tumblox.wav"}, {Screen::GAME, SND_NE4, "ne4.wav"},
    {Screen::GAME, SND_SAKURA, "sakura.wav"},    {Screen::GAME, SND_TT, "tt.wav"},
    {Screen::RESULTS, SND_RESULT, "result.wav"}, {Screen::RESULTS, SND_RESULT_HIGH, "result_high.wav"},
};

bool playing(Sound s)
{
    return nullVoiceState(g_waves[s]->m_voice).playing;
}

// One word for each of the game's generators, and more for the driver's own.
std::uint32_t seedWord(std::uint64_t seed, std::uint64_t stream)
{
    SoakRandom r(seed * 0x100000001b3ull + stream);
    return static_cast<std::uint32_t>(r.next() >> 32);
}

// The results screen shows when each row was stored, SQLite's CURRENT_TIMESTAMP.
// Every connection of the process reads "now" through this instead of the
// system clock: 2026-01-01 12:00 UTC, so that a seed draws the same pixels on
// every run and every build.
void fixSqliteClock()
{
    static sqlite3_vfs fixed;
    if (fixed.zName) return;
    fixed = *sqlite3_vfs_find(nullptr);
    fixed.zName = "kolo-soak-fixed-clock";
    fixed.xCurrentTime = [](sqlite3_vfs*, double* now) {
        *now = 2461042.0;  // Julian day
        return SQLITE_OK;
    };
    if (fixed.iVersion >= 2) {
        fixed.xCurrentTimeInt64 = [](sqlite3_vfs*, sqlite3_int64* now) {
            *now = 2461042ll * 86400000;  // in milliseconds
            return SQLITE_OK;
        };
    }
    sqlite3_vfs_register(&fixed, 1);
}

}  // namespace

// Reads the log as it is written: the wave generator's choices ("selected N"),
// and every warning or error, each of which is a violation in a soak.
#ifdef __EMSCRIPTEN__
// The browser's glog has no sinks: the soak's own copy of it (web_log.cpp)
// hands every line to soakLogLine instead.
class LogWatch {
public:
    LogWatch() { s_current = this; }
    ~LogWatch() { s_current = nullptr; }
    static LogWatch* s_current;
#else
class LogWatch : public google::LogSink {
public:
    LogWatch() { google::AddLogSink(this); }
    ~LogWatch() override { google::RemoveLogSink(this); }

    using google::LogSink::send;
    void send(google::LogSeverity severity, const char*, const char* baseFilename, int,
              const google::LogMessageTime&, const char* message, std::size_t length) override
    {
        receive(severity, baseFilename, std::string(message, length));
    }
#endif

    void receive(int severity, const char* baseFilename, const std::string& text)
    {
        if (severity >= google::GLOG_WARNING) {
            m_problems.push_back(std::string(baseFilename) + ": " + text);
        } else if (std::strcmp(baseFilename, "enemy_generator.cpp") == 0 && text.rfind("selected ", 0) == 0) {
            m_selected.push_back(std::atoi(text.c_str() + 9));
        }
    }

    std::vector<int> m_selected;
    std::vector<std::string> m_problems;
};

#ifdef __EMSCRIPTEN__
LogWatch* LogWatch::s_current = nullptr;

void soakLogLine(int severity, const char* baseFilename, const std::string& message)
{
    if (LogWatch::s_current) LogWatch::s_current->receive(severity, baseFilename, message);
}
#endif

std::string makeTemporaryFolder(const char* prefix)
{
#ifdef _WIN32
    // No mkdtemp: names until one is new.
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "-%08x", static_cast<unsigned>(random()));
        const std::filesystem::path folder = std::filesystem::temp_directory_path() / (prefix + std::string(suffix));
        std::error_code error;
        if (std::filesystem::create_directory(folder, error)) return folder.string();
    }
    throw std::runtime_error(std::string("cannot create a folder ") + prefix + " for the soak");
#else
    std::string pattern = (std::filesystem::temp_directory_path() / prefix).string() + "-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("cannot create " + pattern);
    }
    return pattern;
#endif
}

GameDriver::GameDriver(DriverOptions options) : m_options(std::move(options)), m_log(new LogWatch())
{
    m_folder = makeTemporaryFolder("kolo-soak");
    // The game appends "\quillmoth\tumblox\data.db": natively one file name, which
    // this keeps inside the folder.
    const std::string appdata = m_folder + "/appdata";
#ifdef _WIN32
    // There the backslashes are folders, which the program's start-up makes.
    _putenv_s("appdata", appdata.c_str());
    std::filesystem::create_directories(std::filesystem::path(appdata + DATABASE_SUFFIX).parent_path());
#else
    ::setenv("appdata", appdata.c_str(), 1);
#endif
    resetNullPlatform();
    fixSqliteClock();
    if (!App::setup() || !appDataPath(DATABASE_SUFFIX, m_dbPath) ||
        sqlite3_open_v2(m_dbPath.c_str(), &m_observer, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        shutDown();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
        throw std::runtime_error("the game did not start: " +
                                 (m_log->m_problems.empty() ? std::string("?") : m_log->m_problems.back()));
    }
    // As App::mainLoop starts.
    g_pGameProcess->changeState(new TitleState());
    m_titleCamera = *g_pCamera;
}

GameDriver::~GameDriver()
{
    shutDown();
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

std::vector<std::string> GameDriver::shutDown()
{
    std::vector<std::string> problems;
    if (m_shutDown) {
        return problems;
    }
    m_shutDown = true;
    if (m_observer) {
        sqlite3_close(m_observer);
        m_observer = nullptr;
    }
    shutDownGame();
    if (!nullSoundReleased()) {
        problems.push_back("the audio engine or a voice outlived the shut-down");
    }
    for (const std::string& m : nullSoundMisuse()) {
        problems.push_back("audio: " + m);
    }
    for (const std::string& p : m_log->m_problems) {
        problems.push_back("logged " + p);
    }
    return problems;
}

GameReport GameDriver::playGame(std::uint64_t seed, PlayerKind kind)
{
    GameReport report;
    report.seed = seed;
    report.player = kind;
    if (currentScreen() != Screen::TITLE) {
        violation(report, "a game has to start on the title screen");
        return report;
    }
    beginGame(seed);
    const std::unique_ptr<InputPlayer> player = makePlayer(kind, seedWord(seed, 7));
    for (;;) {
        const Screen before = currentScreen();
        const Screen after = pass(*player, report);
        if (before == Screen::RESULTS && after == Screen::TITLE) {
            break;
        }
        if (report.updates > m_options.stuckAfter) {
            violation(report, "no end after " + std::to_string(report.updates) + " updates");
            break;
        }
    }

    report.waves = static_cast<std::uint32_t>(m_log->m_selected.size());
    // The log's count against the generator's own; the update that left the game
    // screen may have started one more wave.
    if (report.waves < m_generatorWaves || report.waves > m_generatorWaves + 1) {
        violation(report, std::to_string(report.waves) + " wave choices logged for " +
                              std::to_string(m_generatorWaves) + " waves started");
    }
    for (int p : m_log->m_selected) {
        if (p < 0 || static_cast<std::size_t>(p) >= PATTERN_COUNT) {
            violation(report, "pattern " + std::to_string(p) + " selected");
        } else {
            report.patterns[static_cast<std::size_t>(p)] += 1;
        }
    }
    for (const std::string& p : m_log->m_problems) {
        violation(report, "logged " + p);
    }
    for (const std::string& m : nullSoundMisuse()) {
        violation(report, "audio: " + m);
    }
    report.fingerprint = m_fingerprint;
    if (m_hiddenViolations > 0) {
        report.violations.push_back("and " + std::to_string(m_hiddenViolations) + " more");
    }
    return report;
}

void GameDriver::beginGame(std::uint64_t seed)
{
    // Everything a game draws on comes from the seed. The camera is the one piece
    // of the world a game inherits from the last (its eye eases, never lands);
    // each game starts it where the first title screen found it.
    particleRandom().seed(seedWord(seed, 1));
    waveRandom().seed(seedWord(seed, 2));
    gameRandom().seed(seedWord(seed, 3));
    recordRandom().seed(seedWord(seed, 4));
    titleRandom().seed(seedWord(seed, 5));
    crtSeed(seedWord(seed, 6));
    *g_pCamera = m_titleCamera;
    g_pRenderer->m_view = g_pCamera->viewMatrix();
    g_nullPlatform.clock = 0;
    g_pWindow->m_pressCount = 0;
    m_input = Input{};

    m_games += 1;
    m_passOnScreen = 0;
    m_previousScore = g_score;
    m_knockSum = 0;
    m_saved = false;
    m_rowsAtStart = readRows();
    m_fingerprint = DIGEST_START;
    m_hiddenViolations = 0;
    m_generatorWaves = 0;
    m_log->m_selected.clear();
    m_log->m_problems.clear();
}

Screen GameDriver::pass(InputPlayer& player, GameReport& report)
{
    const Screen before = currentScreen();
    const float fw = static_cast<float>(g_pDIBSection->m_width);
    const float fh = static_cast<float>(g_pDIBSection->m_height);

    // The frame loop's pass (App::runLoop) with the pacing left out: every pass
    // advances the particles and sets the view as a drawn frame does, and one
    // pass in drawEvery draws the frame itself.
    applyAddedLives();
    g_nullPlatform.clientWidth = m_input.clientWidth;
    g_nullPlatform.clientHeight = m_input.clientHeight;
    std::int32_t cw = 0;
    std::int32_t ch = 0;
    g_pWindow->clientSize(cw, ch);
    const PresentRect rect = presentedRect(static_cast<float>(cw), static_cast<float>(ch), fw, fh);
    g_pMouse->m_destX = rect.x;
    g_pMouse->m_destY = rect.y;
    g_pMouse->m_destWidth = rect.width;
    g_pMouse->m_destHeight = rect.height;

    pumpMessages();
    // What the window procedure would have seen during the pump.
    m_input.presses = 0;
    player.act(before, m_passOnScreen, m_input);
    g_nullPlatform.cursorX = m_input.cursorX;
    g_nullPlatform.cursorY = m_input.cursorY;
    g_pWindow->m_pressCount += m_input.presses;
    g_pWindow->m_active = m_input.active;

    bool updated = false;
    if (!g_paused && g_pWindow->m_active) {
        g_pMouse->m_clicked = g_pWindow->m_pressCount > 0;
        g_pWindow->m_pressCount = 0;
        recordReplayInput();
        g_pGameProcess->update(FRAME_STEP);
        replayAfterUpdate();
        updated = true;
    }
    const Screen after = currentScreen();
    if (m_options.afterUpdate) {
        m_options.afterUpdate(before, after);
    }

    report.passes += 1;
    if (updated) {
        report.updates += 1;
        if (before == Screen::GAME) {
            report.gameUpdates += 1;
        }
    }
    checkParticles(report);
    if (after != before) {
        screenChanged(before, after, report);
        m_passOnScreen = 0;
    } else {
        m_passOnScreen += 1;
        if (updated && after == Screen::GAME) {
            checkGameUpdate(report);
        }
    }

    g_pParticleGroup->update(1);
    m_activeBefore = g_pParticleGroup->activeCount();
    g_pRenderer->setProjection(perspective(fw / fh));
    g_pRenderer->m_view = g_pCamera->viewMatrix();
    replayFrameDrawn();
    if (report.passes % m_options.drawEvery == 0) {
        g_pDIBSection->clear();
        App::draw();
        g_pWindow->present(*g_pDIBSection, static_cast<std::int32_t>(rect.x),
                           static_cast<std::int32_t>(rect.y), static_cast<std::int32_t>(rect.width),
                           static_cast<std::int32_t>(rect.height));
        report.drawn += 1;
        if (m_options.trace) {
            std::uint64_t digest = DIGEST_START;
            const std::size_t count = std::size_t{g_pDIBSection->m_width} * g_pDIBSection->m_height;
            for (std::size_t i = 0; i < count; ++i) {
                mixDigest(digest, g_pDIBSection->m_pixels[i]);
            }
            std::printf("  pass %llu frame %016llx\n", static_cast<unsigned long long>(report.passes),
                        static_cast<unsigned long long>(digest));
        }
    }
    // The clock as the loop's sleeps would move it: 1000 / 60 ms a pass.
    g_nullPlatform.clock = static_cast<std::uint32_t>(report.passes * 1000 / 60);
    return after;
}

namespace {
bool s_replayEnded = false;
}  // namespace

ReplaySummary GameDriver::playReplay(Replay&& replay)
{
    const float fw = static_cast<float>(g_pDIBSection->m_width);
    const float fh = static_cast<float>(g_pDIBSection->m_height);
    s_replayEnded = false;
    startReplay(std::move(replay), [] { s_replayEnded = true; });
    for (std::uint64_t passes = 1; !s_replayEnded; ++passes) {
        if (feedReplayInput()) {
            g_pGameProcess->update(FRAME_STEP);
            replayAfterUpdate();
        }
        if (passes % m_options.drawEvery == 0) {
            g_pParticleGroup->update(m_options.drawEvery);
            g_pRenderer->setProjection(perspective(fw / fh));
            g_pRenderer->m_view = g_pCamera->viewMatrix();
            g_pDIBSection->clear();
            App::draw();
        }
    }
    g_pGameProcess->changeState(new TitleState());
    return replayResult();
}

void GameDriver::checkGameUpdate(GameReport& report)
{
    // Every knock of this update: the enemies it sent flying, each holding its gain.
    std::int64_t gains = 0;
    std::uint32_t knocks = 0;
    for (const Enemy* e : g_enemyList) {
        if (e->m_stat == E_ST_FUTTOBI && e->m_statCount == 0) {
            gains += e->m_point;
            knocks += 1;
        }
    }
    if (g_score - m_previousScore != gains) {
        violation(report, "the score rose by " + std::to_string(g_score - m_previousScore) +
                              " in an update whose knocks gained " + std::to_string(gains));
    }
    m_previousScore = g_score;
    // The save comes in the player's update, before the contacts: the knocks of
    // that update and of every later one are not in the stored score.
    if (!m_saved && g_lastRecordId != -1) {
        m_saved = true;
    }
    if (m_saved) {
        report.lateKnocks += knocks;
    } else {
        m_knockSum += gains;
        report.knocks += knocks;
    }

    m_generatorWaves = static_cast<GameState*>(g_pGameProcess->m_state)->m_generator.m_waveCount;

    m_fingerprint = mixWorldDigest(m_fingerprint);
    if (m_options.trace && report.gameUpdates % 60 == 0) {
        std::printf("  update %llu score %lld fingerprint %016llx\n",
                    static_cast<unsigned long long>(report.gameUpdates), static_cast<long long>(g_score),
                    static_cast<unsigned long long>(m_fingerprint));
    }
}

void GameDriver::checkParticles(GameReport& report)
{
    // Emission takes spent particles first and makes new ones only when none is
    // left, so the objects in existence are always exactly the most that were
    // ever active at once.
    ParticleGroup& group = *g_pParticleGroup;
    const std::size_t active = group.activeCount();
    const std::size_t objects = active + group.pooledCount();
    m_particles.peakActive = std::max(m_particles.peakActive, active);
    if (objects != m_particles.peakActive) {
        violation(report, std::to_string(objects) + " particle objects where at most " +
                              std::to_string(m_particles.peakActive) + " were ever active");
    }
    if (m_particles.afterFirstBurst == 0) {
        if (active >= m_activeBefore + HIT_BURST) {
            m_particles.afterFirstBurst = objects;
        }
    } else if (objects > m_particles.objects) {
        m_particles.growthsAfterBurst += 1;
        m_particles.lastGrowthGame = m_games;
    }
    m_particles.objects = objects;
}

void GameDriver::screenChanged(Screen from, Screen to, GameReport& report)
{
    const std::string left = std::string("the ") + screenName(from) + " screen";
    const bool expected = (from == Screen::TITLE && to == Screen::TUTORIAL) ||
                          (from == Screen::TUTORIAL && to == Screen::GAME) ||
                          (from == Screen::GAME && to == Screen::RESULTS) ||
                          (from == Screen::RESULTS && to == Screen::TITLE);
    if (!expected) {
        violation(report, left + " led to the " + screenName(to) + " screen");
    }
    if (!g_enemyList.empty()) {
        violation(report, std::to_string(g_enemyList.size()) + " enemies left after " + left + " was left");
    }
    for (const ScreenSound& s : SCREEN_SOUNDS) {
        if (s.screen != to && playing(s.sound)) {
            violation(report, std::string(s.name) + " still playing after " + left + " was left");
        }
    }

    if (to == Screen::GAME) {
        m_previousScore = g_score;
        if (g_score != 0 || g_lastRecordId != -1) {
            violation(report, "a game started with score " + std::to_string(g_score) + " and record id " +
                                  std::to_string(g_lastRecordId));
        }
    }
    if (from == Screen::GAME) {
        // The click that leaves can come in the very update that saves.
        m_saved = m_saved || g_lastRecordId != -1;
        report.shownScore = g_score;
    }

    const Rows rows = readRows();
    const std::int64_t newRows = rows.count - m_rowsAtStart.count;
    if (newRows != (m_saved ? 1 : 0)) {
        violation(report, std::to_string(newRows) + " new rows when " + left + " was left");
    }
    if (to == Screen::RESULTS) {
        if (!m_saved) {
            violation(report, "the game was left without its score stored");
        } else {
            report.storedScore = storedScore(g_lastRecordId);
            if (rows.lastId != g_lastRecordId || report.storedScore != m_knockSum) {
                violation(report, "row " + std::to_string(rows.lastId) + " (saved as " +
                                      std::to_string(g_lastRecordId) + ") holds " +
                                      std::to_string(report.storedScore) + ", the knocks gained " +
                                      std::to_string(m_knockSum));
            }
        }
    }
    const std::int64_t due = m_rowsAtStart.total + (m_saved ? m_knockSum : 0);
    if (rows.total != due) {
        violation(report, "the stored scores sum to " + std::to_string(rows.total) + " where " +
                              std::to_string(due) + " was due: an earlier row changed");
    }
}

GameDriver::Rows GameDriver::readRows()
{
    Rows rows;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(m_observer,
                           "SELECT count(*), coalesce(max(id), -1), coalesce(sum(score), 0) FROM record_t",
                           -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
        rows.count = sqlite3_column_int64(statement, 0);
        rows.lastId = sqlite3_column_int64(statement, 1);
        rows.total = sqlite3_column_int64(statement, 2);
    } else {
        rows.count = -1;
    }
    // Finalised at once: a read left open would hold the lock the game's save needs.
    sqlite3_finalize(statement);
    return rows;
}

std::int64_t GameDriver::storedScore(std::int64_t id)
{
    std::int64_t score = -1;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(m_observer, "SELECT score FROM record_t WHERE id = ?", -1, &statement, nullptr) ==
            SQLITE_OK &&
        sqlite3_bind_int64(statement, 1, id) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
        score = sqlite3_column_int64(statement, 0);
    }
    sqlite3_finalize(statement);
    return score;
}

void GameDriver::violation(GameReport& report, const std::string& text)
{
    if (report.violations.size() < VIOLATIONS_SHOWN) {
        report.violations.push_back(text);
    } else {
        m_hiddenViolations += 1;
    }
}
