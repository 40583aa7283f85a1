// The score database against other processes: a program reading data.db at the
// moment of the save, and the game killed in the middle of its saves.
#include "record.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "child_process.h"
#include "db_files.h"
#include "log_capture.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using ::testing::IsEmpty;

namespace {

class RecordFaultsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_score = 0;
        g_lastRecordId = -1;
    }
    void TearDown() override { teardownRecords(); }

    // A data.db holding the given games, made and closed by the game itself.
    void storeGames(std::initializer_list<std::int64_t> scores)
    {
        ASSERT_TRUE(setupRecords(m_dbPath));
        for (std::int64_t score : scores) {
            g_score = score;
            ASSERT_TRUE(saveRecord());
        }
        teardownRecords();
    }

    TempDir m_temp{"kolo-faults"};
    std::string m_dbPath = m_temp.path() + "/data.db";
};

// Whether some process holds SQLite's pending byte for writing: a writer that
// wants the exclusive lock and is waiting for the readers to finish. (A reader
// holds it only for reading, and only for a moment.) fd stays open with the
// caller: closing any descriptor of the file drops all of the process's locks.
bool writerWaiting(int fd)
{
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0x40000000;  // SQLite's PENDING_BYTE
    lock.l_len = 1;
    return fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type == F_WRLCK;
}

