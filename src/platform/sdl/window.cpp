// The main window on SDL2: the window and its renderer, the event pump,
// desktop full screen, presentation and the cursor.
//
// What differs from Win32: full screen is SDL's desktop full screen (the
// desktop's mode, never changed; SDL keeps the windowed position and size),
// which asks the window manager; on an X server without one the window is made
// a borderless one covering the display, as on Windows;
// Alt+F4 closes the window here too, for desktops whose window manager leaves
// the key to the program; the user's close request ends the loop the way
// WM_DESTROY does, and destroy then releases the SDL window.
#include "window.h"

#include <SDL.h>
#include <glog/logging.h>

#include "dib_section.h"
#include "test_state.h"
#include "util.h"
#include "window_manager.h"

namespace {

const char TITLE[] = "tumblox 1.0(Z82 ver.)";

SDL_Window* sdlWindow(const Window& w)
{
    return static_cast<SDL_Window*>(w.m_hWnd);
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
        logWin32Error("SDL_GetDisplayBounds");
        LOG(ERROR) << "ディスプレイ解像度の取得に失敗しました";
        area = SDL_Rect{0, 0, 0, 0};
    }
    SDL_SetWindowBordered(window, on ? SDL_FALSE : SDL_TRUE);
    SDL_SetWindowAlwaysOnTop(window, on ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowPosition(window, area.x, area.y);
    SDL_SetWindowSize(window, area.w, area.h);
    return true;
}

}  // namespace

Result Window::create()
{
    if (m_hWnd) {
        return RES_E_ALREADY_CREATED;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        logWin32Error("SDL_InitSubSystem");
        return RES_E_FAIL;
    }
    // The game draws its picture itself: handing it to the window's own surface
    // costs the least (a GL renderer on a machine without a graphics chip took
    // three times the CPU). SDL_RENDER_DRIVER and SDL_FRAMEBUFFER_ACCELERATION
    // in the environment still choose otherwise.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Window* window =
        SDL_CreateWindow(TITLE, WINDOW_X, WINDOW_Y, WINDOW_WIDTH, WINDOW_HEIGHT, SDL_WINDOW_SHOWN);
    if (!window) {
        logWin32Error("SDL_CreateWindow");
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return RES_E_FAIL;
    }
    // The software renderer when the one asked for cannot be had.
    if (!SDL_CreateRenderer(window, -1, 0) && !SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE)) {
        logWin32Error("SDL_CreateRenderer");
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return RES_E_FAIL;
    }
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(SDL_GetRenderer(window), &info) == 0) {
        LOG(INFO) << "SDL: " << SDL_GetCurrentVideoDriver() << ", renderer " << info.name;
    }
    m_hWnd = window;
    m_width = WINDOW_WIDTH;
    m_height = WINDOW_HEIGHT;
    m_pressCount = 0;
    // A shown window is the active one, as on Windows; focus events follow it.
    m_active = true;
    return RES_OK;
}

Result Window::destroy()
{
    if (!m_hWnd) {
        return RES_E_NOT_CREATED;
    }
    SDL_Window* window = sdlWindow(*this);
    if (SDL_Renderer* renderer = SDL_GetRenderer(window)) {
        SDL_DestroyRenderer(renderer);
    }
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    m_hWnd = nullptr;
    m_closed = true;
    return RES_OK;
}

bool Window::setFullscreen(bool on)
{
    SDL_Window* window = sdlWindow(*this);
    if (withoutWindowManager(window)) {
        coverDisplay(window, on);
    } else if (SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        logWin32Error("SDL_SetWindowFullscreen");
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
    SDL_Window* window = sdlWindow(*this);
    SDL_Renderer* renderer = SDL_GetRenderer(window);
    auto* texture = static_cast<SDL_Texture*>(dib.m_bitmap);
    if (!renderer || !texture) {
        return;
    }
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
    const SDL_Rect target = {static_cast<int>(x * sx), static_cast<int>(y * sy), static_cast<int>(width * sx),
                             static_cast<int>(height * sy)};
    // Black bars beside the picture in full screen.
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, &target);
    SDL_RenderPresent(renderer);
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
    int gx = 0;
    int gy = 0;
    int wx = 0;
    int wy = 0;
    SDL_GetGlobalMouseState(&gx, &gy);
    SDL_GetWindowPosition(sdlWindow(*this), &wx, &wy);
    x = static_cast<float>(gx - wx);
    y = static_cast<float>(gy - wy);
}

void pumpMessages()
{
    Window& window = *g_pWindow;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
            case SDL_QUIT:
                // Later events stay queued, as after WM_QUIT.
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
            default:
                break;
        }
    }
    noteTestPass();
}
