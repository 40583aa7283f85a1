/*
 * Copies a live SQLite database into a partial file through the online backup interface, checks
 * the copy, and renames it over the target. The order carries the guarantee: copy, check, close,
 * sync, rename, then sync the folder. Until the rename, an earlier backup under the target's name
 * stays untouched, and a failure once the partial file exists removes that file.
 */
#include "backup.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct Connection {
    // SQLite can hand back a handle even when opening fails, and that one needs closing too;
    // closing a null handle does nothing.
    ~Connection() { sqlite3_close(db); }
    sqlite3* db = nullptr;
};

bool syncPath(const std::string& path, int flags)
{
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool single(sqlite3* db, const char* sql, std::string& value)
{
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) return false;
    const bool row = sqlite3_step(s) == SQLITE_ROW;
    if (row) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        // The text belongs to the statement, so it is copied before sqlite3_finalize frees it. An
        // SQL NULL becomes an empty string.
        value = text ? text : "";
    }
    sqlite3_finalize(s);
    return row;
}

}  // namespace

bool backupSqlite(const std::string& folder, const std::string& file, std::int64_t& games, std::string& error)
{
    const std::string source = folder + "/board.db";
    std::error_code missing;
    if (!std::filesystem::is_regular_file(source, missing)) {
        error = "no board in " + folder + " (no " + source + ")";
        return false;
    }
    Connection from;
    // Without SQLITE_OPEN_CREATE a missing source is an error and no empty database appears in its
    // place.
    if (sqlite3_open_v2(source.c_str(), &from.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        error = source + ": " + (from.db ? sqlite3_errmsg(from.db) : "out of memory");
        return false;
    }
    sqlite3_busy_timeout(from.db, 10000);

    // Written beside the file, never readable by others (it holds the key of
    // the addresses' hashes), and put in its place only when whole and sound.
    const std::string partial = file + ".partial-" + std::to_string(::getpid());
    // Created here so that the mode is set before any data arrives; SQLite then opens the empty
    // file by its path. O_EXCL refuses a name that already exists, and the process id keeps two
    // runs apart.
    const int fd = ::open(partial.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot create " + partial;
        return false;
    }
    ::close(fd);
    auto fail = [&](const std::string& why) {
        error = why;
        std::remove(partial.c_str());
        return false;
    };
    {
        Connection to;
        if (sqlite3_open_v2(partial.c_str(), &to.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            return fail(partial + ": " + (to.db ? sqlite3_errmsg(to.db) : "out of memory"));
        }
        sqlite3_backup* b = sqlite3_backup_init(to.db, "main", from.db, "main");
        if (!b) {
            return fail(std::string("cannot start the backup: ") + sqlite3_errmsg(to.db));
        }
        // Every page in one step: one read transaction, one moment's database.
        int rc;
        // Busy and locked pass with time, so the step is tried again after 50 ms; any other code
        // ends the loop, SQLITE_DONE being the success.
        while ((rc = sqlite3_backup_step(b, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            sqlite3_sleep(50);
        }
        // Finishing comes before the check of rc because the backup must be released on failure
        // too, before its connections close.
        sqlite3_backup_finish(b);
        if (rc != SQLITE_DONE) {
            return fail(std::string("the backup failed: ") + sqlite3_errstr(rc));
        }
        // One self-contained file (the copy carries the source's WAL mode).
        std::string value;
        if (!single(to.db, "PRAGMA journal_mode=DELETE", value)) {
            return fail(std::string("the copy cannot be used: ") + sqlite3_errmsg(to.db));
        }
        // A sound database answers with the single row "ok"; otherwise the first row names a
        // problem and goes into the error.
        if (!single(to.db, "PRAGMA integrity_check", value) || value != "ok") {
            return fail("the copy fails its integrity check: " + value);
        }
        // Preparing this fails if the table is absent, while an empty board passes with 0 games.
        if (!single(to.db, "SELECT count(*) FROM board_score", value)) {
            return fail(std::string("the copy holds no scores: ") + sqlite3_errmsg(to.db));
        }
        games = std::strtoll(value.c_str(), nullptr, 10);
    }
    // The copy's connection is closed by now. Syncing before the rename means a crash cannot leave
    // the final name on contents that never reached the disk.
    if (!syncPath(partial, O_RDONLY) || ::rename(partial.c_str(), file.c_str()) != 0) {
        return fail("cannot put the copy in place of " + file);
    }
    // A bare file name has an empty parent, so the path is made absolute first. This sync makes
    // the rename itself durable; its result is not reported, as the copy is already in place.
    const std::filesystem::path parent = std::filesystem::absolute(file).parent_path();
    syncPath(parent.string(), O_RDONLY | O_DIRECTORY);
    return true;
}