TEST_F(RecordFaultsTest, SaveWaitsForAnotherProgramReadingTheDatabase)
{
    storeGames({100, 200});
    // Another program opens data.db and holds a read transaction until the
    // game's save is seen waiting for it, or for ten seconds at most (the
    // game may be slow to get there on a loaded machine).
    ChildProcess reader([&](int fd) {
        const int probe = open(m_dbPath.c_str(), O_RDONLY);
        sqlite3* db = nullptr;
        if (probe < 0 || sqlite3_open_v2(m_dbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
            sqlite3_exec(db, "BEGIN; SELECT count(*) FROM record_t;", nullptr, nullptr, nullptr) != SQLITE_OK)
            return report(fd, std::string("cannot read: ") + sqlite3_errmsg(db) + "\n");
        report(fd, "reading\n");
        bool waited = false;
        for (int ms = 0; ms < 10000 && !(waited = writerWaiting(probe)); ++ms)
            usleep(1000);
        const bool ended = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(db);
        close(probe);
        return report(fd, std::string(waited ? "the save waited" : "no save waited") +
                              (ended ? "" : ", commit failed") + "\n");
    });
    ASSERT_TRUE(reader.started());
    std::string line;
    ASSERT_TRUE(reader.readLine(line));
    ASSERT_EQ(line, "reading");

    LogCapture log;
    ASSERT_TRUE(setupRecords(m_dbPath));
    g_score = 300;
    EXPECT_TRUE(saveRecord());
    ASSERT_TRUE(reader.readLine(line));
    EXPECT_EQ(line, "the save waited");
    EXPECT_TRUE(reader.exitedCleanly());
    EXPECT_THAT(log.errors(), IsEmpty());
    teardownRecords();

    const DbContents contents = readDatabase(m_dbPath);
    EXPECT_EQ(contents.integrity, "ok");
    ASSERT_EQ(contents.scores.size(), 3u);
    EXPECT_EQ(contents.scores.rbegin()->first, g_lastRecordId);
    EXPECT_EQ(contents.scores.rbegin()->second, 300);
}

// Checks a database left by a killed saver: intact, every game known to be
// stored still there, and at most one game more than the saver reported (the
// one whose report the kill cut off). Returns the games now stored.
std::map<std::int64_t, std::int64_t> expectNothingLost(const std::string& path,
                                                       const std::map<std::int64_t, std::int64_t>& stored,
                                                       const std::map<std::int64_t, std::int64_t>& reported,
                                                       const std::string& round)
{
    const DbContents after = readDatabase(path);
    EXPECT_EQ(after.integrity, "ok") << round;
    std::size_t unreported = after.scores.size();
    for (const auto& known : {stored, reported}) {
        for (const auto& [id, score] : known) {
            const auto found = after.scores.find(id);
            if (found == after.scores.end()) {
                ADD_FAILURE() << round << ": game " << id << " (score " << score << ") was lost";
            } else {
                EXPECT_EQ(found->second, score) << round << ": game " << id;
            }
        }
    }
    for (const auto& [id, score] : after.scores)
        if (stored.count(id) || reported.count(id)) unreported -= 1;
    EXPECT_LE(unreported, 1u) << round;
    return after.scores;
}

// Reads "id score" lines until the end of the report or until `count` of them
// have come; returns how many came.
int readSaves(ChildProcess& saver, std::map<std::int64_t, std::int64_t>& reported, int count)
{
    int read = 0;
    std::string line;
    while (read < count && saver.readLine(line)) {
        std::istringstream in(line);
        std::int64_t id = 0;
        std::int64_t score = 0;
        if (in >> id >> score) {
            reported[id] = score;
            read += 1;
        }
    }
    return read;
}

TEST_F(RecordFaultsTest, KilledAtRandomMomentsOfItsSavesLosesNoStoredGame)
{
    storeGames({10, 20, 30});
    std::map<std::int64_t, std::int64_t> stored = readDatabase(m_dbPath).scores;
    std::mt19937 random(1415);
    int killedMidSave = 0;
    int killedBeforeASave = 0;
    const int rounds = 60;
    for (int round = 0; round < rounds; ++round) {
        const std::string name = "round " + std::to_string(round);
        // Kills at once (in the start-up, which may be rolling back the last
        // round's save) or after a few saves, a random fraction of a save later.
        const int savesFirst = static_cast<int>(random() % 4);
        const useconds_t delay = random() % 3000;
        std::map<std::int64_t, std::int64_t> reported;
        {
            ChildProcess saver([&](int fd) {
                if (!setupRecords(m_dbPath)) return false;
                for (std::int64_t score = 1000 * (round + 1);; ++score) {
                    g_score = score;
                    if (!saveRecord()) return false;
                    report(fd, std::to_string(g_lastRecordId) + " " + std::to_string(score) + "\n");
                }
            });
            ASSERT_TRUE(saver.started());
            const bool kept = readSaves(saver, reported, savesFirst) == savesFirst;
            ASSERT_TRUE(kept) << name << ": the saver stopped by itself";
            usleep(delay);
            saver.killNow();
            readSaves(saver, reported, INT32_MAX);
            const int status = saver.wait();
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << name << ": status " << status;
        }
        if (reported.empty()) killedBeforeASave += 1;
        if (fs::exists(m_dbPath + "-journal")) killedMidSave += 1;
        stored = expectNothingLost(m_dbPath, stored, reported, name);
        if (HasFailure()) return;
    }
    RecordProperty("killed_mid_save", killedMidSave);
    RecordProperty("killed_before_a_save_was_reported", killedBeforeASave);
    RecordProperty("games_stored", static_cast<int>(stored.size()));
    // Without a kill inside a write transaction the rounds would prove nothing.
    EXPECT_GT(killedMidSave, 0) << "of " << rounds << " rounds";
}

// A VFS over the default one that kills the process just before its Nth
// change to the disk (open of a journal, write, truncate, sync, delete), so
// that a save can be cut at every step it takes. Installed in a child only.
namespace kill_vfs {

struct File {
    sqlite3_file base;
    sqlite3_file* real;  // the default VFS's file, placed right after this one
};

sqlite3_vfs* g_real = nullptr;
int g_countdown = 0;  // 0: counting is off

void change()
{
    if (g_countdown > 0 && --g_countdown == 0) raise(SIGKILL);
}

sqlite3_file* real(sqlite3_file* f)
{
    return reinterpret_cast<File*>(f)->real;
}

int xClose(sqlite3_file* f)
{
    return real(f)->pMethods->xClose(real(f));
}
int xRead(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset)
{
    return real(f)->pMethods->xRead(real(f), buffer, amount, offset);
}
int xWrite(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset)
{
    change();
    return real(f)->pMethods->xWrite(real(f), buffer, amount, offset);
}
int xTruncate(sqlite3_file* f, sqlite3_int64 size)
{
    change();
    return real(f)->pMethods->xTruncate(real(f), size);
}
int xSync(sqlite3_file* f, int flags)
{
    change();
    return real(f)->pMethods->xSync(real(f), flags);
}
int xFileSize(sqlite3_file* f, sqlite3_int64* size)
{
    return real(f)->pMethods->xFileSize(real(f), size);
}
int xLock(sqlite3_file* f, int level)
{
    return real(f)->pMethods->xLock(real(f), level);
}
int xUnlock(sqlite3_file* f, int level)
{
    return real(f)->pMethods->xUnlock(real(f), level);
}
int xCheckReservedLock(sqlite3_file* f, int* out)
{
    return real(f)->pMethods->xCheckReservedLock(real(f), out);
}
int xFileControl(sqlite3_file* f, int op, void* arg)
{
    return real(f)->pMethods->xFileControl(real(f), op, arg);
}
int xSectorSize(sqlite3_file* f)
{
    return real(f)->pMethods->xSectorSize(real(f));
}
int xDeviceCharacteristics(sqlite3_file* f)
{
    return real(f)->pMethods->xDeviceCharacteristics(real(f));
}

// Version 1: no shared memory or memory mapping, which a rollback journal
// without mmap never asks for.
sqlite3_io_methods makeMethods()
{
    sqlite3_io_methods m{};
    m.iVersion = 1;
    m.xClose = xClose;
    m.xRead = xRead;
    m.xWrite = xWrite;
    m.xTruncate = xTruncate;
    m.xSync = xSync;
    m.xFileSize = xFileSize;
    m.xLock = xLock;
    m.xUnlock = xUnlock;
    m.xCheckReservedLock = xCheckReservedLock;
    m.xFileControl = xFileControl;
    m.xSectorSize = xSectorSize;
    m.xDeviceCharacteristics = xDeviceCharacteristics;
    return m;
}
const sqlite3_io_methods g_methods = makeMethods();

int xOpen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags)
{
    if (flags & SQLITE_OPEN_MAIN_JOURNAL) change();
    File* file = reinterpret_cast<File*>(f);
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    const int rc = g_real->xOpen(g_real, name, file->real, flags, outFlags);
    file->base.pMethods = file->real->pMethods != nullptr ? &g_methods : nullptr;
    return rc;
}
int xDelete(sqlite3_vfs*, const char* name, int syncDir)
{
    change();
    return g_real->xDelete(g_real, name, syncDir);
}
int xAccess(sqlite3_vfs*, const char* name, int flags, int* out)
{
    return g_real->xAccess(g_real, name, flags, out);
}
int xFullPathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    return g_real->xFullPathname(g_real, name, size, out);
}
int xRandomness(sqlite3_vfs*, int size, char* out)
{
    return g_real->xRandomness(g_real, size, out);
}
int xSleep(sqlite3_vfs*, int microseconds)
{
    return g_real->xSleep(g_real, microseconds);
}
int xCurrentTime(sqlite3_vfs*, double* now)
{
    return g_real->xCurrentTime(g_real, now);
}
int xGetLastError(sqlite3_vfs*, int size, char* out)
{
    return g_real->xGetLastError(g_real, size, out);
}

