#pragma once

struct SDL_Window;
struct _XDisplay;  // Xlib's Display

// The renderer Window::create made when SDL_RENDER_DRIVER asked for one, kept
// as the window's data under this name; none when the picture goes to the
// window's own surface.
constexpr char RENDERER_DATA[] = "kolo.renderer";

// The window's X display and X window, when SDL shows it through X11.
bool x11Window(SDL_Window* window, _XDisplay*& display, unsigned long& id);

// True on an X server that no window manager runs on: nobody would act on a
// full-screen request there. (Apart from window.cpp, whose Window clashes with
// X11's.)
bool withoutWindowManager(SDL_Window* window);

// Gives the window the game's icon, the one the Windows build carries
// (embedded at build time).
void setWindowIcon(SDL_Window* window);
