/*
 * Exercises the score storage against real SQLite files in a temporary directory, comparing both
 * the returned values and the exact error lines logged. The base fixture resets the global score
 * and last id and closes the database after each test; the derived one also opens a fresh database
 * first. Tests drive the global table and connection, then often look at the file itself, by path
 * or as raw bytes. Tests in which setup should fail, or the file needs preparing, start from the
 * base fixture.
 */
#include "record.h"

#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <glog/logging.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "child_process.h"
#include "db_files.h"
#include "log_capture.h"
#include "temp_dir.h"
#include "time_zone.h"
#include "sqlite3_connector.h"

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;

namespace {

class RecordFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No database is opened here, only the path is built. The two globals outlive a test, so
        // without the reset a score or id saved by one test would be the starting state of the
        // next.
        m_dbPath = m_dir + "/data.db";
        g_score = 0;
        g_lastRecordId = -1;
    }
    // Runs before the fixture's members are destroyed, so the connection closes while m_temp still
    // exists. Some tests have already called teardownRecords() or never set anything up, so it
    // must cope with nothing being open.
    void TearDown() override { teardownRecords(); }
    std::vector<std::string> filesInDir() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir))
            names.push_back(entry.path().filename());
        return names;
    }

    // The order matters: m_dir is initialised from m_temp.path(), so m_temp has to be declared
    // first.
    TempDir m_temp{"kolo-rec"};
    std::string m_dir = m_temp.path();
    std::string m_dbPath;
    LogCapture m_errors;
};

// With the table set up on a fresh data.db.
class RecordTableTest : public RecordFilesTest {
protected:
    void SetUp() override
    {
        RecordFilesTest::SetUp();
        // A fatal failure in SetUp makes googletest skip the test body, so the tests can use
        // g_pRecordTable and g_pConector without checking for null.
        ASSERT_TRUE(setupRecords(m_dbPath));
    }
    // insert() writes the new id into the record it is given, so the copy is pushed after the
    // call. The result lines up with scores by index: store({10, 20})[1].id is the id of the 20.
    std::vector<ScoreRecord> store(const std::vector<std::int64_t>& scores)
    {
        std::vector<ScoreRecord> records;
        for (std::int64_t score : scores) {
            ScoreRecord record{-1, score};
            EXPECT_TRUE(g_pRecordTable->insert(record));
            records.push_back(record);
        }
        return records;
    }
    // Through the game's own connection: its statements may hold the file's read lock.
    void exec(const char* sql)
    {
        auto statement = g_pConector->prepare(sql);
        ASSERT_NE(statement, nullptr);
        ASSERT_EQ(statement->step(), STEP_DONE);
    }
};

TEST_F(RecordTableTest, CreatesTheTableWithItsSchema)
{
    EXPECT_EQ(queryText(m_dbPath, "SELECT sql FROM sqlite_master WHERE name = 'record_t'"),
              "CREATE TABLE record_t (id INTEGER PRIMARY KEY ASC AUTOINCREMENT,  score INTEGER,  "
              "insert_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP)");
    EXPECT_EQ(g_pRecordTable->create(), RES_E_ALREADY_CREATED);
    EXPECT_EQ(g_pRecordTable->destroy(), RES_OK);
    EXPECT_EQ(g_pRecordTable->destroy(), RES_E_NOT_CREATED);
    // destroy leaves no statement behind, so the connection can close.
    EXPECT_EQ(g_pConector->close(), RES_OK);
    ASSERT_EQ(g_pConector->open(m_dbPath.c_str()), RES_OK);
    EXPECT_EQ(g_pRecordTable->create(), RES_OK);
    EXPECT_THAT(m_errors.errors(), IsEmpty());
}

