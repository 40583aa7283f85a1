// Start-up and the save over a data.db the game cannot use: the failure is
// logged, the process ends in order, and the file is left exactly as it was.
#include "app.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "archive.h"
#include "audio.h"
#include "child_process.h"
#include "db_files.h"
#include "dib_section.h"
#include "log_capture.h"
#include "particle.h"
#include "platform/null/null_platform.h"
#include "player.h"
#include "record.h"
#include "renderer.h"
#include "screen_host.h"
#include "sqlite3_connector.h"
#include "temp_dir.h"
#include "util.h"
#include "window.h"

namespace fs = std::filesystem;

namespace {

bool allReleased()
{
    return g_pConector == nullptr && g_pRecordTable == nullptr && g_pWindow == nullptr &&
           g_pDIBSection == nullptr && g_pRenderer == nullptr && g_pMouse == nullptr && g_pArchive == nullptr &&
           g_pAudio == nullptr && g_pCamera == nullptr && g_pPlayer == nullptr && g_pParticleGroup == nullptr &&
           g_waves.empty();
}

// What the process entry does with a working window: start-up, a game saved
// at game over when the start-up succeeded, shut-down. Reports each outcome
// and then every line logged at ERROR.
std::string startUpSaveAndQuit()
{
    resetNullPlatform();
    LogCapture log;
    std::ostringstream out;
    const bool started = App::setup();
    out << "setup " << started;
    if (started) {
        g_score = 700;
        out << ", save " << saveRecord();
    }
    App::teardown();
    out << ", all released " << allReleased();
    delete g_pGameProcess;
    g_pGameProcess = nullptr;
    for (const std::string& line : log.errors())
        out << "\n" << line;
    return out.str();
}

// Every entry under a folder with its bytes ("<dir>" for a directory).
std::map<std::string, std::string> folderContents(const std::string& folder)
{
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder);
        contents[name] = entry.is_directory() ? "<dir>" : readBytes(entry.path());
    }
    return contents;
}

const std::string TABLE_CREATE_FAILED = std::string("テーブルの生成に失敗しました");
const std::string SETUP_FAILED = "アプリケーションの初期化に失敗しました";
const std::string TABLE_RELEASE_FAILED = "テーブルインスタンスの破棄に失敗しました";

TEST(AppBadDatabase, FailsWithItsLinesAndLeavesTheFileAsItWas)
{
    struct Case {
        const char* name;
        void (*arrange)(const std::string& folder, const std::string& db);
        bool asUser;  // root would write a read-only file
        std::string expected;
    };
    const Case cases[] = {
        {"not a database",
         [](const std::string&, const std::string& db) { writeBytes(db, "my notes\nnot a database\n"); },
         false,
         std::string("setup 0, all released 1\nin query \"") + CREATE_SQL + "\"\nfile is not a database\n" +
             "Createクエリのprepareに失敗しました\n" + TABLE_CREATE_FAILED + "\n" + SETUP_FAILED + "\n" +
             TABLE_RELEASE_FAILED},
        {"a directory", [](const std::string&, const std::string& db) { fs::create_directory(db); }, false,
         "setup 0, all released 1\nunable to open database file\nDBファイルのオープンに失敗しました\n" +
             SETUP_FAILED},
        // The games stored so far can still be shown; only the new one is lost.
        {"read-only with stored games",
         [](const std::string&, const std::string& db) {
             execSql(db, std::string(CREATE_SQL) + "; INSERT INTO record_t (score) VALUES (5), (6)");
             chmod(db.c_str(), 0444);
         },
         true,
         "setup 1, save 0, all released 1\nattempt to write a readonly database\nstep()に失敗しました\n"
         "レコードの保存に失敗しました\n"
         "attempt to write a readonly database"},  // finalising the failed insert
        {"read-only and empty",
         [](const std::string&, const std::string& db) {
             writeBytes(db, "");
             chmod(db.c_str(), 0444);
         },
         true,
         "setup 0, all released 1\nattempt to write a readonly database\n"
         "attempt to write a readonly database\n"  // finalising the failed statement
         "Createクエリの実行に失敗しました\n" +
             TABLE_CREATE_FAILED + "\n" + SETUP_FAILED + "\n" + TABLE_RELEASE_FAILED},
        {"missing from a read-only folder",
         [](const std::string& folder, const std::string&) { chmod(folder.c_str(), 0555); }, true,
         "setup 0, all released 1\nunable to open database file\nDBファイルのオープンに失敗しました\n" +
             SETUP_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir appdata("kolo-bad-db");
        const std::string folder = appdata.path();
        chmod(folder.c_str(), 0755);
        appdata.useAsAppData();
        std::string database;
        ASSERT_TRUE(appDataPath(DATABASE_SUFFIX, database));
        c.arrange(folder, database);
        const auto before = folderContents(folder);
        const std::string report = c.asUser ? runWithoutRoot(startUpSaveAndQuit) : startUpSaveAndQuit();
        EXPECT_EQ(report, c.expected);
        EXPECT_EQ(folderContents(folder), before);
        chmod(folder.c_str(), 0755);
    }
}

}  // namespace
