// The score database between visits. The page's file system lives in memory,
// so the database file's bytes are kept in IndexedDB (database "kolo", store
// "files", key "data.db"): loaded before start-up, stored after every pass that
// changed the database.
//
// Two tabs may play at once, each on its own copy. Storing is therefore a
// merge, done inside one IndexedDB read-write transaction (which the browser
// runs one at a time across tabs): the stored copy is read, the rows other
// tabs added since this tab last stored or loaded are taken into this tab's
// database, this tab's own new rows follow them (renumbered after them, with
// their scores and times), and the result is stored. Rows in storage are never
// renumbered or removed, so no tab loses another's scores.
//
// The stored copy is read on a connection of its own and the merge checks
// every statement it runs: the game's connection may have statements of its
// own under way, and the merge must not depend on them.
//
// Bad storage never stops the game: without IndexedDB (denied, private mode)
// or when it cannot be read, the scores last as long as the page and nothing
// is written; a failed write (storage full) is logged and tried again a
// little later, when the page is hidden or left, and with the next score; a
// damaged stored file is kept under "data.db.damaged-<time>" (found at load
// or at a save) and the game goes on with its own database.
//   Implements: the score database kept between visits (web.h).
//   Cannot: share one live database between tabs: each keeps its own, merged at load.
//   Depends on: SQLite, IndexedDB through EM_JS.
#include <emscripten/emscripten.h>
#include <glog/logging.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "record.h"
#include "sqlite3_connector.h"
#include "web.h"

