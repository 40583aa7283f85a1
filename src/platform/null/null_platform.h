#pragma once

// The null platform: every operation the game asks of a platform (window.h,
// dib_section.h, audio.h, util.h, thread.h), done without a screen, a sound
// device or a real clock. What it would have shown or played is recorded
// here, and what a platform's services can do (fail, report a size, close the
// window) is set here, by the unit tests, the soak driver, the benchmarks and
// the score board's verifier, which run the game on it.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class DIBSection;
struct SoundVoice;

struct NullPlatform {
    // Clock: every timeNow() returns `clock` and then adds `tick`; sleepFor
    // adds its time and is recorded.
    std::uint32_t clock = 0;
    std::uint32_t tick = 0;
    std::vector<std::uint32_t> sleeps;

    // The window: its client size and the cursor over it.
    std::int32_t clientWidth = 512;
    std::int32_t clientHeight = 384;
    float cursorX = 0.0f;
    float cursorY = 0.0f;

    bool failWindowCreate = false;
    bool failWindowDestroy = false;
    // Called by pumpMessages, with the number of the pump (from 1); returns
    // true to deliver the quit message.
    std::function<bool(int)> onPump;
    int pumps = 0;
    int presents = 0;
    // Where the last present put the picture: x, y, width, height.
    std::int32_t presentedAt[4] = {0, 0, 0, 0};
    // Called by each present with the picture shown.
    std::function<void(const DIBSection&)> onPresent;

    // The sound output: opening it fails while set; the nth voice opened
    // (from 1, counted since the reset) fails, none while 0.
    bool failSoundOutput = false;
    int failVoiceOpen = 0;
    int voicesOpened = 0;
};

extern NullPlatform g_nullPlatform;

// Back to the defaults above; forgets every voice and output (resetNullSound).
void resetNullPlatform();
void resetNullSound();

// What one voice of the null sound output has been asked to do. A voice plays
// from its play until it is stopped: no time passes in the null output, so
// even a sound played once never ends by itself.
struct NullVoiceState {
    bool playing = false;
    bool loop = false;
    const std::uint8_t* samples = nullptr;
    std::uint32_t bytes = 0;
    int plays = 0;  // since the last clearSoundRecord
    bool closed = false;
};

NullVoiceState nullVoiceState(const SoundVoice* voice);
// Every voice's play count back to 0.
void clearSoundRecord();
// Every output and every voice opened has been closed.
bool nullSoundReleased();
// Calls on a closed voice or output, closing twice, an output closed before
// its voices.
const std::vector<std::string>& nullSoundMisuse();

// The threads of createNativeThread run on std::threads that a test joins
// through the handle.
namespace null_thread {
// Makes the next creations fail, as a platform's thread creation can.
void failCreation(bool fail);
// Threads created so far.
int created();
// Waits for the thread behind a handle to end; returns its exit code.
std::uint32_t join(void* handle);
}  // namespace null_thread
