/*
 * Converts between 0x00RRGGBB pixels and packed 8-bit RGB bytes, which libpng's simplified API
 * writes or reads in one go. Masked pixels survive a write and read unchanged, so pictures can be
 * compared directly.
 */
#include "png_file.h"

#include <png.h>

Picture pictureOf(const std::uint32_t* pixels, std::uint32_t width, std::uint32_t height)
{
    Picture picture{width, height, std::vector<std::uint32_t>(pixels, pixels + std::size_t{width} * height)};
    for (std::uint32_t& p : picture.pixels) {
        p &= 0x00ffffffu;
    }
    return picture;
}

bool writePng(const std::string& path, const Picture& picture, std::string& error)
{
    std::vector<png_byte> rgb;
    rgb.reserve(picture.pixels.size() * 3);
    for (std::uint32_t p : picture.pixels) {
        // Red first: 0x00123456 becomes 0x12, 0x34, 0x56.
        for (int shift : {16, 8, 0}) {
            rgb.push_back(static_cast<png_byte>(p >> shift));
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = picture.width;
    image.height = picture.height;
    image.format = PNG_FORMAT_RGB;
    // A row stride of 0 means rows without padding, so libpng reads width * height * 3 bytes;
    // picture.pixels must hold width * height entries.
    if (!png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr)) {
        error = image.message;
        return false;
    }
    return true;
}

bool readPng(const std::string& path, Picture& picture, std::string& error)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        error = image.message;
        return false;
    }
    // Set before PNG_IMAGE_SIZE, which computes the buffer size from the format.
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        error = image.message;  // the image is freed already
        return false;
    }
    // The caller's picture changes only after decoding has succeeded.
    picture.width = image.width;
    picture.height = image.height;
    picture.pixels.resize(std::size_t{image.width} * image.height);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        picture.pixels[i] = std::uint32_t{rgb[3 * i]} << 16 | std::uint32_t{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2];
    }
    return true;
}
