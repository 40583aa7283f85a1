// Replays in the browser. The kept replays go to IndexedDB (database
// "kolo-replays", store "replays", one entry per file name), apart from the
// scores' database so that neither waits for the other; a failed write is
// logged and costs nothing else. A replay file dropped on the page, or one the
// page fetched from the board to watch (watch.js), is played in place of
// whatever screen was shown, then the title comes back; a dropped file that
// cannot be played is said in the page's notice for a few seconds.
//   Implements: the replays folder and readWholeFile (replay_files.h) and the page's replay calls.
//   Cannot: keep replays when IndexedDB refuses.
//   Depends on: emscripten, IndexedDB through EM_JS.
#include <emscripten/emscripten.h>
#include <glog/logging.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app.h"
#include "app_replay.h"
#include "replay.h"
#include "replay_files.h"
#include "replay_screen.h"
#include "screen_host.h"
#include "title_state.h"
#include "web.h"

namespace {

// Puts the replay of the stored row `id` and deletes the stored replays that
// stay kept no longer, in one transaction (which the browser runs one at a
// time across tabs). `best` holds the ids of the five best stored games among
// the rows up to `known` (storage as this tab last stored it; ids joined by
// ','): a replay of a row up to `known` is kept when its row is among them or
// when it is the last game of one of the tabs that played most recently. A
// replay of a later row (another tab stored it since) is left for the later
// store to judge, so no tab ever deletes what it does not know. Each entry
// says which tab made it; entries of older pages are bare bytes named
// "ID-SCORE.kolorep".
EM_JS(void, jsStoreReplay, (const char* name, const std::uint8_t* data, int size, double id, double score,
                            const char* best, double known), {
    const file = UTF8ToString(name);
    const entry = {bytes: HEAPU8.slice(data, data + size), id: id, score: score, tab: Module.koloTab};
    const kept = new Set(UTF8ToString(best).split(',').filter((b) => b).map(Number));
    const fail = (e) => Module.koloLogError('IndexedDB: the replay ' + file + ' could not be stored: ' +
                                            (e ? e.name + ' ' + e.message : 'no reason given'));
    let request;
    try {
        request = indexedDB.open('kolo-replays', 1);
    } catch (e) {
        fail(e);
        return;
    }
    request.onupgradeneeded = () => request.result.createObjectStore('replays');
    request.onerror = () => fail(request.error);
    request.onsuccess = () => {
        const db = request.result;
        try {
            const tx = db.transaction('replays', 'readwrite');
            const replays = tx.objectStore('replays');
            replays.put(entry, file);
            const found = [];
            const cursor = replays.openCursor();
            cursor.onsuccess = () => {
                const at = cursor.result;
                if (at) {
                    const v = at.value;
                    const named = /^(-?[0-9]+)-(-?[0-9]+)[.]kolorep$/.exec(at.key);
                    if (v && v.bytes) {
                        found.push({key: at.key, id: v.id, tab: v.tab});
                    } else if (named) {
                        found.push({key: at.key, id: Number(named[1]), tab: null});
                    }
                    at.continue();
                    return;
                }
                const lasts = new Map();
                for (const e of found) {
                    if (e.tab && (!lasts.has(e.tab) || lasts.get(e.tab).id < e.id)) {
                        lasts.set(e.tab, e);
                    }
                }
                for (const e of [...lasts.values()].sort((a, b) => b.id - a.id).slice(0, 4)) {
                    kept.add(e.id);
                }
                found.filter((e) => e.id <= known && !kept.has(e.id)).forEach((e) => replays.delete(e.key));
            };
            tx.oncomplete = () => db.close();
            tx.onerror = () => { fail(tx.error); db.close(); };
            tx.onabort = () => { fail(tx.error); db.close(); };
        } catch (e) {
            fail(e);
            db.close();
        }
    };
});

EM_JS(void, jsNameTab, (), {
    Module.koloTab = Date.now().toString(36) + '-' + Math.random().toString(36).slice(2);
});

// A file dropped anywhere on the page is read and handed to the game.
EM_JS(void, jsListenForDrops, (), {
    addEventListener('dragover', (e) => e.preventDefault());
    addEventListener('drop', (e) => {
        e.preventDefault();
        const file = e.dataTransfer && e.dataTransfer.files[0];
        if (!file) {
            return;
        }
        file.arrayBuffer().then((buffer) => {
            const bytes = new Uint8Array(buffer);
            const p = _malloc(Math.max(bytes.length, 1));
            HEAPU8.set(bytes, p);
            const why = _kolo_web_play_replay(p, bytes.length);
            _free(p);
            if (why) {
                const notice = document.getElementById('notice');
                notice.textContent = file.name + ': ' + UTF8ToString(why);
                notice.style.display = 'block';
                setTimeout(() => { notice.style.display = 'none'; }, 5000);
            }
        }, (error) => Module.koloLogError('the dropped file cannot be read: ' + error));
    });
});

// The page's watch controls learn that the replay is over (watch.js).
EM_JS(void, jsReplayEnded, (), {
    if (Module.koloReplayEnded) {
        Module.koloReplayEnded();
    }
});

void backToTitle()
{
    g_pGameProcess->changeState(new TitleState());
    jsReplayEnded();
}

// Who recorded the replay shown last, for the page: platform, version,
// recorded score and updates, a line each (printable ASCII, as parsed).
std::string g_shownOrigin;

}  // namespace

// The row's id may still change: the tab's rows are renumbered when another
// tab stored rows first. So the replay waits for its row to be stored.
bool storeReplay(std::int64_t id, std::int64_t score, const std::vector<std::uint8_t>& bytes)
{
    keepReplayOnceStored(id, score, bytes);
    return true;
}

void putStoredReplay(std::int64_t id, std::int64_t score, const std::vector<std::uint8_t>& bytes,
                     const std::vector<std::int64_t>& best, std::int64_t known)
{
    std::string ids;
    for (std::int64_t b : best) {
        ids += std::to_string(b) + ",";
    }
    tellPageGameKept(id, score, bytes);
    jsStoreReplay(replayName(id, score).c_str(), bytes.data(), static_cast<int>(bytes.size()),
                  static_cast<double>(id), static_cast<double>(score), ids.c_str(), static_cast<double>(known));
}

void listenForReplayDrops()
{
    jsNameTab();
    jsListenForDrops();
}

extern "C" {

// Null when the replay plays; otherwise why not, for the page's notice.
EMSCRIPTEN_KEEPALIVE const char* kolo_web_play_replay(const std::uint8_t* data, int size)
{
    if (!g_pGameProcess) {
        return "the game has not started";
    }
    Replay replay;
    const ReplayError error = parseReplay(data, static_cast<std::size_t>(size), replay);
    if (error != ReplayError::NONE) {
        LOG(ERROR) << replayErrorText(error) << " (" << replayErrorName(error) << ")";
        return replayErrorName(error);
    }
    g_shownOrigin = replay.origin.platform + "\n" + replay.origin.build + "\n" +
                    std::to_string(replay.recorded.score) + "\n" + std::to_string(replay.recorded.updates);
    startReplay(std::move(replay), backToTitle);
    return nullptr;
}

EMSCRIPTEN_KEEPALIVE const char* kolo_web_replay_origin()
{
    return g_shownOrigin.c_str();
}

// The viewer leaves a replay before its end: the title comes back. 0 when no
// replay was shown.
EMSCRIPTEN_KEEPALIVE int kolo_web_leave_replay()
{
    if (!g_pGameProcess || !replayShowing()) {
        return 0;
    }
    stopReplay();
    g_pGameProcess->changeState(new TitleState());
    return 1;
}

}  // extern "C"
