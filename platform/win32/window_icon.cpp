#include "win32/window_icon.h"

#include <png.h>

#include <cstddef>
#include <utility>
#include <vector>

// Made by CMake from the PNG file.
extern const unsigned char windowIconPng[];
extern const std::size_t windowIconPngSize;

namespace {

struct IconPixels {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba; // empty when the PNG could not be read
};

IconPixels decodeIcon() {
    IconPixels icon;
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, windowIconPng, windowIconPngSize) != 0) {
        image.format = PNG_FORMAT_RGBA;
        std::vector<unsigned char> rgba(PNG_IMAGE_SIZE(image));
        if (png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) != 0) {
            icon.width = static_cast<int>(image.width);
            icon.height = static_cast<int>(image.height);
            icon.rgba = std::move(rgba);
        }
    }
    png_image_free(&image); // nothing left to free once a read has finished
    return icon;
}

} // namespace

void setWindowIcon(SDL_Window* window) {
    IconPixels icon = decodeIcon();
    if (icon.rgba.empty()) {
        return;
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        icon.rgba.data(), icon.width, icon.height, 32, icon.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (surface != nullptr) {
        SDL_SetWindowIcon(window, surface); // SDL keeps a copy
        SDL_FreeSurface(surface);
    }
}