sqlite3_vfs g_vfs;

// Makes the killing VFS the default for every later connection of this process.
bool install()
{
    g_real = sqlite3_vfs_find(nullptr);
    if (g_real == nullptr) return false;
    g_vfs = sqlite3_vfs{};
    g_vfs.iVersion = 1;
    g_vfs.szOsFile = static_cast<int>(sizeof(File)) + g_real->szOsFile;
    g_vfs.mxPathname = g_real->mxPathname;
    g_vfs.zName = "kill";
    g_vfs.xOpen = xOpen;
    g_vfs.xDelete = xDelete;
    g_vfs.xAccess = xAccess;
    g_vfs.xFullPathname = xFullPathname;
    g_vfs.xRandomness = xRandomness;
    g_vfs.xSleep = xSleep;
    g_vfs.xCurrentTime = xCurrentTime;
    g_vfs.xGetLastError = xGetLastError;
    return sqlite3_vfs_register(&g_vfs, 1) == SQLITE_OK;
}

// Counts from now on; the process dies before change number `at`.
void arm(int at)
{
    g_countdown = at;
}

}  // namespace kill_vfs

TEST_F(RecordFaultsTest, KilledAtEveryStepOfASaveLosesNoStoredGame)
{
    storeGames({10, 20, 30});
    std::map<std::int64_t, std::int64_t> stored = readDatabase(m_dbPath).scores;
    // Step by step: the game starts (rolling back what the last kill left),
    // then saves one game and dies before its Nth change to the disk; the
    // first N at which it lives through the save ends the sweep.
    bool committedBefore = false;
    int completedAt = 0;
    for (int at = 1; at < 100 && completedAt == 0; ++at) {
        const std::string name = "killed before change " + std::to_string(at);
        const std::int64_t score = 5000 + at;
        std::map<std::int64_t, std::int64_t> reported;
        ChildProcess saver([&](int fd) {
            if (!kill_vfs::install() || !setupRecords(m_dbPath)) return false;
            kill_vfs::arm(at);
            g_score = score;
            if (!saveRecord()) return false;
            report(fd, std::to_string(g_lastRecordId) + " " + std::to_string(score) + "\n");
            teardownRecords();
            return true;
        });
        ASSERT_TRUE(saver.started());
        readSaves(saver, reported, 1);
        const int status = saver.wait();
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            completedAt = at;
            ASSERT_EQ(reported.size(), 1u) << name;
        } else {
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << name << ": status " << status;
        }
        const auto before = stored;
        stored = expectNothingLost(m_dbPath, before, reported, name);
        // The save commits at one step: from there on every cut keeps the game.
        bool committed = false;
        for (const auto& [id, s] : stored)
            committed = committed || (s == score && !before.count(id));
        if (committedBefore && completedAt == 0) {
            EXPECT_TRUE(committed) << name << ": the game came and went";
        }
        committedBefore = committedBefore || committed;
        if (HasFailure()) return;
    }
    ASSERT_NE(completedAt, 0) << "the save never completed";
    RecordProperty("changes_in_a_save", completedAt - 1);
    // A journalled save writes the journal, syncs it, writes the database,
    // syncs it and deletes the journal: fewer steps means it was not cut at each.
    EXPECT_GE(completedAt - 1, 5);
}

}  // namespace
