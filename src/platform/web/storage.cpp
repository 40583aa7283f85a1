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
// Bad storage never stops the game: without IndexedDB (denied, private mode)
// or when it cannot be read, the scores last as long as the page and nothing
// is written; a failed write (storage full) is logged and retried with the
// next score; a damaged stored file is kept under "data.db.damaged-<time>"
// and the game starts on a new database.
#include <emscripten/emscripten.h>
#include <glog/logging.h>
#include <sqlite3.h>

#include <string>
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

EM_JS(void, jsLoad, (const char* path), {
    const file = UTF8ToString(path);
    const store = Module.koloStore = {db: null, loaded: null};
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
            if (get.result) {
                store.loaded = get.result;
                FS.writeFile(file, get.result);
                _kolo_web_loaded(1);
            } else {
                _kolo_web_loaded(0);
            }
        };
    };
});

// Keeps the damaged bytes loaded at start under a key of their own.
EM_JS(void, jsSetDamagedAside, (const char* path), {
    const store = Module.koloStore;
    FS.unlink(UTF8ToString(path));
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
        if (stored) {
            FS.writeFile(other, stored);
        }
        const merged = _kolo_web_merge(stored ? 1 : 0);
        if (stored) {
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

// One statement on the game's connection, its parameter bound when given.
// Returns SQLITE_ROW with the first row's column in `value`, SQLITE_DONE, or
// the error (logged).
int run(sqlite3* db, const char* sql, const char* text = nullptr, sqlite3_int64* param = nullptr,
        sqlite3_int64* value = nullptr)
{
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    if (rc == SQLITE_OK) {
        if (text) sqlite3_bind_text(statement, 1, text, -1, SQLITE_STATIC);
        if (param) sqlite3_bind_int64(statement, 1, *param);
        rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW && value) *value = sqlite3_column_int64(statement, 0);
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        LOG(ERROR) << "in query \"" << sql << "\": " << sqlite3_errmsg(db);
    }
    sqlite3_finalize(statement);
    return rc;
}

sqlite3_int64 largestId(sqlite3* db, const char* table)
{
    const std::string sql = std::string("SELECT coalesce(max(id), 0) FROM ") + table;
    sqlite3_int64 id = 0;
    run(db, sql.c_str(), nullptr, nullptr, &id);
    return id;
}

// Whether the file at path is a database SQLite finds sound, with a table of
// records when it has one.
bool isSound(sqlite3* db, const char* schema)
{
    const std::string sql = std::string("PRAGMA ") + schema + ".quick_check";
    sqlite3_stmt* statement = nullptr;
    bool ok = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
              sqlite3_step(statement) == SQLITE_ROW &&
              std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))) == "ok";
    sqlite3_finalize(statement);
    return ok;
}

bool hasRecordTable(sqlite3* db, const char* schema)
{
    const std::string sql =
        std::string("SELECT count(*) FROM ") + schema + ".sqlite_master WHERE type = 'table' AND name = 'record_t'";
    sqlite3_int64 n = 0;
    return run(db, sql.c_str(), nullptr, nullptr, &n) == SQLITE_ROW && n > 0;
}

struct PendingRow {
    sqlite3_int64 id;
    sqlite3_int64 score;
    std::string insertAt;
};

