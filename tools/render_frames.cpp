// Draws frames of the scene headless, as the program does at start-up, and writes the last
// one as a PNG. It is the back buffer stretched to the client size, as Present shows it.
//
//   render_frames --frames N [--offsets X,Y,Z] [--client WxH [--resized]] --out FILE.png

#include "d3d9/stretch.h"
#include "graphics/device.h"
#include "graphics/graphics_handles.h"
#include "scene/frame.h"
#include "scene/scene_state.h"
#include "tools/png_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Options {
    long frames = 0;
    float offsets[3] = {0.0f, 0.0f, 0.0f};
    int clientWidth = 800;
    int clientHeight = 600;
    bool resized = false;
    std::string out;
};

const char USAGE[] =
    "usage: render_frames --frames N [--offsets X,Y,Z] [--client WxH [--resized]] --out FILE.png\n"
    "       render_frames --version\n";

bool parseFrames(const char* text, long* frames) {
    char* end = NULL;
    long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 1 || value > 100000000) {
        return false;
    }
    *frames = value;
    return true;
}

bool parseOffsets(const char* text, float offsets[3]) {
    const char* cursor = text;
    for (int i = 0; i < 3; ++i) {
        char* end = NULL;
        offsets[i] = std::strtof(cursor, &end);
        if (end == cursor) {
            return false;
        }
        char expected = i < 2 ? ',' : '\0';
        if (*end != expected) {
            return false;
        }
        cursor = end + 1;
    }
    return true;
}

bool parseClient(const char* text, int* width, int* height) {
    char* end = NULL;
    long w = std::strtol(text, &end, 10);
    if (end == text || (*end != 'x' && *end != 'X')) {
        return false;
    }
    const char* second = end + 1;
    long h = std::strtol(second, &end, 10);
    if (end == second || *end != '\0' || w < 1 || h < 1 || w > 16384 || h > 16384) {
        return false;
    }
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

bool parseArguments(int argc, char** argv, Options* options) {
    bool clientGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string flag = argv[i];
        if (flag == "--resized") {
            options->resized = true;
            continue;
        }
        if (i + 1 >= argc) {
            return false;
        }
        const char* value = argv[++i];
        bool ok = true;
        if (flag == "--frames") {
            ok = parseFrames(value, &options->frames);
        } else if (flag == "--offsets") {
            ok = parseOffsets(value, options->offsets);
        } else if (flag == "--client") {
            ok = parseClient(value, &options->clientWidth, &options->clientHeight);
            clientGiven = true;
        } else if (flag == "--out") {
            options->out = value;
            ok = !options->out.empty();
        } else {
            ok = false;
        }
        if (!ok) {
            return false;
        }
    }
    if (options->resized && !clientGiven) {
        return false;
    }
    return options->frames >= 1 && !options->out.empty();
}

// The back buffer, stretched to the client area.
bool writeClientPicture(const Options& options) {
    IDirect3DSurface9* surface = NULL;
    if (FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface)) || !surface) {
        return false;
    }
    D3DSURFACE_DESC desc;
    D3DLOCKED_RECT locked;
    bool written = false;
    if (SUCCEEDED(surface->GetDesc(&desc)) &&
        SUCCEEDED(surface->LockRect(&locked, NULL, D3DLOCK_READONLY))) {
        ConstPixelRect from = {static_cast<const std::uint32_t*>(locked.pBits),
                               static_cast<int>(desc.Width), static_cast<int>(desc.Height),
                               locked.Pitch};
        std::vector<std::uint32_t> client(static_cast<std::size_t>(options.clientWidth) *
                                          options.clientHeight);
        PixelRect to = {client.data(), options.clientWidth, options.clientHeight,
                        options.clientWidth * 4};
        stretchToFit(from, to);
        surface->UnlockRect();
        written = writePng(options.out, to.pixels, to.width, to.height, to.pitchBytes);
    }
    surface->Release();
    return written;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--version") {
        std::printf("render_frames %s\n", FSCENE_VERSION);
        return 0;
    }
    Options options;
    if (!parseArguments(argc, argv, &options)) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    cameraOffsetX = options.offsets[0];
    cameraOffsetY = options.offsets[1];
    cameraOffsetZ = options.offsets[2];
    if (!setupDevice(NULL, true)) {
        return 1;
    }
    applyProjection(800, 600);
    if (options.resized) {
        applyProjection(options.clientWidth, options.clientHeight);
    }
    for (long frame = 0; frame < options.frames; ++frame) {
        drawFrame();
    }
    bool written = writeClientPicture(options);
    releaseDevice();
    if (!written) {
        std::fprintf(stderr, "render_frames: cannot write %s\n", options.out.c_str());
        return 1;
    }
    return 0;
}
