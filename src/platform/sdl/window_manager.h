#pragma once

struct SDL_Window;

// True on an X server that no window manager runs on: nobody would act on a
// full-screen request there. (Apart from window.cpp, whose Window clashes with
// X11's.)
bool withoutWindowManager(SDL_Window* window);