TEST_F(RecordTableTest, InsertGivesEachGameANewIdNeverReused)
{
    auto records = store({10, 20});
    EXPECT_GT(records[1].id, records[0].id);
    EXPECT_EQ(queryText(m_dbPath, "SELECT score FROM record_t WHERE id = " + std::to_string(records[1].id)),
              "20");
    // Removing the newest row is the case that matters. A plain INTEGER PRIMARY KEY takes the
    // largest id present plus one, so with ids 1 and 2 it would hand out 2 again; AUTOINCREMENT
    // remembers the highest id used and gives 3.
    exec("DELETE FROM record_t WHERE score = 20");
    EXPECT_GT(store({30})[0].id, records[1].id);
}

TEST_F(RecordTableTest, SaveRecordStoresTheCurrentGameAndRemembersItsId)
{
    g_score = 1234;
    ASSERT_TRUE(saveRecord());
    EXPECT_NE(g_lastRecordId, -1);
    EXPECT_EQ(queryText(m_dbPath, "SELECT score FROM record_t WHERE id = " + std::to_string(g_lastRecordId)),
              "1234");
    EXPECT_THAT(m_errors.errors(), IsEmpty());
}

TEST_F(RecordTableTest, StoredGamesSurviveARestart)
{
    store({5, 6});
    teardownRecords();
    ASSERT_TRUE(setupRecords(m_dbPath));
    RecordStats stats{};
    ASSERT_TRUE(g_pRecordTable->computeStats({-1, 6}, stats));
    EXPECT_EQ(stats.total, 2);
}

struct StatsCase {
    // Becomes the last part of the test name, so it must be unique in the suite and made of
    // letters, digits or underscores.
    const char* name;
    std::vector<std::int64_t> stored;
    // Rated without being stored, so it counts in the mean and total only if it also appears in
    // stored.
    std::int64_t score;
    std::int64_t rank;
    double mean;
    double standardScore;
    std::int64_t total;
};

// googletest finds PrintTo by argument-dependent lookup, so it has to sit in the namespace of
// StatsCase. Otherwise a failing case may be shown as raw bytes.
void PrintTo(const StatsCase& c, std::ostream* os)
{
    *os << c.name;
}

class RecordStatsTest : public RecordTableTest, public ::testing::WithParamInterface<StatsCase> {};

TEST_P(RecordStatsTest, ComputesRankMeanStandardScoreAndTotal)
{
    const StatsCase& c = GetParam();
    store(c.stored);
    RecordStats stats{};
    ASSERT_TRUE(g_pRecordTable->computeStats({-1, c.score}, stats));
    // Rank is one plus the number of stored scores strictly higher. For 200 among {100, 200, 200,
    // 300} only the 300 counts, giving 2; an empty table gives 1.
    EXPECT_EQ(stats.rank, c.rank);
    EXPECT_DOUBLE_EQ(stats.mean, c.mean);
    // Two means are involved: the numerator uses the exact one, the deviation the truncated one.
    // {1, 2} with score 2 gives (2 - 1.5) * 10 / sqrt(0.5) + 50 = 57.0711. With a deviation of 0,
    // as for {7, 7, 7}, the result is 50.
    EXPECT_NEAR(stats.standardScore, c.standardScore, 1e-6);
    EXPECT_EQ(stats.total, c.total);
}