namespace {

std::string g_path;
std::string g_incomingPath;
void (*g_ready)() = nullptr;
bool g_available = false;
bool g_saving = false;
// The largest row id known to be in storage as it is here.
sqlite3_int64 g_storedMax = 0;
// What g_storedMax becomes once the store in flight has succeeded.
sqlite3_int64 g_savingMax = 0;
// The connection's change count when the database was last stored.
int g_changesStored = 0;
// A store failed: try again (after g_retryMs, or when the page is hidden or left).
bool g_retryPending = false;
int g_retryMs = 0;
constexpr int FIRST_RETRY_MS = 2000;
constexpr int LAST_RETRY_MS = 60000;

// Replays of games whose rows are not stored yet, under the rows' ids in this
// tab's database (which follow the rows when the merge renumbers them).
struct PendingReplay {
    sqlite3_int64 id;
    sqlite3_int64 score;
    std::vector<std::uint8_t> bytes;
};
std::vector<PendingReplay> g_pendingReplays;

EM_JS(void, jsLoad, (const char* path), {
    const file = UTF8ToString(path);
    const store = Module.koloStore = {db: null, loaded: null};
    Module.koloBytes = (value) => value instanceof Uint8Array ? value
        : value instanceof ArrayBuffer ? new Uint8Array(value) : null;
    // A page hidden may never be shown again: a store still owed goes now.
    document.addEventListener('visibilitychange', () => {
        if (document.visibilityState == 'hidden') {
            _kolo_web_store_owed();
        }
    });
    addEventListener('pagehide', () => _kolo_web_store_owed());
    const fail = (what, e) => {
        store.db = null;
        Module.koloLogError('IndexedDB ' + what + ': ' + (e ? e.name + ' ' + e.message : 'no reason given'));
        _kolo_web_loaded(2);
    };
    let request;
    try {
        request = indexedDB.open('kolo', 1);
    } catch (e) {
        fail('cannot be opened, the scores last as long as the page', e);
        return;
    }
    request.onupgradeneeded = () => request.result.createObjectStore('files');
    request.onerror = () => fail('cannot be opened, the scores last as long as the page', request.error);
    request.onsuccess = () => {
        store.db = request.result;
        let get;
        try {
            get = store.db.transaction('files', 'readonly').objectStore('files').get('data.db');
        } catch (e) {
            fail('cannot be read, nothing will be written to it', e);
            return;
        }
        get.onerror = () => fail('cannot be read, nothing will be written to it', get.error);
        get.onsuccess = () => {
            const bytes = Module.koloBytes(get.result);
            if (bytes) {
                store.loaded = get.result;
                FS.writeFile(file, bytes);
                _kolo_web_loaded(1);
            } else if (get.result) {
                store.loaded = get.result;
                _kolo_web_loaded(3);
            } else {
                _kolo_web_loaded(0);
            }
        };
    };
});

// Keeps the damaged bytes loaded at start under a key of their own.
EM_JS(void, jsSetDamagedAside, (const char* path), {
    const store = Module.koloStore;
    const file = UTF8ToString(path);
    if (FS.analyzePath(file).exists) {
        FS.unlink(file);
    }
    try {
        const files = store.db.transaction('files', 'readwrite').objectStore('files');
        files.put(store.loaded, 'data.db.damaged-' + Date.now());
        files.delete('data.db');
    } catch (e) {
        Module.koloLogError('IndexedDB: the damaged database could not be set aside: ' + e.name + ' ' + e.message);
    }
    store.loaded = null;
});

EM_JS(void, jsSave, (const char* path, const char* incoming), {
    const store = Module.koloStore;
    const file = UTF8ToString(path);
    const other = UTF8ToString(incoming);
    let tx;
    try {
        tx = store.db.transaction('files', 'readwrite');
    } catch (e) {
        Module.koloLogError('IndexedDB: the scores could not be stored: ' + e.name + ' ' + e.message);
        _kolo_web_saved(0);
        return;
    }
    const files = tx.objectStore('files');
    const get = files.get('data.db');
    get.onsuccess = () => {
        const stored = get.result;
        const bytes = stored ? Module.koloBytes(stored) : null;
        if (bytes) {
            FS.writeFile(other, bytes);
        }
        // 0: nothing stored; 1: a copy at the incoming path; 2: something that is no file.
        const merged = _kolo_web_merge(bytes ? 1 : stored ? 2 : 0);
        if (bytes) {
            FS.unlink(other);
        }
        if (merged < 0) {
            tx.abort();
            return;
        }
        try {
            if (merged == 1) {
                files.put(stored, 'data.db.damaged-' + Date.now());
            }
            files.put(FS.readFile(file), 'data.db');
        } catch (e) {
            Module.koloLogError('IndexedDB: the scores could not be stored: ' + e.name + ' ' + e.message);
            tx.abort();
        }
    };
    tx.oncomplete = () => _kolo_web_saved(1);
    tx.onabort = () => {
        if (tx.error) {
            Module.koloLogError('IndexedDB: the scores could not be stored: ' + tx.error.name + ' ' + tx.error.message);
        }
        _kolo_web_saved(0);
    };
});

// One statement, its parameter bound when given, run to its first row or its
// end. Returns SQLITE_ROW with the first row's column in `value`, SQLITE_DONE,
// or the error (logged with the query).
int run(sqlite3* db, const char* sql, const char* text = nullptr, const sqlite3_int64* param = nullptr,
        sqlite3_int64* value = nullptr)
{
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    if (rc == SQLITE_OK) {
        if (text) rc = sqlite3_bind_text(statement, 1, text, -1, SQLITE_STATIC);
        if (param && rc == SQLITE_OK) rc = sqlite3_bind_int64(statement, 1, *param);
        if (rc == SQLITE_OK) rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW && value) *value = sqlite3_column_int64(statement, 0);
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        LOG(ERROR) << "in query \"" << sql << "\": " << sqlite3_errmsg(db);
    }
    sqlite3_finalize(statement);
    return rc;
}

// The largest row id of record_t, 0 for none; -1 (logged) when it cannot be read.
sqlite3_int64 largestId(sqlite3* db)
{
    sqlite3_int64 id = 0;
    return run(db, "SELECT coalesce(max(id), 0) FROM " RECORD_TABLE, nullptr, nullptr, &id) == SQLITE_ROW ? id : -1;
}

