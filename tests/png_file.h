#pragma once

// Framebuffer pictures in PNG files, through libpng: the glyph sheet's pages
// and the screens' reference pictures.

#include <cstdint>
#include <string>
#include <vector>

// What a framebuffer shows: 0x00RRGGBB, row by row from the top. The top byte
// of a framebuffer pixel is never displayed, so it is neither stored nor compared.
struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint32_t> pixels;
};

Picture pictureOf(const std::uint32_t* pixels, std::uint32_t width, std::uint32_t height);

// 8-bit RGB. On failure false, with libpng's reason in `error`.
bool writePng(const std::string& path, const Picture& picture, std::string& error);
bool readPng(const std::string& path, Picture& picture, std::string& error);
