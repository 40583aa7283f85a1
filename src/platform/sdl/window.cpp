// The main window on SDL2: the window, the event pump, desktop full screen,
// presentation and the cursor.
//
// Full screen is SDL's desktop full screen (the desktop's mode, never changed;
// SDL keeps the windowed position and size), which asks the window manager; on
// an X server without one the window is made a borderless one covering the
// display. Alt+F4 closes the window, for desktops whose window manager leaves
// the key to the program; the user's close request ends the loop, and destroy
// then releases the SDL window.
//   Implements: Window's operations and pumpMessages (window.h).
//   Cannot: change the display's mode: full screen is the desktop's.
//   Depends on: SDL2, shared_frame.h, window_manager.h.
#include "window.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <SDL.h>
#include <glog/logging.h>

#include "dib_section.h"
#include "frame_dump.h"
#include "native_frame.h"
#include "shared_frame.h"
#include "sdl_error.h"
#include "window_manager.h"

namespace {

const char TITLE[] = "tumblox 1.0(Z82 ver.)";

SDL_Window* sdlWindow(const Window& w)
{
    return static_cast<SDL_Window*>(w.m_native);
}

bool altHeld(const SDL_Keysym& key)
{
    return (key.mod & KMOD_ALT) != 0;
}

void onKey(Window& window, const SDL_KeyboardEvent& event)
{
    const SDL_Keycode key = event.keysym.sym;
    if (key == SDLK_f && !altHeld(event.keysym) && !event.repeat) {
        // Holding F toggles only once.
        window.setFullscreen(!window.m_fullscreen);
    } else if ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && altHeld(event.keysym)) {
        // Alt+Enter toggles on every repeat, as the system key does on Windows.
        window.setFullscreen(!window.m_fullscreen);
    } else if (key == SDLK_F4 && altHeld(event.keysym) && !event.repeat) {
        SDL_Event quit;
        SDL_zero(quit);
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    }
}

// Full screen without a window manager: a borderless window over the whole
// display, on top; back to the framed 512 x 384 window at (200, 200).
bool coverDisplay(SDL_Window* window, bool on)
{
    SDL_Rect area = {WINDOW_X, WINDOW_Y, WINDOW_WIDTH, WINDOW_HEIGHT};
    if (on && SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &area) != 0) {
        logSdlError("SDL_GetDisplayBounds");
        LOG(ERROR) << "ディスプレイ解像度の取得に失敗しました";
        area = SDL_Rect{0, 0, 0, 0};
    }
    SDL_SetWindowBordered(window, on ? SDL_FALSE : SDL_TRUE);
    SDL_SetWindowAlwaysOnTop(window, on ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowPosition(window, area.x, area.y);
    SDL_SetWindowSize(window, area.w, area.h);
    return true;
}

constexpr std::uint32_t PUMP_INTERVAL = 100;

constexpr std::size_t FRAME_BYTES =
    static_cast<std::size_t>(WINDOW_WIDTH) * WINDOW_HEIGHT * sizeof(std::uint32_t);

// What the window surface holds besides the frame: where the picture was put
// (the bars around it are black), and whether the game draws straight into
// the surface. A surface SDL makes anew (after a size change) comes without
// the mark in its userdata, and gets its bars cleared.
struct Shown {
    SDL_Rect rect = {0, 0, 0, 0};
    bool inSurface = false;
};
Shown s_shown;

