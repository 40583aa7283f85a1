#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "cube.h"

// Start-up, the frame loop and shut-down of the game.
namespace App {
// Creates every singleton in order; on failure releases what exists and
// returns false. `database` in place of data.db (":memory:" for a process
// that must store nothing).
bool setup(const char* database = nullptr);
// Installs the title screen and runs the frame loop; returns once the window
// is gone.
void mainLoop();
// The passes of the frame loop alone, over whatever screen is current.
void runLoop();
// The same loop for a host that calls back once per display frame instead of
// letting the loop sleep (the browser's requestAnimationFrame): startLoop
// once, then runDuePasses at every call back. The pacing is the blocking
// loop's: every pass advances the game 1/60 s, no pass starts before the
// previous one's deadline, a late pass drops its drawing.
void startLoop();
// Runs the passes that are due, at most maxPasses (so that a machine too slow
// for its updates still hands control back). A pass whose deadline is at most
// `early` ms away runs now, as if its wait had ended: that absorbs the jitter
// of the call backs while the schedule, counted from its time base, stays put,
// so no display rate can make the game run ahead. Returns the passes run; none
// once the window is gone.
std::uint32_t runDuePasses(std::uint32_t early, std::uint32_t maxPasses);
// Starts the schedule of runDuePasses anew from now, the last measured rate
// kept: for a host whose call backs stopped for a while (a hidden page), so
// that the time missed is a pause and not a burst of updates to catch up.
void resumeLoop();
// Draws one frame into the framebuffer.
void draw();
// Releases every singleton that exists; safe to call any number of times.
void teardown();
}  // namespace App

// Process-wide values shared by the screens, the player and the exports.
extern bool g_showScore;
extern bool g_showLife;
extern double g_measuredFps;
// Set by the host's exports from threads of its own (thread.h).
extern std::atomic<bool> g_paused;
extern std::atomic<std::int32_t> g_fpsSetting;
constexpr std::size_t MESSAGE_LENGTH = 64;
extern char16_t g_message[MESSAGE_LENGTH];

// Sets the centre message (cut to fit, always terminated).
void setMessage(const char16_t* text);

// The game is over: its score is stored (not while a replay is shown, which
// stores nothing) and the replays hear how it ended. A failed save has logged
// itself.
void endGame();

// The pacing of the frame loop, as a function of the clock values alone.
struct FramePacer {
    void start(std::uint32_t now);
    // Opens a pass: counts it, computes its deadline and, once at least 2 s
    // have gone by since the last measurement, measures the drawn frame rate.
    void beginPass(double& measuredFps);
    // Whether the pass at time t still draws. A measuring pass always does.
    bool shouldDraw(std::uint32_t t) const { return m_measuring || t < m_deadline; }
    // Records a drawn pass; returns how many passes the particles advance.
    std::uint32_t drew();
    void dropped() { m_skipCount += 1; }
    // Milliseconds left until the deadline at time t.
    std::uint32_t sleepTime(std::uint32_t t) const { return t < m_deadline ? m_deadline - t : 0; }

    std::uint32_t m_frameIndex = 0;
    std::uint32_t m_baseFrame = 0;
    std::uint32_t m_timeBase = 0;
    std::uint32_t m_drawnCount = 0;
    std::uint32_t m_skipCount = 0;
    std::uint32_t m_now = 0;  // time at the end of the previous pass
    std::uint32_t m_deadline = 0;
    bool m_measuring = false;
};

// The floor point under the cursor, through the inverse of the renderer's
// view and projection; each coordinate within -1000 .. 1000.
FieldVec getMouseFieldPos();

// Widens a narrow (ASCII) text into a UTF-16 buffer after `used` units; always
// terminated. Returns the new length.
std::size_t appendAscii(char16_t* buffer, std::size_t size, std::size_t used, const char* text);

// HUD texts, formatted into a caller's buffer without allocating.
void formatScore(char16_t* buffer, std::size_t size, std::int64_t score);
void formatLife(char16_t* buffer, std::size_t size, std::int32_t life);
void formatFps(char16_t* buffer, std::size_t size, double fps);
