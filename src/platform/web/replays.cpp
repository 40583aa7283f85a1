// Replays in the browser. The kept replays go to IndexedDB (database
// "kolo-replays", store "replays", one entry per file name), apart from the
// scores' database so that neither waits for the other; a failed write is
// logged and costs nothing else. A replay file dropped on the page is played
// in place of whatever screen was shown, then the title comes back; a file
// that cannot be played is said in the page's notice for a few seconds.
#include <emscripten/emscripten.h>
#include <glog/logging.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app.h"
#include "replay.h"
#include "screen_host.h"
#include "title_state.h"
#include "web.h"

namespace {

// Puts the file and deletes every stored replay not named in `keep` (names
// joined by '\n'), in one transaction.
EM_JS(void, jsStoreReplay, (const char* name, const std::uint8_t* data, int size, const char* keep), {
    const file = UTF8ToString(name);
    const kept = UTF8ToString(keep).split('\n');
    const bytes = HEAPU8.slice(data, data + size);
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
            replays.put(bytes, file);
            const keys = replays.getAllKeys();
            keys.onsuccess = () => keys.result.filter((k) => !kept.includes(k)).forEach((k) => replays.delete(k));
            tx.oncomplete = () => db.close();
            tx.onerror = () => { fail(tx.error); db.close(); };
            tx.onabort = () => { fail(tx.error); db.close(); };
        } catch (e) {
            fail(e);
            db.close();
        }
    };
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

void backToTitle()
{
    g_pGameProcess->changeState(new TitleState());
}

}  // namespace

bool storeReplay(const std::string& name, const std::vector<std::uint8_t>& bytes,
                 const std::vector<std::string>& keep)
{
    std::string kept;
    for (const std::string& k : keep) {
        kept += k + "\n";
    }
    jsStoreReplay(name.c_str(), bytes.data(), static_cast<int>(bytes.size()), kept.c_str());
    return true;
}

void listenForReplayDrops()
{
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
    startReplay(std::move(replay), backToTitle);
    return nullptr;
}

}  // extern "C"
