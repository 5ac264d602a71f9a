// PNG files of X8R8G8B8 pixels (the alpha byte is ignored on writing and 0xFF on reading).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // width * height, rows top to bottom

    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Writes `height` rows of `width` pixels, rows `pitchBytes` apart. Returns false on failure.
bool writePng(const std::string& path, const std::uint32_t* pixels, int width, int height,
              int pitchBytes);
bool writePng(const std::string& path, const Image& image);

// Reads an 8-bit RGB or RGBA PNG (palette and grey are expanded). Returns false on failure.
bool readPng(const std::string& path, Image* image);