// Standard scores by hand: (score - mean) * 10 / sd + 50, sd taken around the
// mean truncated toward zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordStatsTest,
    ::testing::Values(
        StatsCase{"Empty", {}, 0, 1, 0.0, 50.0, 0},
        StatsCase{"MiddleOfThree", {100, 200, 300}, 200, 2, 200.0, 50.0, 3},
        // variance 20000 / 3, sd 81.6496580928
        StatsCase{"TopOfThree", {100, 200, 300}, 300, 1, 200.0, 62.2474487139, 3},
        // deviations from 1, not 1.5: variance 0.5, not 0.25
        StatsCase{"OneAndTwo", {1, 2}, 2, 1, 1.5, 57.0710678119, 2},
        StatsCase{"AllEqual", {7, 7, 7}, 7, 1, 7.0, 50.0, 3},
        StatsCase{"EqualScoresShareARank", {100, 200, 200, 300}, 200, 2, 200.0, 50.0, 4},
        // mean 5/3 truncates to 1 (rounding would give 2): variance 2/3
        StatsCase{"PositiveMeanTruncated", {1, 2, 2}, 1, 3, 5.0 / 3.0, 41.8350341907, 3},
        // mean -5/3 truncates to -1 (flooring or rounding would give -2): variance 2/3
        StatsCase{"NegativeMeanTruncatedTowardZero", {-1, -2, -2}, -1, 1, -5.0 / 3.0, 58.1649658093, 3},
        // past 32 bits, as a long game's score may be
        StatsCase{"ScoresPast32Bits", {5000000000, 4000000000}, 4000000000, 2, 4500000000.0, 40.0, 2}),
    [](const ::testing::TestParamInfo<StatsCase>& info) { return std::string(info.param.name); });

// What the results screen runs after a game, then: is the connection idle?
struct IdleCase {
    const char* name;
    // A plain function pointer, so the lambdas in the list can capture nothing and reach the table
    // through the globals. A failed ASSERT inside one leaves just the lambda; the idle checks
    // still run.
    void (*run)();
};

void PrintTo(const IdleCase& c, std::ostream* os)
{
    *os << c.name;
}

class RecordIdleTest : public RecordTableTest, public ::testing::WithParamInterface<IdleCase> {};

