/*
 * Drives the SQLite connection wrapper and the statements it prepares against a real database file
 * in a temporary folder. Cases run some or all of the cycle open, prepare, bind, step, close, and
 * compare the result codes with the lines that reached the log. Captured lines pile up over a
 * test, so a later expectation repeats the earlier errors before the new ones. Statements have to
 * be destroyed before their connection can close, which explains the inner blocks and explicit
 * resets.
 */
#include "sqlite3_connector.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <glog/logging.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "log_capture.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class RecordConnectorTest : public ::testing::Test {
protected:
    void SetUp() override { m_dbPath = m_dir + "/data.db"; }

    // Declaration order matters: m_dir is initialised from m_temp, and m_temp is destroyed after
    // the members below it.
    TempDir m_temp{"kolo-conn"};
    std::string m_dir = m_temp.path();
    std::string m_dbPath;
    LogCapture m_log;
};

TEST_F(RecordConnectorTest, SecondOpenIsRefusedAndKeepsTheFirstConnection)
{
    Sqlite3Conector connector;
    ASSERT_EQ(connector.open(m_dbPath.c_str()), RES_OK);
    sqlite3* first = connector.handle();
    const std::string other = m_dir + "/other.db";
    EXPECT_EQ(connector.open(other.c_str()), RES_E_ALREADY_CREATED);
    EXPECT_EQ(connector.handle(), first);
    EXPECT_FALSE(fs::exists(other));
    // A single path line shows that the refused call returned before logging its own path.
    EXPECT_THAT(m_log.texts(google::GLOG_INFO), ElementsAre("DBファイルパス: " + m_dbPath));
    EXPECT_EQ(connector.close(), RES_OK);
    EXPECT_THAT(m_log.errors(), IsEmpty());
}

TEST_F(RecordConnectorTest, CloseWithoutAnOpenConnectionIsNotCreated)
{
    Sqlite3Conector connector;
    EXPECT_EQ(connector.close(), RES_E_NOT_CREATED);
    ASSERT_EQ(connector.open(m_dbPath.c_str()), RES_OK);
    EXPECT_EQ(connector.close(), RES_OK);
    EXPECT_EQ(connector.handle(), nullptr);
    EXPECT_EQ(connector.close(), RES_E_NOT_CREATED);
    EXPECT_THAT(m_log.errors(), IsEmpty());
}

TEST_F(RecordConnectorTest, CloseIsRefusedWhileAStatementLives)
{
    Sqlite3Conector connector;
    ASSERT_EQ(connector.open(m_dbPath.c_str()), RES_OK);
    auto statement = connector.prepare("SELECT 1");
    ASSERT_NE(statement, nullptr);

    // SQLite refuses to close a connection that still has an unfinalised statement and leaves it
    // open, so the handle and the statement both survive this call.
    EXPECT_EQ(connector.close(), RES_E_FAIL);
    EXPECT_THAT(m_log.errors(),
                ElementsAre("unable to close due to unfinalized statements or unfinished backups"));
    ASSERT_NE(connector.handle(), nullptr);
    EXPECT_EQ(statement->step(), STEP_ROW);  // still usable

    statement.reset();
    EXPECT_EQ(connector.close(), RES_OK);
}

TEST_F(RecordConnectorTest, PrepareFailureLogsTheQueryThenSqlitesMessage)
{
    Sqlite3Conector connector;
    EXPECT_EQ(connector.prepare("SELECT 1"), nullptr);  // not open
    EXPECT_THAT(m_log.errors(), ElementsAre("in query \"SELECT 1\"", "no database is open"));

    ASSERT_EQ(connector.open(m_dbPath.c_str()), RES_OK);
    EXPECT_EQ(connector.prepare("SELEC 1"), nullptr);
    // The first two entries are left from the attempt before open; only the last two belong to the
    // misspelt query.
    EXPECT_THAT(m_log.errors(), ElementsAre("in query \"SELECT 1\"", "no database is open",
                                            "in query \"SELEC 1\"", "near \"SELEC\": syntax error"));
}