bool sameRect(const SDL_Rect& a, const SDL_Rect& b)
{
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

// The picture at its own size, across whole rows of a surface in the game's
// layout: its pixels can be the surface's.
std::uint32_t* pixelsInSurface(const SDL_Surface& surface, const SDL_Rect& rect)
{
    const int pitch = WINDOW_WIDTH * static_cast<int>(sizeof(std::uint32_t));
    if (surface.format->format != SDL_PIXELFORMAT_RGB888 || surface.pitch != pitch || rect.x != 0 ||
        rect.w != WINDOW_WIDTH || rect.h != WINDOW_HEIGHT || rect.y < 0 || rect.y + rect.h > surface.h) {
        return nullptr;
    }
    return static_cast<std::uint32_t*>(surface.pixels) + static_cast<std::ptrdiff_t>(rect.y) * WINDOW_WIDTH;
}

// One frame into the window surface: X is handed the surface (through shared
// memory where the server offers it) and SDL waits for the server to have
// read it, so the game may draw the next frame into it. Where the frame is
// not itself shared with the server, dib.m_pixels moves between the frame's
// own memory and the surface.
void presentToSurface(SDL_Window* window, DIBSection& dib, const SDL_Rect& rect)
{
    SDL_Surface* frame = dib.m_native->surface;
    auto* own = static_cast<std::uint32_t*>(frame->pixels);
    if (s_shown.inSurface) {
        if (sameRect(rect, s_shown.rect) && SDL_UpdateWindowSurface(window) == 0) {
            return;
        }
        // The window changed size: the old surface is still there until the
        // next SDL_GetWindowSurface, so its picture can be kept.
        std::memcpy(own, dib.m_pixels, FRAME_BYTES);
        dib.setMemory(own, dib.m_width, dib.m_height);
        s_shown.inSurface = false;
    }
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface) {
        logSdlError("SDL_GetWindowSurface");
        return;
    }
    if (surface->userdata != &s_shown || !sameRect(rect, s_shown.rect)) {
        SDL_FillRect(surface, nullptr, 0);
        surface->userdata = &s_shown;
        s_shown.rect = rect;
    }
    // Nearest pixel when stretched, a plain copy at the picture's own size.
    SDL_Rect target = rect;
    if (SDL_BlitScaled(frame, nullptr, surface, &target) != 0) {
        logSdlError("SDL_BlitScaled");
    }
    SDL_UpdateWindowSurface(window);
    if (std::uint32_t* pixels = g_pSharedFrame ? nullptr : pixelsInSurface(*surface, rect)) {
        dib.setMemory(pixels, dib.m_width, dib.m_height);
        s_shown.inSurface = true;
    }
}

// Through a renderer's texture, black bars cleared with every frame.
void presentToRenderer(SDL_Window* window, const DIBSection& dib, const SDL_Rect& rect)
{
    SDL_Renderer* renderer = dib.m_native->renderer;
    SDL_Texture* texture = dib.m_native->texture;
    SDL_UpdateTexture(texture, nullptr, dib.m_pixels, static_cast<int>(dib.m_width * sizeof(std::uint32_t)));
    // On a high-density display the renderer has more pixels than the window.
    int windowW = 0;
    int windowH = 0;
    int outputW = 0;
    int outputH = 0;
    SDL_GetWindowSize(window, &windowW, &windowH);
    SDL_GetRendererOutputSize(renderer, &outputW, &outputH);
    const float sx = windowW > 0 ? static_cast<float>(outputW) / windowW : 1.0f;
    const float sy = windowH > 0 ? static_cast<float>(outputH) / windowH : 1.0f;
    const SDL_Rect target = {static_cast<int>(rect.x * sx), static_cast<int>(rect.y * sy),
                             static_cast<int>(rect.w * sx), static_cast<int>(rect.h * sy)};
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, &target);
    SDL_RenderPresent(renderer);
}

}  // namespace

Result Window::create()
{
    if (m_native) {
        return RES_E_ALREADY_CREATED;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        logSdlError("SDL_InitSubSystem");
        return RES_E_FAIL;
    }
    // The game draws its picture itself: the window's own surface takes it
    // with the fewest copies (a GL renderer on a machine without a graphics
    // chip took three times the CPU). SDL_RENDER_DRIVER in the environment
    // still picks a renderer, a GPU's for one.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The click that brings the window to the front is a press, as the window
    // procedure counts it on Windows; SDL would drop it where it can tell.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_Window* window =
        SDL_CreateWindow(TITLE, WINDOW_X, WINDOW_Y, WINDOW_WIDTH, WINDOW_HEIGHT, SDL_WINDOW_SHOWN);
    if (!window) {
        logSdlError("SDL_CreateWindow");
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return RES_E_FAIL;
    }
    // A renderer when one is asked for, or when the video driver has no
    // window surface of its own (Wayland).
    const char* driver = SDL_getenv("SDL_RENDER_DRIVER");
    const SDL_Surface* surface = driver && *driver ? nullptr : SDL_GetWindowSurface(window);
    if (surface) {
        LOG(INFO) << "SDL: " << SDL_GetCurrentVideoDriver() << ", window surface "
                  << SDL_GetPixelFormatName(surface->format->format);
    } else {
        // The software renderer when the one asked for cannot be had.
        SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
        if (!renderer) {
            renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
        }
        SDL_RendererInfo info;
        if (!renderer || SDL_GetRendererInfo(renderer, &info) != 0) {
            logSdlError("SDL_CreateRenderer");
            SDL_DestroyWindow(window);
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return RES_E_FAIL;
        }
        SDL_SetWindowData(window, RENDERER_DATA, renderer);
        LOG(INFO) << "SDL: " << SDL_GetCurrentVideoDriver() << ", renderer " << info.name;
    }
    s_shown = Shown();
    setWindowIcon(window);
    armFrameDump();
    m_native = window;
    m_width = WINDOW_WIDTH;
    m_height = WINDOW_HEIGHT;
    m_pressCount = 0;
    // A shown window is the active one, as on Windows; focus events follow it.
    m_active = true;
    return RES_OK;
}

