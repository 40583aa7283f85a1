#pragma once

#include <cstdint>

#include "result.h"

class DIBSection;

constexpr std::int32_t WINDOW_WIDTH = 512;
constexpr std::int32_t WINDOW_HEIGHT = 384;
constexpr std::int32_t WINDOW_X = 200;
constexpr std::int32_t WINDOW_Y = 200;

// The game's one top-level window: it shows the 512 x 384 frame, stretched to
// what the window's client area holds, and reports the pointer, its left
// presses, whether the window is the active one, and full screen switched by
// F or Alt+Enter. Each platform implements it in platform/<name>/window.cpp.
class Window {
public:
    Result create();
    Result destroy();
    bool setFullscreen(bool on);

    // Client area size in pixels.
    void clientSize(std::int32_t& width, std::int32_t& height) const;
    // Stretches the framebuffer's whole picture onto the client area.
    void present(const DIBSection& dib, std::int32_t x, std::int32_t y, std::int32_t width,
                 std::int32_t height) const;
    // The cursor in client pixels.
    void cursorPosition(float& x, float& y) const;

    // The platform's own window (an HWND, an SDL_Window*, the page); null
    // before create and after destroy.
    void* m_native = nullptr;
    bool m_closed = false;
    bool m_active = false;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    bool m_fullscreen = false;
    std::int32_t m_pressCount = 0;
    // The player points by touch alone (no mouse or pen): the screens word
    // their hints for a finger. Only the browser's page sets it.
    bool m_touch = false;
};

extern Window* g_pWindow;

// Takes in what happened to the window since the last pass (presses, the
// active state, full-screen switches); stops at the user's request to quit,
// which marks g_pWindow closed.
void pumpMessages();

struct Point2 {
    float x;
    float y;
};

// Left and top, width and height of the presented picture in client pixels.
struct PresentRect {
    float x;
    float y;
    float width;
    float height;
};

// The largest rectangle of the framebuffer's shape that fits the client area, centred.
PresentRect presentedRect(float clientWidth, float clientHeight, float frameWidth, float frameHeight);

class Mouse {
public:
    explicit Mouse(Window& window) : m_window(window) {}

    // The cursor over the presented picture: -1 at its left edge, 1 at its
    // right, 1 at its top, -1 at its bottom; (0, 0) when nothing is presented.
    Point2 position() const;
    // The same mapping for a cursor position given in client pixels.
    Point2 mapCursor(float cx, float cy) const;

    Window& m_window;
    bool m_clicked = false;
    // While set, the pointer the game sees instead of the cursor: an update's
    // recorded pointer, or a replay's.
    bool m_held = false;
    Point2 m_heldPosition{0.0f, 0.0f};
    float m_destX = 0.0f;
    float m_destY = 0.0f;
    float m_destWidth = 0.0f;
    float m_destHeight = 0.0f;
};

extern Mouse* g_pMouse;