// Whether SQLite finds the connection's database sound.
bool isSound(sqlite3* db)
{
    sqlite3_stmt* statement = nullptr;
    bool ok = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &statement, nullptr) == SQLITE_OK &&
              sqlite3_step(statement) == SQLITE_ROW &&
              std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))) == "ok";
    sqlite3_finalize(statement);
    return ok;
}

bool hasRecordTable(sqlite3* db)
{
    sqlite3_int64 n = 0;
    return run(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = '" RECORD_TABLE "'",
               nullptr, nullptr, &n) == SQLITE_ROW &&
           n > 0;
}

struct Row {
    sqlite3_int64 id;
    sqlite3_int64 score;
    std::string insertAt;
};

// The rows of record_t after `after`, in id order. False (logged) on failure.
bool readRows(sqlite3* db, sqlite3_int64 after, std::vector<Row>& rows)
{
    const char* const sql = "SELECT " RECORD_COLUMNS " FROM " RECORD_TABLE " WHERE id > ? ORDER BY id";
    sqlite3_stmt* select = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &select, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_bind_int64(select, 1, after);
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(select);
        if (rc == SQLITE_ROW) {
            const unsigned char* at = sqlite3_column_text(select, 2);
            rows.push_back(
                {sqlite3_column_int64(select, 0), sqlite3_column_int64(select, 1), at ? reinterpret_cast<const char*>(at) : ""});
        }
    }
    if (rc != SQLITE_DONE) LOG(ERROR) << "in query \"" << sql << "\": " << sqlite3_errmsg(db);
    sqlite3_finalize(select);
    return rc == SQLITE_DONE;
}

// Inserts a row, with its id when `withId`, else numbered after the others.
// Returns the new row's id, or -1 (logged).
sqlite3_int64 insertRow(sqlite3* db, const Row& row, bool withId)
{
    const char* const sql = withId ? "INSERT INTO main." RECORD_TABLE " (" RECORD_COLUMNS ") VALUES (?, ?, ?)"
                                   : "INSERT INTO main." RECORD_TABLE " (score, insert_at) VALUES (?, ?)";
    sqlite3_stmt* insert = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &insert, nullptr);
    const int first = withId ? 2 : 1;
    if (rc == SQLITE_OK && withId) rc = sqlite3_bind_int64(insert, 1, row.id);
    if (rc == SQLITE_OK) rc = sqlite3_bind_int64(insert, first, row.score);
    if (rc == SQLITE_OK) rc = sqlite3_bind_text(insert, first + 1, row.insertAt.c_str(), -1, SQLITE_STATIC);
    if (rc == SQLITE_OK) rc = sqlite3_step(insert);
    if (rc != SQLITE_DONE) LOG(ERROR) << "in query \"" << sql << "\": " << sqlite3_errmsg(db);
    sqlite3_finalize(insert);
    return rc == SQLITE_DONE ? sqlite3_last_insert_rowid(db) : -1;
}

// What the stored copy at `path` holds for the merge.
enum class Stored { Sound, Damaged, Unreadable };

// Reads the rows other tabs stored after g_storedMax from the copy at path,
// on a connection of its own, and its largest id.
Stored readStored(const char* path, std::vector<Row>& rows, sqlite3_int64& largest)
{
    sqlite3* db = nullptr;
    Stored result = Stored::Unreadable;
    if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        LOG(ERROR) << "保存されていたスコアのデータベースを開けません: " << sqlite3_errmsg(db);
    } else if (!isSound(db)) {
        result = Stored::Damaged;
    } else if (!hasRecordTable(db)) {
        largest = 0;
        result = Stored::Sound;
    } else {
        largest = largestId(db);
        if (largest >= 0 && (largest <= g_storedMax || readRows(db, g_storedMax, rows))) result = Stored::Sound;
    }
    sqlite3_close(db);
    return result;
}

