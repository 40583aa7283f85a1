#pragma once

#include <cstdint>
#include <vector>

// What the files of the web layer ask of each other.

// The page's pointer (touch.cpp) as the window's cursor, in client pixels,
// and its left presses (window.cpp).
void listenPointer(bool on);
void movePointer(float x, float y);
void pressLeftButton();
// Whether the page is played by touch alone (Window::m_touch).
void setTouchInput(bool on);
// While no pass runs (the page holds the game), the last picture is moved to
// where the window's size and the page's controls now put it.
void keepPictureInPlace();

// Starts the sound at the page's first user gesture (click, tap or key); true
// for that gesture only.
bool startAudioOnGesture();
// Suspends the sound while the page holds the game, and lets it go on after;
// no gesture starts it meanwhile (audio.cpp).
void holdSound(bool on);
// Tells the page which sound each voice of the bank plays, so that it plays
// the sounds it renders itself (audio.cpp).
void nameSoundVoices();

// The whole font, handed over by the page once the title shows, is opened
// in place of the program's own archive between two frames (assets.cpp).
void openArrivedArchive();

// The score database's bytes kept in IndexedDB between visits (storage.cpp).
// Loads them into the page's file system, then calls `ready`.
void loadStoredDatabase(const char* path, void (*ready)());
// Once a pass has changed the database, stores it (merged with what other
// tabs stored meanwhile).
void storeDatabaseIfChanged();

// Keeps a game's replay once its row, which may be renumbered by the merge, is
// stored; at once when there is no storage (storage.cpp).
void keepReplayOnceStored(std::int64_t id, std::int64_t score, const std::vector<std::uint8_t>& bytes);

// Plays replay files dropped on the page and those the page fetches to watch
// (watch.js); names the tab (replays.cpp).
void listenForReplayDrops();
// Puts the replay of the stored row `id`; of the replays of rows up to `known`
// keeps those of the rows in `best` and each recent tab's last.
void putStoredReplay(std::int64_t id, std::int64_t score, const std::vector<std::uint8_t>& bytes,
                     const std::vector<std::int64_t>& best, std::int64_t known);

// The page's controls outside the canvas (page_hooks.cpp): a finished game's
// replay under its stored row, and, checked every frame, whether a game is on.
void tellPageGameKept(std::int64_t id, std::int64_t score, const std::vector<std::uint8_t>& bytes);
void tellPagePlaying();