TEST_F(RecordConnectorTest, StepReportsDoneRowsAndErrors)
{
    Sqlite3Conector connector;
    ASSERT_EQ(connector.open(m_dbPath.c_str()), RES_OK);
    {
        auto create = connector.prepare("CREATE TABLE t (id INTEGER PRIMARY KEY)");
        ASSERT_NE(create, nullptr);
        EXPECT_EQ(create->step(), STEP_DONE);
        auto insert = connector.prepare("INSERT INTO t (id) VALUES (?)");
        ASSERT_NE(insert, nullptr);
        for (int id : {1, 2}) {
            // SQLite rejects a bind on a statement that has been stepped and not reset, so the
            // second pass depends on this; on the first it changes nothing.
            insert->reset();
            ASSERT_TRUE(insert->bindInt(1, id));
            EXPECT_EQ(insert->step(), STEP_DONE);
        }
        auto select = connector.prepare("SELECT id FROM t ORDER BY id");
        ASSERT_NE(select, nullptr);
        EXPECT_EQ(select->step(), STEP_ROW);
        EXPECT_EQ(select->step(), STEP_ROW);
        EXPECT_EQ(select->step(), STEP_DONE);
        EXPECT_THAT(m_log.errors(), IsEmpty());

        // A duplicate key: the step, the following reset and the finalisation all report it.
        insert->reset();
        ASSERT_TRUE(insert->bindInt(1, 1));
        EXPECT_EQ(insert->step(), STEP_ERROR);
        EXPECT_FALSE(insert->reset());
        // A reset keeps the bound values, so this step tries id 1 again and fails the same way.
        EXPECT_EQ(insert->step(), STEP_ERROR);
    }
    // Four reports from one duplicate key: the step, the failed reset, the second step, and the
    // finalisation when the block ends. Checking inside the block would find only three.
    EXPECT_THAT(m_log.errors(),
                ElementsAre("UNIQUE constraint failed: t.id", "UNIQUE constraint failed: t.id",
                            "UNIQUE constraint failed: t.id", "UNIQUE constraint failed: t.id"));
    EXPECT_EQ(connector.close(), RES_OK);
}

TEST_F(RecordConnectorTest, BindKeepsTheSignAndWidthAndReportsABadIndex)
{
    Sqlite3Conector connector;
    ASSERT_EQ(connector.open(m_dbPath.c_str()), RES_OK);
    auto select = connector.prepare("SELECT ?, ?");
    ASSERT_NE(select, nullptr);
    ASSERT_TRUE(select->bindInt(1, -5));
    // Minus 2^40 doesn't fit in 32 bits: cut to that width it would come back as 0. Likewise -5
    // widened without its sign would read 4294967291.
    ASSERT_TRUE(select->bindInt64(2, -(std::int64_t{1} << 40)));
    ASSERT_EQ(select->step(), STEP_ROW);
    EXPECT_EQ(sqlite3_column_int64(select->handle(), 0), -5);
    EXPECT_EQ(sqlite3_column_int64(select->handle(), 1), -(std::int64_t{1} << 40));
    EXPECT_EQ(select->connection(), connector.handle());

    // Rewinds the statement, which still has a row pending; otherwise SQLite would report misuse
    // before it looked at the index. Parameters count from 1, so 3 is one past the end here.
    select->reset();
    EXPECT_FALSE(select->bindInt64(3, 1));
    EXPECT_THAT(m_log.errors(), ElementsAre("column index out of range"));
    // The dot destroys the statement itself, unlike the arrow call above that only rewinds it, and
    // so lets close succeed.
    select.reset();
    EXPECT_EQ(connector.close(), RES_OK);
}

TEST_F(RecordConnectorTest, FailedOpenKeepsTheHandleForClose)
{
    Sqlite3Conector connector;
    EXPECT_EQ(connector.open(m_dir.c_str()), RES_E_FAIL);  // a directory
    EXPECT_THAT(m_log.errors(), ElementsAre("unable to open database file"));
    // SQLite usually hands back a handle even when opening fails, and it must still be closed.
    // Until then the connector counts as open and refuses another path.
    EXPECT_NE(connector.handle(), nullptr);
    EXPECT_EQ(connector.open(m_dbPath.c_str()), RES_E_ALREADY_CREATED);
    EXPECT_EQ(connector.close(), RES_OK);
    EXPECT_EQ(connector.handle(), nullptr);
}

TEST_F(RecordConnectorTest, AUtf8PathIsOpenedAsItIs)
{
    // Folders in kanji and beyond the Basic Multilingual Plane, the whole path
    // longer than Windows' MAX_PATH in bytes though not in UTF-16 units.
    std::string folder = m_dir;
    // Each turn adds 59 bytes but 21 UTF-16 units, as the one character beyond the basic plane
    // takes 4 bytes and 2 units. Six turns add 354 bytes and 126 units.
    for (int i = 0; i < 6; ++i) {
        folder += u8"/山田𠮷野の保存フォルダ表示用の長い名前";
    }
    ASSERT_GT(folder.size(), 260u);
    fs::create_directories(folder);
    const std::string path = folder + "/data.db";
    {
        // No close call here: the connector is destroyed at the end of the block, so an error
        // logged by that would show in the last check.
        Sqlite3Conector connector;
        EXPECT_EQ(connector.open(path.c_str()), RES_OK);
    }
    EXPECT_TRUE(fs::is_regular_file(path));
    EXPECT_THAT(m_log.texts(google::GLOG_INFO), ElementsAre("DBファイルパス: " + path));
    EXPECT_THAT(m_log.errors(), IsEmpty());
}

}  // namespace