// Takes the rows other tabs stored after g_storedMax into the game's
// database, then this tab's own rows after them. One transaction.
bool takeInOthersRows(sqlite3* db)
{
    if (run(db, "BEGIN IMMEDIATE") != SQLITE_DONE) return false;
    std::vector<PendingRow> pending;
    sqlite3_stmt* select = nullptr;
    bool ok = sqlite3_prepare_v2(db, "SELECT id, score, insert_at FROM main.record_t WHERE id > ? ORDER BY id", -1,
                                 &select, nullptr) == SQLITE_OK;
    if (ok) {
        sqlite3_bind_int64(select, 1, g_storedMax);
        while (sqlite3_step(select) == SQLITE_ROW) {
            const unsigned char* at = sqlite3_column_text(select, 2);
            pending.push_back({sqlite3_column_int64(select, 0), sqlite3_column_int64(select, 1),
                               at ? reinterpret_cast<const char*>(at) : ""});
        }
    }
    sqlite3_finalize(select);
    ok = ok && run(db, "DELETE FROM main.record_t WHERE id > ?", nullptr, &g_storedMax) == SQLITE_DONE &&
         run(db,
             "INSERT INTO main.record_t (id, score, insert_at) "
             "SELECT id, score, insert_at FROM incoming.record_t WHERE id > ? ORDER BY id",
             nullptr, &g_storedMax) == SQLITE_DONE;
    for (const PendingRow& row : pending) {
        if (!ok) break;
        sqlite3_stmt* insert = nullptr;
        ok = sqlite3_prepare_v2(db, "INSERT INTO main.record_t (score, insert_at) VALUES (?, ?)", -1, &insert,
                                nullptr) == SQLITE_OK;
        if (ok) {
            sqlite3_bind_int64(insert, 1, row.score);
            sqlite3_bind_text(insert, 2, row.insertAt.c_str(), -1, SQLITE_STATIC);
            ok = sqlite3_step(insert) == SQLITE_DONE;
        }
        if (!ok) LOG(ERROR) << sqlite3_errmsg(db);
        sqlite3_finalize(insert);
        // The results screen finds the game just played by its row id.
        if (ok && g_lastRecordId == row.id) {
            g_lastRecordId = sqlite3_last_insert_rowid(db);
        }
    }
    if (ok && run(db, "COMMIT") == SQLITE_DONE) return true;
    run(db, "ROLLBACK");
    return false;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void kolo_web_log_error(const char* text)
{
    LOG(ERROR) << text;
}

// 0: nothing stored yet, 1: the stored file is in place, 2: no storage.
EMSCRIPTEN_KEEPALIVE void kolo_web_loaded(int state)
{
    g_available = state != 2;
    if (state == 1) {
        sqlite3* db = nullptr;
        bool sound = sqlite3_open_v2(g_path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                     isSound(db, "main");
        g_storedMax = sound && hasRecordTable(db, "main") ? largestId(db, "main.record_t") : 0;
        sqlite3_close(db);
        if (!sound) {
            LOG(ERROR) << "保存されていたスコアのデータベースが壊れています。別の名前で残し、新しいデータベースで始めます";
            jsSetDamagedAside(g_path.c_str());
        }
    }
    g_ready();
}

// Called inside the storing transaction, the stored copy (if any) at the
// incoming path. 0: store this tab's database; 1: the same, and keep the
// stored copy aside, which is damaged; -1: store nothing.
EMSCRIPTEN_KEEPALIVE int kolo_web_merge(int hasStored)
{
    sqlite3* db = g_pConector ? g_pConector->handle() : nullptr;
    if (!db) return -1;
    int result = 0;
    if (hasStored) {
        if (run(db, "ATTACH DATABASE ? AS incoming", g_incomingPath.c_str()) != SQLITE_DONE) return -1;
        if (!isSound(db, "incoming")) {
            LOG(ERROR) << "保存されていたスコアのデータベースが壊れています。別の名前で残します";
            result = 1;
        } else if (hasRecordTable(db, "incoming") && largestId(db, "incoming.record_t") > g_storedMax &&
                   !takeInOthersRows(db)) {
            result = -1;
        }
        run(db, "DETACH DATABASE incoming");
    }
    g_savingMax = largestId(db, "main.record_t");
    // The merge's own changes are stored with it.
    g_changesStored = sqlite3_total_changes(db);
    return result;
}

EMSCRIPTEN_KEEPALIVE void kolo_web_saved(int ok)
{
    g_saving = false;
    if (ok) g_storedMax = g_savingMax;
}

}  // extern "C"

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
    if (!g_available || g_saving || !db || sqlite3_total_changes(db) == g_changesStored) return;
    g_saving = true;
    // A store that fails is tried again with the next change, not every frame.
    g_changesStored = sqlite3_total_changes(db);
    jsSave(g_path.c_str(), g_incomingPath.c_str());
}
