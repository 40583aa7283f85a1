// stackle on SDL2: the program around the board rules. One loop redraws a
// 200 x 200 picture every 100 ms and stretches it onto the 800 x 800 window.
//
// What differs from Win32: a key counts as held in a frame when it is down or
// was pressed since the previous frame (what GetAsyncKeyState reports); Alt+F4
// closes the window also without a window manager; the pieces come from the
// Windows C runtime's generator, so they come in the same order as on Windows.
#include <cstdio>
#include <cstring>

#include <SDL.h>

#include "board.h"
#include "util.h"

namespace {

constexpr int CLIENT_SIZE = 800;
constexpr int FRAME_MS = 100;

// Keys pressed since the previous frame, by the keycodes the board reads.
struct Presses {
    bool left = false;
    bool right = false;
    bool down = false;
    bool z = false;
    bool x = false;
};

void notePress(Presses& presses, SDL_Keycode key)
{
    switch (key) {
        case SDLK_LEFT: presses.left = true; break;
        case SDLK_RIGHT: presses.right = true; break;
        case SDLK_DOWN: presses.down = true; break;
        case SDLK_z: presses.z = true; break;
        case SDLK_x: presses.x = true; break;
        default: break;
    }
}

bool down(SDL_Keycode key)
{
    return SDL_GetKeyboardState(nullptr)[SDL_GetScancodeFromKey(key)] != 0;
}

// Drains the event queue; false once the window is to close.
bool pump(Presses& presses)
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) {
            return false;
        }
        if (event.type == SDL_KEYDOWN) {
            if (event.key.keysym.sym == SDLK_F4 && (event.key.keysym.mod & KMOD_ALT)) {
                return false;
            }
            notePress(presses, event.key.keysym.sym);
        }
    }
    return true;
}

}  // namespace

int main(int, char**)
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "stackle: no display: %s\n", SDL_GetError());
        return 1;
    }
    // Without a display SDL falls back to a driver that shows nothing.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!SDL_getenv("SDL_VIDEODRIVER") && driver &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        std::fprintf(stderr, "stackle: no display (neither DISPLAY nor WAYLAND_DISPLAY works)\n");
        SDL_Quit();
        return 1;
    }
    // The picture is drawn here: the window's own surface presents it cheapest.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Window* window = SDL_CreateWindow("stackle", 100, 100, CLIENT_SIZE, CLIENT_SIZE, SDL_WINDOW_SHOWN);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    if (window && !renderer) {
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                        SDL_TEXTUREACCESS_STREAMING, stackle::BITMAP_SIZE,
                                                        stackle::BITMAP_SIZE)
                                    : nullptr;
    if (!texture) {
        std::fprintf(stderr, "stackle: cannot open its window: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    static std::uint32_t pixels[stackle::BITMAP_SIZE * stackle::BITMAP_SIZE];

    // The C runtime's rand, never seeded: every run deals the same pieces.
    auto* board = new stackle::Board([] { return crtRand(); });

    Presses presses;
    bool quit = false;
    while (!quit) {
        stackle::Keys keys;
        keys.left = presses.left || down(SDLK_LEFT);
        keys.right = presses.right || down(SDLK_RIGHT);
        keys.rotateCcw = presses.x || down(SDLK_x);
        keys.rotateCw = presses.z || down(SDLK_z);
        keys.down = presses.down || down(SDLK_DOWN);
        presses = Presses();
        board->step(keys);

        std::memset(pixels, 0, sizeof pixels);
        board->drawBoard(pixels);

        quit = !pump(presses);

        const SDL_Rect target = {0, 0, CLIENT_SIZE, CLIENT_SIZE};
        SDL_UpdateTexture(texture, nullptr, pixels, stackle::BITMAP_SIZE * sizeof(std::uint32_t));
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, &target);
        SDL_RenderPresent(renderer);
        SDL_Delay(FRAME_MS);
    }

    delete board;
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
