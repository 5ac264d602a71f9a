// The stretch Present makes, on its own, from the 800 x 600 back buffer.
// It goes into the default client area and those of windows maximised on 1920 x 1080 and
// 3840 x 2160 screens.
// Each is timed for a whole picture and for what one changed 64 x 64 tile of it reaches.
#include "bench/benchmarks.h"

#include "d3d9/rasterizer.h"
#include "d3d9/stretch.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int FROM_WIDTH = 800, FROM_HEIGHT = 600, TILE = 64;
constexpr int TILE_LEFT = 384, TILE_TOP = 256; // a tile near the middle

struct Pictures {
    StretchPlan plan;
    std::vector<std::uint32_t> source, window;
    ConstPixelRect from;
    PixelRect to;

    Pictures(int toWidth, int toHeight)
        : plan(planStretch(FROM_WIDTH, FROM_HEIGHT, toWidth, toHeight)),
          source(std::size_t(FROM_WIDTH) * FROM_HEIGHT), window(std::size_t(toWidth) * toHeight) {
        std::uint32_t v = 12345;
        for (std::uint32_t& pixel : source) {
            v = v * 1664525u + 1013904223u;
            pixel = v;
        }
        from = {source.data(), FROM_WIDTH, FROM_HEIGHT, FROM_WIDTH * 4};
        to = {window.data(), toWidth, toHeight, toWidth * 4};
    }
};

// Filling the client area once: what writing a whole picture into it costs at the least.
void clientFill(benchmark::State& state, int toWidth, int toHeight) {
    std::vector<std::uint32_t> window(std::size_t(toWidth) * toHeight);
    for (auto _ : state) {
        std::memset(window.data(), 0, window.size() * 4);
        benchmark::ClobberMemory();
    }
}

void wholePicture(benchmark::State& state, int toWidth, int toHeight) {
    Pictures p(toWidth, toHeight);
    for (auto _ : state) {
        stretchWithPlan(p.plan, p.from, p.to);
        benchmark::ClobberMemory();
    }
}

// What one changed tile reaches, as Present redoes it.
void oneTile(benchmark::State& state, int toWidth, int toHeight) {
    Pictures p(toWidth, toHeight);
    const PixelBounds tile = {TILE_LEFT, TILE_TOP, TILE_LEFT + TILE, TILE_TOP + TILE};
    for (auto _ : state) {
        stretchRegion(p.plan, p.from, p.to, destinationOf(p.plan, tile));
        benchmark::ClobberMemory();
    }
}

} // namespace

void registerStretchBenchmarks() {
    for (const ClientSize& size : CLIENT_SIZES) {
        const std::string name = std::to_string(size.width) + "x" + std::to_string(size.height);
        configure(benchmark::RegisterBenchmark((names::CLIENT_FILL_PREFIX + name).c_str(),
                                               clientFill, size.width, size.height));
        configure(benchmark::RegisterBenchmark((names::STRETCH_WHOLE_PREFIX + name).c_str(),
                                               wholePicture, size.width, size.height));
        configure(benchmark::RegisterBenchmark((names::STRETCH_TILE_PREFIX + name).c_str(), oneTile,
                                               size.width, size.height));
    }
}