// Takes the other tabs' rows into the game's database with their stored ids,
// then this tab's own rows after g_storedMax after them (renumbered). One
// transaction; every statement checked.
bool takeInOthersRows(sqlite3* db, const std::vector<Row>& others)
{
    if (run(db, "BEGIN IMMEDIATE") != SQLITE_DONE) return false;
    sqlite3_int64 lastRecordId = g_lastRecordId;
    std::vector<Row> own;
    bool ok = readRows(db, g_storedMax, own) &&
              run(db, "DELETE FROM main." RECORD_TABLE " WHERE id > ?", nullptr, &g_storedMax) == SQLITE_DONE;
    for (std::size_t i = 0; ok && i < others.size(); ++i) ok = insertRow(db, others[i], true) >= 0;
    std::vector<std::pair<sqlite3_int64, sqlite3_int64>> renumbered;
    for (std::size_t i = 0; ok && i < own.size(); ++i) {
        const sqlite3_int64 id = insertRow(db, own[i], false);
        ok = id >= 0;
        renumbered.emplace_back(own[i].id, id);
    }
    if (ok && run(db, "COMMIT") == SQLITE_DONE) {
        // The results screen finds the game just played by its row id, and a
        // replay is named after its row.
        for (const auto& [was, is] : renumbered) {
            if (was == g_lastRecordId) lastRecordId = is;
            for (PendingReplay& replay : g_pendingReplays) {
                if (replay.id == was) replay.id = is;
            }
        }
        g_lastRecordId = lastRecordId;
        return true;
    }
    if (!sqlite3_get_autocommit(db)) run(db, "ROLLBACK");
    return false;
}

// The ids of the five best games among the stored rows (all rows when not
// `storedOnly`), in the results screen's order. False (logged) on failure.
bool bestStoredIds(sqlite3* db, std::vector<std::int64_t>& ids, bool storedOnly = true)
{
    const char* const sql = "SELECT id FROM " RECORD_TABLE " WHERE id <= ? ORDER BY score DESC, id DESC LIMIT 5";
    const sqlite3_int64 upTo = storedOnly ? g_storedMax : INT64_MAX;
    ids.clear();
    sqlite3_stmt* select = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &select, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_bind_int64(select, 1, upTo);
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(select);
        if (rc == SQLITE_ROW) ids.push_back(sqlite3_column_int64(select, 0));
    }
    if (rc != SQLITE_DONE) LOG(ERROR) << "in query \"" << sql << "\": " << sqlite3_errmsg(db);
    sqlite3_finalize(select);
    return rc == SQLITE_DONE;
}

EM_JS(void, jsStoreLater, (int ms), { setTimeout(() => _kolo_web_store_owed(), ms); });

