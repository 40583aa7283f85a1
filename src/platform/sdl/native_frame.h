#pragma once

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;

// The framebuffer's SDL side (dib_section.cpp), which window.cpp presents:
// an SDL surface over the frame's own pixels, stretched onto the window's
// surface; or, when the window has a renderer, a streaming texture of it.
struct NativeFrame {
    SDL_Surface* surface = nullptr;
    SDL_Texture* texture = nullptr;
    SDL_Renderer* renderer = nullptr;
};
