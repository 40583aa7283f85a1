// The main window in the browser: the page is the client area, a canvas on it
// shows the picture, and the page's input events are queued for pumpMessages.
// There is no request to quit: closing the tab ends the page.
//   Implements: Window's operations and pumpMessages (window.h).
//   Cannot: close the tab: there is no request to quit.
//   Depends on: emscripten/html5.h, EM_JS (the canvas).
#include "window.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>
#include <glog/logging.h>

#include <cstring>

#include "dib_section.h"
#include "test_state.h"
#include "web.h"

namespace {

const char TITLE[] = "tumblox 1.0(Z82 ver.)";
int g_pageHandle;

// What happened to the window, queued by the page's event handlers and taken
// in by pumpMessages in the frame loop's pass.
enum class Message { Press, ToggleFullscreen, Activate, Deactivate, Hide, Show };
constexpr int QUEUE_SIZE = 64;
Message g_queue[QUEUE_SIZE];
int g_queueHead = 0;
int g_queueLength = 0;

void post(Message m)
{
    // A full queue means no pass has run for a long time; later input is dropped.
    if (g_queueLength < QUEUE_SIZE) {
        g_queue[(g_queueHead + g_queueLength++) % QUEUE_SIZE] = m;
    }
}

// A hidden page (another tab in front, a minimised browser) is an inactive
// window whatever has the focus; shown again, the focus decides.
bool g_focused = true;
bool g_hidden = false;

float g_cursorX = 0.0f;
float g_cursorY = 0.0f;
bool g_touch = false;

// The strips along the viewport's edges that the page's own controls hold
// (CSS pixels; the page's layout sets them): the client area is the rest.
int g_area[4] = {0, 0, 0, 0};  // left, top, right, bottom
// Where the last present put the picture in the client area.
std::int32_t g_shown[4] = {-1, -1, -1, -1};

// The canvas' RGBA bytes: the framebuffer's 0xAARRGGBB read as bytes is B, G, R, A.
std::uint32_t g_rgba[512 * 384];

EM_JS(void, setUpCanvas, (const char* title, void* rgba, int width, int height), {
    // The page's <title> is the host's: the window title stays out of it.
    const canvas = document.getElementById('screen');
    canvas.width = width;
    canvas.height = height;
    Module.koloScreen = {
        canvas: canvas,
        context: canvas.getContext('2d', {alpha: false}),
        // The memory never grows, so this view stays valid.
        image: new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4), width, height),
    };
    canvas.addEventListener('contextmenu', (e) => e.preventDefault());
});

EM_JS(void, readViewportSize, (int* width, int* height), {
    HEAP32[width >> 2] = window.innerWidth;
    HEAP32[height >> 2] = window.innerHeight;
});

EM_JS(void, showFrame, (int x, int y, int width, int height, int moved), {
    const screen = Module.koloScreen;
    screen.context.putImageData(screen.image, 0, 0);
    const stats = Module.koloStats;
    if (stats && !stats.firstPicture) {
        stats.firstPicture = performance.now();
        if (Module.koloTitleShown) {
            Module.koloTitleShown();
        }
    }
    if (moved) {
        const style = screen.canvas.style;
        style.left = x + 'px';
        style.top = y + 'px';
        style.width = width + 'px';
        style.height = height + 'px';
    }
});

// 0 when the browser offers no full screen. The mode changes when the
// browser says so (onFullscreenChange); a refusal leaves it as it was.
EM_JS(int, requestFullscreen, (int on), {
    const page = document.documentElement;
    const enter = page.requestFullscreen || page.webkitRequestFullscreen;
    const leave = document.exitFullscreen || document.webkitExitFullscreen;
    if (!(on ? enter : leave)) {
        console.warn('full screen: this browser does not offer it');
        return 0;
    }
    try {
        const done = on ? enter.call(page) : leave.call(document);
        if (done) {
            done.catch((e) => console.warn('full screen ' + (on ? 'refused: ' : 'could not be left: ') + e.message));
        }
    } catch (e) {
        console.warn('full screen ' + (on ? 'refused: ' : 'could not be left: ') + e.message);
    }
    return 1;
});