void storeNow(sqlite3* db)
{
    if (!g_available || g_saving) return;
    g_saving = true;
    g_retryPending = false;
    // Changes made while this store is under way are stored by the next one.
    g_changesStored = sqlite3_total_changes(db);
    jsSave(g_path.c_str(), g_incomingPath.c_str());
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void kolo_web_log_error(const char* text)
{
    LOG(ERROR) << text;
}

// 0: nothing stored yet, 1: the stored file is in place, 2: no storage,
// 3: what is stored is no file at all.
EMSCRIPTEN_KEEPALIVE void kolo_web_loaded(int state)
{
    g_available = state != 2;
    if (state == 1 || state == 3) {
        sqlite3* db = nullptr;
        const bool sound = state == 1 &&
                           sqlite3_open_v2(g_path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                           isSound(db);
        g_storedMax = sound && hasRecordTable(db) ? std::max<sqlite3_int64>(largestId(db), 0) : 0;
        sqlite3_close(db);
        if (!sound) {
            LOG(ERROR) << "保存されていたスコアのデータベースが壊れています。別の名前で残し、新しいデータベースで始めます";
            jsSetDamagedAside(g_path.c_str());
        }
    }
    g_ready();
}

// Called inside the storing transaction. stored: 0 nothing stored, 1 the
// stored copy is at the incoming path, 2 what is stored is no file.
// Returns 0: store this tab's database; 1: the same, and keep what was
// stored aside, which is damaged; -1: store nothing (logged).
EMSCRIPTEN_KEEPALIVE int kolo_web_merge(int stored)
{
    sqlite3* db = g_pConector ? g_pConector->handle() : nullptr;
    if (!db) return -1;
    if (!sqlite3_get_autocommit(db)) {
        LOG(ERROR) << "スコアのデータベースがトランザクションの途中のため、保存を後にします";
        return -1;
    }
    int result = 0;
    if (stored != 0) {
        std::vector<Row> others;
        sqlite3_int64 largest = 0;
        switch (stored == 1 ? readStored(g_incomingPath.c_str(), others, largest) : Stored::Damaged) {
            case Stored::Unreadable:
                return -1;
            case Stored::Damaged:
                LOG(ERROR) << "保存されていたスコアのデータベースが壊れています。別の名前で残します";
                result = 1;
                break;
            case Stored::Sound:
                if (!others.empty() && !takeInOthersRows(db, others)) return -1;
                // Rows up to the stored copy's largest are now as they are in
                // storage, whether this store succeeds or not: a later merge
                // must not take them for this tab's own.
                g_storedMax = std::max(g_storedMax, largest);
                break;
        }
    }
    g_savingMax = largestId(db);
    if (g_savingMax < 0) return -1;
    // The merge's own changes are stored with it.
    g_changesStored = sqlite3_total_changes(db);
    return result;
}

EMSCRIPTEN_KEEPALIVE void kolo_web_saved(int ok)
{
    g_saving = false;
    if (ok) {
        g_storedMax = g_savingMax;
        g_retryPending = false;
        g_retryMs = 0;
        // Rows up to g_storedMax keep their ids now: their replays can be kept.
        const auto stored = [](const PendingReplay& replay) { return replay.id <= g_storedMax; };
        std::vector<std::int64_t> best;
        bool asked = false;
        bool known = false;
        for (const PendingReplay& replay : g_pendingReplays) {
            if (!stored(replay)) continue;
            if (!asked) {
                sqlite3* db = g_pConector ? g_pConector->handle() : nullptr;
                known = db && bestStoredIds(db, best);
                asked = true;
            }
            // Not knowing the best, it deletes nothing.
            putStoredReplay(replay.id, replay.score, replay.bytes, best, known ? g_storedMax : 0);
        }
        g_pendingReplays.erase(std::remove_if(g_pendingReplays.begin(), g_pendingReplays.end(), stored),
                               g_pendingReplays.end());
        return;
    }
    g_retryPending = true;
    g_retryMs = g_retryMs == 0 ? FIRST_RETRY_MS : std::min(g_retryMs * 2, LAST_RETRY_MS);
    LOG(WARNING) << "スコアを保存できませんでした。" << g_retryMs / 1000 << "秒後にもう一度保存します";
    jsStoreLater(g_retryMs);
}

// A store owed (failed, or changes not yet stored): now. The retry timer and
// the page being hidden or left call it.
EMSCRIPTEN_KEEPALIVE void kolo_web_store_owed()
{
    sqlite3* db = g_pConector ? g_pConector->handle() : nullptr;
    if (db && (g_retryPending || sqlite3_total_changes(db) != g_changesStored)) storeNow(db);
}

}  // extern "C"

void keepReplayOnceStored(std::int64_t id, std::int64_t score, const std::vector<std::uint8_t>& bytes)
{
    if (!g_available) {
        // Nothing is stored: the ids are the page's for as long as it lasts.
        std::vector<std::int64_t> best;
        sqlite3* db = g_pConector ? g_pConector->handle() : nullptr;
        const bool known = db && bestStoredIds(db, best, false);
        putStoredReplay(id, score, bytes, best, known ? id : 0);
        return;
    }
    g_pendingReplays.push_back({id, score, bytes});
}

void loadStoredDatabase(const char* path, void (*ready)())
{
    g_path = path;
    g_incomingPath = g_path + ".incoming";
    g_ready = ready;
    jsLoad(path);
}

void storeDatabaseIfChanged()
{
    sqlite3* db = g_pConector ? g_pConector->handle() : nullptr;
    if (db && sqlite3_total_changes(db) != g_changesStored) storeNow(db);
}