TEST_P(RecordIdleTest, LeavesNoStatementHoldingTheDatabase)
{
    store({300, 120, 450});
    GetParam().run();

    // Walks all prepared statements of the connection, not just the one under test. A statement is
    // busy when it has been stepped but has neither run to its end nor been reset, and a reader in
    // that state keeps its lock on the file.
    sqlite3* db = g_pConector->handle();
    for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s != nullptr; s = sqlite3_next_stmt(db, s))
        EXPECT_FALSE(sqlite3_stmt_busy(s)) << "still running: " << sqlite3_sql(s);
    EXPECT_TRUE(sqlite3_get_autocommit(db));

    // Another writer does not wait for a read lock the game forgot.
    sqlite3* other = nullptr;
    // No busy timeout is set on this second connection, so a lock still held by the game shows up
    // at once as an error instead of a wait.
    ASSERT_EQ(sqlite3_open(m_dbPath.c_str(), &other), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(other, "INSERT INTO record_t (score) VALUES (9)", nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(other);
    sqlite3_close(other);

    // A database attached meanwhile can be detached again.
    const std::string attach = "ATTACH DATABASE '" + m_dir + "/other.db' AS other";
    EXPECT_EQ(sqlite3_exec(db, attach.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    // Reading the attached schema makes the connection really use other.db. DETACH is refused
    // while a read of that database is still in progress.
    EXPECT_EQ(sqlite3_exec(db, "SELECT count(*) FROM other.sqlite_master", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "DETACH DATABASE other", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    EXPECT_THAT(m_errors.errors(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Queries, RecordIdleTest,
    ::testing::Values(IdleCase{"Insert",
                               [] {
                                   g_score = 5;
                                   ASSERT_TRUE(saveRecord());
                               }},
                      IdleCase{"ComputeStats",
                               [] {
                                   RecordStats stats{};
                                   ASSERT_TRUE(g_pRecordTable->computeStats({-1, 120}, stats));
                               }},
                      IdleCase{"TopMany",
                               [] {
                                   std::vector<RecordRow> rows;
                                   ASSERT_TRUE(g_pRecordTable->topMany(rows));
                               }},
                      IdleCase{"TheResultsScreenTwice",
                               [] {
                                   // The second round repeats the three queries on a table object
                                   // that has already served them, so state left behind by the
                                   // first round would show.
                                   for (int i = 0; i < 2; ++i) {
                                       g_score = 70 + i;
                                       ASSERT_TRUE(saveRecord());
                                       RecordStats stats{};
                                       ASSERT_TRUE(g_pRecordTable->computeStats(currentScoreRecord(), stats));
                                       std::vector<RecordRow> rows;
                                       ASSERT_TRUE(g_pRecordTable->topMany(rows));
                                   }
                               }}),
    [](const ::testing::TestParamInfo<IdleCase>& info) { return std::string(info.param.name); });

TEST_F(RecordTableTest, TopManyListsTheFiveBestNewestFirstAmongEquals)
{
    // Seven scores for five places, so 50 and 10 drop out. The two 300s are r[1] and r[3]; both
    // inserts can fall in the same second, so insert_at alone could not put the later r[3] first.
    auto r = store({50, 300, 100, 300, 200, 10, 150});
    std::vector<RecordRow> rows{{99, 99, "left over"}};
    ASSERT_TRUE(g_pRecordTable->topMany(rows));
    std::vector<std::pair<std::int64_t, std::int64_t>> idScore;
    for (const auto& row : rows) {
        idScore.emplace_back(row.id, row.score);
        EXPECT_THAT(row.insertAt, MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}"));
    }
    EXPECT_THAT(idScore, ElementsAre(std::make_pair(r[3].id, 300), std::make_pair(r[1].id, 300),
                                     std::make_pair(r[4].id, 200), std::make_pair(r[6].id, 150),
                                     std::make_pair(r[2].id, 100)));
}

TEST_F(RecordTableTest, TopManyOnAnEmptyTableIsEmpty)
{
    std::vector<RecordRow> rows{{1, 1, "x"}};
    ASSERT_TRUE(g_pRecordTable->topMany(rows));
    EXPECT_THAT(rows, IsEmpty());
}

TEST_F(RecordTableTest, TopManyKeepsWideScoresAndToleratesUnreadableTimes)
{
    // 6000000000 would come back as 1705032704 if cut to 32 bits. The scores 5 and 4 fix the order
    // of the other rows: rows[1] has the NULL time and rows[2] the text that is no time.
    auto r = store({6000000000});
    exec("INSERT INTO record_t (score, insert_at) VALUES (5, NULL)");
    exec("INSERT INTO record_t (score, insert_at) VALUES (4, 'not a time')");
    std::vector<RecordRow> rows;
    ASSERT_TRUE(g_pRecordTable->topMany(rows));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].id, r[0].id);
    EXPECT_EQ(rows[0].score, 6000000000);
    EXPECT_EQ(rows[1].insertAt, "");
    EXPECT_EQ(rows[2].insertAt, "");
}

TEST_F(RecordTableTest, TopManyShowsTheTimeInTheLocalZone)
{
    exec("INSERT INTO record_t (score, insert_at) VALUES (1, '2024-01-31 20:30:00')");
    std::vector<RecordRow> rows;
    {
        // In POSIX zone strings the sign is reversed, so JST-9 is nine hours ahead of UTC and
        // 20:30 becomes 05:30 on the next day, here also in the next month. The zone must be in
        // force during topMany(), where the text is made.
        const ScopedTimeZone japan("JST-9");
        ASSERT_TRUE(g_pRecordTable->topMany(rows));
    }
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].insertAt, "2024-02-01 05:30:00");
}

TEST_F(RecordTableTest, FailuresAreLoggedTwiceAndChangeNothing)
{
    exec("DROP TABLE record_t");  // every query now fails when it runs

    ScoreRecord record{77, 500};
    EXPECT_FALSE(g_pRecordTable->insert(record));
    EXPECT_EQ(record.id, 77);

    // The -7 values reveal any write made before computeStats() knows that it succeeded. topMany()
    // differs: it leaves the vector empty on failure, so old rows cannot pass for a result.
    RecordStats stats{-7, -7.0, -7.0, -7};
    EXPECT_FALSE(g_pRecordTable->computeStats({-1, 500}, stats));
    EXPECT_EQ(stats.rank, -7);
    EXPECT_EQ(stats.total, -7);

    std::vector<RecordRow> rows{{1, 1, "x"}};
    EXPECT_FALSE(g_pRecordTable->topMany(rows));
    EXPECT_THAT(rows, IsEmpty());

    g_score = 500;
    EXPECT_FALSE(saveRecord());
    EXPECT_EQ(g_lastRecordId, -1);

    const std::string noTable = "no such table: record_t";
    // The three direct calls log a pair each, SQLite's message and then the game's own line.
    // saveRecord() adds four: the reset's repeat of the earlier insert failure, a new pair, and
    // its own line at the end.
    EXPECT_THAT(m_errors.errors(),
                ElementsAre(noTable, "step()に失敗しました", noTable, "RankStatementのstepに失敗しました",
                            noTable, "TopManyStatementのstepに失敗しました",
                            noTable,  // the insert statement's reset still reports its last failure
                            noTable, "step()に失敗しました", "レコードの保存に失敗しました"));
}

TEST_F(RecordFilesTest, SaveRecordWithoutATableFails)
{
    g_score = 5;
    EXPECT_FALSE(saveRecord());
    EXPECT_EQ(g_lastRecordId, -1);
    EXPECT_THAT(m_errors.errors(), ElementsAre("レコードの保存に失敗しました"));
}

TEST_F(RecordFilesTest, AnIncompatibleTableFailsCreateWithTheQueryNamed)
{
    struct Case {
        const char* schema;
        const char* error;
        const char* message;
    };
    // Each schema gets past table creation, since something named record_t exists, and fails at a
    // later prepare. The first has no score column and the view refuses writes, so both stop at
    // the insert query. The third accepts inserts but has no insert_at, so it gets as far as the
    // top list.
    const Case cases[] = {
        {"CREATE TABLE record_t (id INTEGER PRIMARY KEY, points INTEGER, insert_at TIMESTAMP)",
         "table record_t has no column named score", "Insertクエリのprepareに失敗しました"},
        {"CREATE VIEW record_t AS SELECT 1 AS id, 2 AS score, 3 AS insert_at",
         "cannot modify record_t because it is a view", "Insertクエリのprepareに失敗しました"},
        {"CREATE TABLE record_t (id INTEGER PRIMARY KEY, score INTEGER)", "no such column: insert_at",
         "TopManyクエリのprepareに失敗しました"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.schema);
        // The previous case's record_t has to go before the next schema is created. Removing a
        // file that does not exist is no error, which covers the first case.
        fs::remove(m_dbPath);
        execSql(m_dbPath, c.schema);
        const std::string before = readBytes(m_dbPath);
        LogCapture errors;
        EXPECT_FALSE(setupRecords(m_dbPath));
        teardownRecords();
        EXPECT_EQ(g_pRecordTable, nullptr);
        EXPECT_EQ(g_pConector, nullptr);
        EXPECT_EQ(readBytes(m_dbPath), before);
        const std::vector<std::string> lines = errors.errors();
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_THAT(lines[0], MatchesRegex("in query \".*\""));
        EXPECT_EQ(lines[1], c.error);
        EXPECT_EQ(lines[2], c.message);
        EXPECT_EQ(lines[3], "テーブルの生成に失敗しました");
        EXPECT_EQ(lines[4], "テーブルインスタンスの破棄に失敗しました");
    }
}

TEST_F(RecordFilesTest, AFileThatIsNotADatabaseFailsAndStaysAsItWas)
{
    std::string noise;
    // A linear congruential generator with a fixed start, so the noise is the same on each run.
    // The arithmetic wraps at 32 bits, and the top byte is taken because the low bits repeat
    // quickly: the first state is 3554416254, the first byte 211.
    for (std::uint32_t x = 12345, i = 0; i < 4096; ++i)
        noise += static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    const std::string contents[] = {
        "my notes\nnot a database\n",
        noise,
        std::string("SQLite format 3\0", 16) + "damaged header that follows",
    };
    for (const std::string& bytes : contents) {
        SCOPED_TRACE(bytes.substr(0, 16));
        writeBytes(m_dbPath, bytes);
        LogCapture errors;
        // SQLite checks the header when a statement first needs the schema, not on opening, so the
        // failure is reported for the CREATE query.
        EXPECT_FALSE(setupRecords(m_dbPath));
        EXPECT_THAT(errors.errors(),
                    ElementsAre(std::string("in query \"") + CREATE_SQL + "\"", "file is not a database",
                                "Createクエリのprepareに失敗しました", "テーブルの生成に失敗しました"));
        teardownRecords();
        EXPECT_EQ(g_pConector, nullptr);
        EXPECT_EQ(readBytes(m_dbPath), bytes);
        EXPECT_THAT(filesInDir(), ElementsAre("data.db"));  // no journal left behind either
    }
}

TEST_F(RecordFilesTest, ADirectoryWhereTheFileShouldBeFailsCleanly)
{
    fs::create_directory(m_dbPath);
    EXPECT_FALSE(setupRecords(m_dbPath));
    EXPECT_THAT(m_errors.errors(),
                ElementsAre("unable to open database file", "DBファイルのオープンに失敗しました"));
    EXPECT_EQ(g_pRecordTable, nullptr);
    teardownRecords();
    EXPECT_EQ(g_pConector, nullptr);
    EXPECT_THAT(m_errors.errors(),
                ElementsAre("unable to open database file", "DBファイルのオープンに失敗しました"));
    EXPECT_TRUE(fs::is_directory(m_dbPath));
    EXPECT_TRUE(fs::is_empty(m_dbPath));
}

TEST_F(RecordFilesTest, AReadOnlyDatabaseStillRunsTheGameAndReportsTheLostSave)
{
    ASSERT_TRUE(setupRecords(m_dbPath));
    g_score = 100;
    ASSERT_TRUE(saveRecord());
    g_score = 200;
    ASSERT_TRUE(saveRecord());
    teardownRecords();
    // The file becomes unwritable, while 0755 lets a user other than the owner enter the directory
    // but create nothing in it.
    ASSERT_EQ(chmod(m_dbPath.c_str(), 0444), 0);
    ASSERT_EQ(chmod(m_dir.c_str(), 0755), 0);
    const std::string before = readBytes(m_dbPath);

    // Root ignores permission bits, so the save would succeed if this ran as root. The lambda
    // gathers its results as text, and the comparison is made on the returned string.
    const std::string report = runWithoutRoot([&] {
        LogCapture errors;
        g_lastRecordId = -1;
        std::ostringstream out;
        out << "setup " << setupRecords(m_dbPath);
        g_score = 300;
        // Since C++17 the operands of << are evaluated left to right, so the id printed is the one
        // after saveRecord() has run. The statistics line relies on the same order.
        out << ", save " << saveRecord() << ", id " << g_lastRecordId;
        RecordStats stats{};
        std::vector<RecordRow> rows;
        // A null table prints 0 instead of being dereferenced. The unsaved 300 is ranked against
        // the stored 100 and 200, hence rank 1 with a total of 2.
        out << ", stats " << (g_pRecordTable && g_pRecordTable->computeStats(currentScoreRecord(), stats))
            << " rank " << stats.rank << " total " << stats.total;
        out << ", top " << (g_pRecordTable && g_pRecordTable->topMany(rows)) << " rows " << rows.size();
        teardownRecords();
        for (const auto& line : errors.errors())
            out << "\n" << line;
        return out.str();
    });
    EXPECT_EQ(report,
              "setup 1, save 0, id -1, stats 1 rank 1 total 2, top 1 rows 2\n"
              "attempt to write a readonly database\n"
              "step()に失敗しました\n"
              "レコードの保存に失敗しました\n"
              "attempt to write a readonly database");  // finalising the failed insert
    EXPECT_EQ(readBytes(m_dbPath), before);
}

}  // namespace
