#include "tools/png_file.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::vector<png_byte> rgbRow(const std::uint32_t* row, int width) {
    std::vector<png_byte> out(static_cast<std::size_t>(width) * 3);
    for (int x = 0; x < width; ++x) {
        out[3 * x + 0] = static_cast<png_byte>(row[x] >> 16);
        out[3 * x + 1] = static_cast<png_byte>(row[x] >> 8);
        out[3 * x + 2] = static_cast<png_byte>(row[x]);
    }
    return out;
}

} // namespace

bool writePng(const std::string& path, const std::uint32_t* pixels, int width, int height,
              int pitchBytes) {
    if (width <= 0 || height <= 0) {
        return false;
    }
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png ? png_create_info_struct(png) : NULL;
    if (info == NULL || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const auto* bytes = reinterpret_cast<const unsigned char*>(pixels);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(
            bytes + static_cast<std::ptrdiff_t>(y) * pitchBytes);
        std::vector<png_byte> rgb = rgbRow(row, width);
        png_write_row(png, rgb.data());
    }
    png_write_end(png, NULL);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool writePng(const std::string& path, const Image& image) {
    return writePng(path, image.pixels.data(), image.width, image.height, image.width * 4);
}

bool readPng(const std::string& path, Image* image) {
    png_image decoded;
    std::memset(&decoded, 0, sizeof(decoded));
    decoded.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&decoded, path.c_str())) {
        return false;
    }
    decoded.format = PNG_FORMAT_BGRA;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(decoded.width) * decoded.height);
    if (!png_image_finish_read(&decoded, NULL, pixels.data(), 0, NULL)) {
        png_image_free(&decoded);
        return false;
    }
    image->width = static_cast<int>(decoded.width);
    image->height = static_cast<int>(decoded.height);
    image->pixels = std::move(pixels);
    return true;
}