Result Window::destroy()
{
    if (!m_native) {
        return RES_E_NOT_CREATED;
    }
    SDL_Window* window = sdlWindow(*this);
    if (auto* renderer = static_cast<SDL_Renderer*>(SDL_GetWindowData(window, RENDERER_DATA))) {
        SDL_DestroyRenderer(renderer);
    }
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    m_native = nullptr;
    m_closed = true;
    return RES_OK;
}

bool Window::setFullscreen(bool on)
{
    SDL_Window* window = sdlWindow(*this);
    if (withoutWindowManager(window)) {
        coverDisplay(window, on);
    } else if (SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        logSdlError("SDL_SetWindowFullscreen");
        return false;
    }
    m_fullscreen = on;
    // Clicks made around the switch are not meant for the game.
    m_pressCount = 0;
    return true;
}

void Window::clientSize(std::int32_t& width, std::int32_t& height) const
{
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(sdlWindow(*this), &w, &h);
    width = w;
    height = h;
}

void Window::present(const DIBSection& dib, std::int32_t x, std::int32_t y, std::int32_t width,
                     std::int32_t height) const
{
    if (!dib.m_native) {
        return;
    }
    SDL_Window* window = sdlWindow(*this);
    const SDL_Rect rect = {x, y, width, height};
    int windowW = 0;
    int windowH = 0;
    SDL_GetWindowSize(window, &windowW, &windowH);
    if (dib.m_native->texture) {
        presentToRenderer(window, dib, rect);
    } else if (g_pSharedFrame && x == 0 && y == 0 && width == static_cast<std::int32_t>(dib.m_width) &&
               height == static_cast<std::int32_t>(dib.m_height) && windowW == width && windowH == height) {
        // The picture at its own size fills the window.
        g_pSharedFrame->put(0, 0);
    } else {
        // The frame loop's own framebuffer: only where its pixels live moves.
        presentToSurface(window, const_cast<DIBSection&>(dib), rect);
    }
    frameDumpAfterPresent(dib);
    // How long start-up took shows in the log (tools/perf reads it).
    static bool first = true;
    if (first) {
        first = false;
        LOG(INFO) << "SDL: first frame presented";
    }
}

void Window::cursorPosition(float& x, float& y) const
{
    // Anywhere on the screen, not only over the window, like GetCursorPos.
    // Over the window SDL has it from the pointer's events; elsewhere it asks
    // the X server, each time the pointer has moved (two round trips).
    SDL_Window* window = sdlWindow(*this);
    int cx = 0;
    int cy = 0;
    if (SDL_GetMouseFocus() == window) {
        SDL_GetMouseState(&cx, &cy);
    } else {
        int wx = 0;
        int wy = 0;
        SDL_GetGlobalMouseState(&cx, &cy);
        SDL_GetWindowPosition(window, &wx, &wy);
        cx -= wx;
        cy -= wy;
    }
    x = static_cast<float>(cx);
    y = static_cast<float>(cy);
}

void pumpMessages()
{
    Window& window = *g_pWindow;
    // One look at the display's connection a pass: SDL_PollEvent would look
    // again for every event it hands out. While frames go through shared
    // memory, most passes find only the server's word that it has read the
    // last one, and taking it ourselves costs half the reads of SDL's look.
    // SDL looks when more has come, and every PUMP_INTERVAL ms for what it
    // does in its own time: focus changes it settles 200 ms after they came,
    // signals, keeping the screensaver off.
    static std::uint32_t s_pumped = 0;
    const std::uint32_t now = SDL_GetTicks();
    if (!(g_pSharedFrame && g_pSharedFrame->takeRead() && now - s_pumped < PUMP_INTERVAL)) {
        SDL_PumpEvents();
        s_pumped = now;
    }
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        switch (event.type) {
            case SDL_QUIT:
                // Later events stay queued for whoever pumps next.
                window.m_closed = true;
                return;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
                    window.m_active = true;
                } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    window.m_active = false;
                }
                break;
            case SDL_KEYDOWN:
                onKey(window, event.key);
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (event.button.button == SDL_BUTTON_LEFT) {
                    window.m_pressCount += 1;
                }
                break;
            case SDL_SYSWMEVENT:
                if (g_pSharedFrame) {
                    g_pSharedFrame->onEvent(*event.syswm.msg);
                }
                break;
            default:
                break;
        }
    }
    // The frame is drawn into next.
    if (g_pSharedFrame) {
        g_pSharedFrame->waitRead();
    }
}