EM_JS(int, pageHidden, (), { return document.hidden ? 1 : 0; });

EM_BOOL onKeyDown(int, const EmscriptenKeyboardEvent* e, void*)
{
    startAudioOnGesture();
    // F (not a repeat), or Alt+Enter (repeats too), as on every platform.
    const bool f = std::strcmp(e->code, "KeyF") == 0 && !e->repeat && !e->ctrlKey && !e->metaKey && !e->altKey;
    const bool enter = std::strcmp(e->code, "Enter") == 0 || std::strcmp(e->code, "NumpadEnter") == 0;
    const bool altEnter = enter && e->altKey;
    if (f || altEnter) {
        post(Message::ToggleFullscreen);
        return EM_TRUE;
    }
    return EM_FALSE;
}

EM_BOOL onFocus(int type, const EmscriptenFocusEvent*, void*)
{
    g_focused = type == EMSCRIPTEN_EVENT_FOCUS;
    if (!g_hidden) {
        post(g_focused ? Message::Activate : Message::Deactivate);
    }
    return EM_FALSE;
}

EM_BOOL onVisibilityChange(int, const EmscriptenVisibilityChangeEvent* e, void*)
{
    if (g_hidden != (e->hidden != 0)) {
        g_hidden = e->hidden != 0;
        post(g_hidden ? Message::Hide : Message::Show);
    }
    return EM_FALSE;
}

EM_BOOL onFullscreenChange(int, const EmscriptenFullscreenChangeEvent* e, void*)
{
    // The browser also leaves full screen by itself (Esc).
    if (g_pWindow) {
        g_pWindow->m_fullscreen = e->isFullscreen;
    }
    return EM_FALSE;
}

void listen(bool on)
{
    const auto doc = EMSCRIPTEN_EVENT_TARGET_DOCUMENT;
    const auto win = EMSCRIPTEN_EVENT_TARGET_WINDOW;
    listenPointer(on);
    emscripten_set_keydown_callback(doc, nullptr, EM_FALSE, on ? onKeyDown : nullptr);
    emscripten_set_focus_callback(win, nullptr, EM_FALSE, on ? onFocus : nullptr);
    emscripten_set_blur_callback(win, nullptr, EM_FALSE, on ? onFocus : nullptr);
    emscripten_set_fullscreenchange_callback(doc, nullptr, EM_FALSE, on ? onFullscreenChange : nullptr);
    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, on ? onVisibilityChange : nullptr);
}

}  // namespace

void movePointer(float x, float y)
{
    g_cursorX = x - static_cast<float>(g_area[0]);
    g_cursorY = y - static_cast<float>(g_area[1]);
}

void keepPictureInPlace()
{
    if (!g_pWindow || !g_pDIBSection) {
        return;
    }
    std::int32_t cw = 0;
    std::int32_t ch = 0;
    g_pWindow->clientSize(cw, ch);
    const PresentRect r = presentedRect(static_cast<float>(cw), static_cast<float>(ch),
                                        static_cast<float>(g_pDIBSection->m_width),
                                        static_cast<float>(g_pDIBSection->m_height));
    const std::int32_t at[4] = {static_cast<std::int32_t>(r.x), static_cast<std::int32_t>(r.y),
                                static_cast<std::int32_t>(r.width), static_cast<std::int32_t>(r.height)};
    if (std::memcmp(at, g_shown, sizeof at) != 0) {
        g_pWindow->present(*g_pDIBSection, at[0], at[1], at[2], at[3]);
    }
}

void setTouchInput(bool on)
{
    g_touch = on;
}

void pressLeftButton()
{
    // A press on a hidden page is none of the game's.
    if (!g_hidden) {
        post(Message::Press);
    }
}

