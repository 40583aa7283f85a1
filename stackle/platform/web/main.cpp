// stackle in the browser: the program around the board rules. One step
// every 100 ms as on Windows, each step's picture put into the page's 200 x
// 200 picture (index.html shows it enlarged by whole device pixels and sends
// the keys and touches here).
//
// What differs from Win32: the browser drives the frames, and a step is taken
// in the first frame at or after its time; a tab that was hidden goes on
// from where it stood, without a burst of steps. A key counts as held in a
// step when it is down or was pressed since the previous step (what
// GetAsyncKeyState reports); all are let go when the page loses the focus,
// and one pressed with Ctrl, Alt or a system key is the browser's. A finger
// plays through TouchControls. The page runs until it is closed. The pieces
// come from the Windows C runtime's generator, never seeded: the same order
// as on Windows.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstring>

#include "board.h"
#include "board_state.h"
#include "touch_controls.h"
#include "util.h"

namespace {

constexpr double STEP_MS = 100.0;
// A stall shorter than this (a busy machine) is caught up, a step a frame;
// later than this (a hidden tab), the clock starts again from now.
constexpr double LATE_MS = 1000.0;
constexpr int PIXELS = stackle::BITMAP_SIZE * stackle::BITMAP_SIZE;

// The keys the board reads, in the order of stackle_web_key's numbers.
enum Key { KEY_LEFT, KEY_RIGHT, KEY_DOWN, KEY_Z, KEY_X, KEYS };

stackle::Board* g_board = nullptr;
stackle::TouchControls g_touch;
bool g_held[KEYS] = {};
bool g_pressed[KEYS] = {};
double g_due = 0;
bool g_holding = false;
int g_steps = 0;
std::uint32_t g_pixels[PIXELS];
std::uint8_t g_rgba[PIXELS * 4];

// Into the page's picture (index.html), which the page shows enlarged.
EM_JS(void, jsPresent, (const std::uint8_t* rgba, int size), {
    if (!Module.stackleScreen) {
        Module.stackleScreen = {
            context: Module.stacklePicture.getContext('2d'),
            // The memory never grows, so this view of it stays valid.
            image: new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, size * size * 4), size, size),
        };
    }
    Module.stackleScreen.context.putImageData(Module.stackleScreen.image, 0, 0);
    Module.stackleShow();
    if (!Module.stackleFirstPicture) {
        Module.stackleFirstPicture = performance.now();
        performance.mark('stackle first picture');
    }
});

bool keyDown(Key key)
{
    return g_held[key] || g_pressed[key];
}

void present()
{
    std::memset(g_pixels, 0, sizeof g_pixels);
    g_board->drawBoard(g_pixels);
    // 0x00RRGGBB to the canvas's R, G, B, A bytes.
    for (int i = 0; i < PIXELS; ++i) {
        const std::uint32_t p = g_pixels[i];
        g_rgba[4 * i] = static_cast<std::uint8_t>(p >> 16);
        g_rgba[4 * i + 1] = static_cast<std::uint8_t>(p >> 8);
        g_rgba[4 * i + 2] = static_cast<std::uint8_t>(p);
        g_rgba[4 * i + 3] = 255;
    }
    jsPresent(g_rgba, stackle::BITMAP_SIZE);
}

void step()
{
    stackle::Keys keys;
    keys.left = keyDown(KEY_LEFT);
    keys.right = keyDown(KEY_RIGHT);
    keys.rotateCcw = keyDown(KEY_X);
    keys.rotateCw = keyDown(KEY_Z);
    keys.down = keyDown(KEY_DOWN);
    std::memset(g_pressed, 0, sizeof g_pressed);
    g_touch.take(keys);
    g_board->step(keys);
    ++g_steps;
    present();
}

void frame()
{
    const double now = emscripten_get_now();
    if (g_holding || now < g_due) {
        return;
    }
    if (now - g_due > LATE_MS) {
        g_due = now;
    }
    g_due += STEP_MS;
    step();
}

}  // namespace

extern "C" {

// key: a Key; down 1 pressed, 0 let go. Key -1 lets every key go.
EMSCRIPTEN_KEEPALIVE void stackle_web_key(int key, int down)
{
    if (key < 0) {
        std::memset(g_held, 0, sizeof g_held);
        return;
    }
    if (key >= KEYS) {
        return;
    }
    g_held[key] = down != 0;
    if (down) {
        g_pressed[key] = true;
    }
}

// kind: 0 a finger lands, 1 moves, 2 lifts, 3 is taken by the browser.
EMSCRIPTEN_KEEPALIVE void stackle_web_touch(int kind, int finger, float x, float y, double ms, float width)
{
    switch (kind) {
        case 0: g_touch.start(finger, x, y, ms, width); break;
        case 1: g_touch.move(finger, x, y); break;
        case 2: g_touch.end(finger, x, y, ms); break;
        default: g_touch.cancel(finger); break;
    }
}

EMSCRIPTEN_KEEPALIVE int stackle_web_touch_used()
{
    return g_touch.used() ? 1 : 0;
}

// For the page's tests: the steps stop by the clock (on) and are taken one
// at a time by stackle_web_step; the board as board_state.h writes it.
EMSCRIPTEN_KEEPALIVE void stackle_web_hold(int on)
{
    g_holding = on != 0;
    g_due = emscripten_get_now() + STEP_MS;
}

EMSCRIPTEN_KEEPALIVE void stackle_web_step()
{
    step();
}

EMSCRIPTEN_KEEPALIVE int stackle_web_steps()
{
    return g_steps;
}

EMSCRIPTEN_KEEPALIVE const char* stackle_web_state()
{
    static char line[stackle::BOARD_STATE_SIZE];
    return stackle::describeBoard(*g_board, line);
}

}  // extern "C"

int main()
{
    // The C runtime's rand, never seeded: every visit deals the same pieces.
    g_board = new stackle::Board([] { return crtRand(); });
    // The first step and its picture at once, as the native loop begins.
    g_due = emscripten_get_now() + STEP_MS;
    step();
    emscripten_set_main_loop(frame, 0, 0);
    return 0;
}
