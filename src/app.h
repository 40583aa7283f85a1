#pragma once

#include <cstdint>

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