Result Window::create()
{
    if (m_native) {
        return RES_E_ALREADY_CREATED;
    }
    setUpCanvas(TITLE, g_rgba, WINDOW_WIDTH, WINDOW_HEIGHT);
    listen(true);
    m_native = &g_pageHandle;
    m_width = WINDOW_WIDTH;
    m_height = WINDOW_HEIGHT;
    m_pressCount = 0;
    // A page that has just loaded is the one the player looks at; the
    // browser tells when another window takes the focus.
    g_hidden = pageHidden() != 0;
    m_active = !g_hidden;
    return RES_OK;
}

Result Window::destroy()
{
    if (!m_native) {
        return RES_E_NOT_CREATED;
    }
    listen(false);
    m_native = nullptr;
    m_closed = true;
    return RES_OK;
}

bool Window::setFullscreen(bool on)
{
    // Clicks made around the switch are not meant for the game.
    m_pressCount = 0;
    return requestFullscreen(on) != 0;
}

void Window::clientSize(std::int32_t& width, std::int32_t& height) const
{
    int w = 0;
    int h = 0;
    readViewportSize(&w, &h);
    width = w - g_area[0] - g_area[2] > 0 ? w - g_area[0] - g_area[2] : 0;
    height = h - g_area[1] - g_area[3] > 0 ? h - g_area[1] - g_area[3] : 0;
}

void Window::present(const DIBSection& dib, std::int32_t x, std::int32_t y, std::int32_t width,
                     std::int32_t height) const
{
    std::int32_t* shown = g_shown;
    const std::uint32_t* src = dib.m_pixels;
    const std::size_t count = static_cast<std::size_t>(dib.m_width) * dib.m_height;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t p = src[i];
        // Red and blue swap; the top byte is not shown, so the canvas gets an opaque pixel.
        g_rgba[i] = 0xff000000u | ((p & 0xffu) << 16) | (p & 0xff00u) | ((p >> 16) & 0xffu);
    }
    const bool moved = shown[0] != x || shown[1] != y || shown[2] != width || shown[3] != height;
    shown[0] = x;
    shown[1] = y;
    shown[2] = width;
    shown[3] = height;
    showFrame(x + g_area[0], y + g_area[1], width, height, moved);
}

void Window::cursorPosition(float& x, float& y) const
{
    x = g_cursorX;
    y = g_cursorY;
}

void pumpMessages()
{
    Window* window = g_pWindow;
    window->m_touch = g_touch;
    while (g_queueLength > 0) {
        const Message m = g_queue[g_queueHead];
        g_queueHead = (g_queueHead + 1) % QUEUE_SIZE;
        g_queueLength -= 1;
        switch (m) {
            case Message::Press:
                window->m_pressCount += 1;
                break;
            case Message::ToggleFullscreen:
                window->setFullscreen(!window->m_fullscreen);
                break;
            case Message::Activate:
                window->m_active = true;
                break;
            case Message::Deactivate:
                window->m_active = false;
                break;
            // Whatever was pressed before the page was hidden is not played on its return.
            case Message::Hide:
                window->m_active = false;
                window->m_pressCount = 0;
                break;
            case Message::Show:
                window->m_active = g_focused;
                window->m_pressCount = 0;
                break;
        }
    }
}

// The page's controls take strips of the viewport (left, top, right, bottom,
// CSS pixels); the picture is fitted into the rest from the next frame on,
// or at once while no pass runs.
extern "C" EMSCRIPTEN_KEEPALIVE void kolo_web_set_area(int left, int top, int right, int bottom)
{
    const int area[4] = {left, top, right, bottom};
    for (int i = 0; i < 4; ++i) {
        g_area[i] = area[i] > 0 ? area[i] : 0;
    }
    // The canvas moves even where the picture's size within the area stays.
    g_shown[0] = -1;
}

// The tests' view of the game (test_state.h), asked for by the page.
extern "C" EMSCRIPTEN_KEEPALIVE const char* kolo_web_test_state()
{
    static char line[256];
    formatTestState(line, sizeof line);
    return line;
}
