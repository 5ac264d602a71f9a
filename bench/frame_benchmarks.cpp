// The frame on the headless software device, its stages apart, the floor, and growth.
#include "bench/benchmarks.h"
#include "bench/frame_capture.h"
#include "bench/bench_scene.h"

#include "d3d9/pipeline.h"
#include "graphics/graphics_handles.h"
#include "scene/frame.h"
#include "scene/line_figures.h"
#include "scene/scene_state.h"

#include <d3dx9.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int WIDTH = 800, HEIGHT = 600;

void floorFill(benchmark::State& state) {
    std::vector<std::uint32_t> colour(std::size_t(WIDTH) * HEIGHT);
    std::vector<std::uint16_t> depth(std::size_t(WIDTH) * HEIGHT);
    for (auto _ : state) {
        std::memset(colour.data(), 0, colour.size() * 4);
        std::memset(depth.data(), 0xFF, depth.size() * 2);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(WIDTH) * HEIGHT * 6);
}

void wholeFrame(benchmark::State& state, int width, int height) {
    BenchScene scene(width, height);
    if (!scene.ready()) {
        state.SkipWithError("no headless device");
        return;
    }
    for (auto _ : state) {
        drawFrame();
        lookAtBackBuffer();
    }
    state.counters["pixels"] = double(width) * height;
}

// The camera moved every frame, as a held arrow key moves it: one step a frame, to and fro.
void frameWithCameraMoving(benchmark::State& state) {
    BenchScene scene(WIDTH, HEIGHT);
    if (!scene.ready()) {
        state.SkipWithError("no headless device");
        return;
    }
    float step = 1.0f;
    for (auto _ : state) {
        if (cameraOffsetX + step > 10.0f || cameraOffsetX + step < -10.0f) {
            step = -step;
        }
        cameraOffsetX += step;
        drawFrame();
        lookAtBackBuffer();
    }
}

// The clears as drawFrame makes them: over the last frame's lines, which are drawn untimed.
void twoClears(benchmark::State& state) {
    BenchScene scene(WIDTH, HEIGHT);
    if (!scene.ready()) {
        state.SkipWithError("no headless device");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        drawFrame();
        lookAtBackBuffer();
        state.ResumeTiming();
        device->Clear(0, NULL, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        device->Clear(0, NULL, D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        benchmark::ClobberMemory();
    }
}

Matrix4 combined(const CapturedDraw& draw) {
    return multiply(multiply(toMatrix4(draw.world), toMatrix4(draw.view)),
                    toMatrix4(draw.projection));
}

const D3DVIEWPORT9 VIEWPORT = {0, 0, WIDTH, HEIGHT, 0.0f, 1.0f};

// The device's own vertex stage for each of the frame's draws.
void projectFrame(const std::vector<CapturedDraw>& draws, ProjectionScratch* scratch,
                  std::vector<PreparedLine>* lines) {
    lines->clear();
    for (const CapturedDraw& draw : draws) {
        std::size_t count = draw.vertices.size() / 16;
        projectLines(combined(draw), draw.vertices.data(), 16, count, draw.type == D3DPT_LINELIST,
                     VIEWPORT, scratch, lines);
    }
}

std::vector<CapturedDraw> frameDraws(float cameraOffset = 0.0f) {
    BenchScene scene(WIDTH, HEIGHT);
    cameraOffsetX = cameraOffset;
    return scene.ready() ? captureFrame(device) : std::vector<CapturedDraw>();
}

// The lines of the frames frameWithCameraMoving goes through, one camera step apart.
std::vector<std::vector<PreparedLine>> movingFrameLines() {
    std::vector<std::vector<PreparedLine>> frames;
    ProjectionScratch scratch;
    for (int offset = -10; offset <= 10; ++offset) {
        frames.emplace_back();
        projectFrame(frameDraws(float(offset)), &scratch, &frames.back());
    }
    return frames;
}

void transformAndClip(benchmark::State& state, const std::vector<CapturedDraw>& draws) {
    ProjectionScratch scratch;
    std::vector<PreparedLine> lines;
    for (auto _ : state) {
        projectFrame(draws, &scratch, &lines);
        benchmark::DoNotOptimize(lines.data());
    }
    state.counters["lines"] = double(lines.size());
}

struct Buffers {
    std::vector<std::uint32_t> colour =
        std::vector<std::uint32_t>(std::size_t(WIDTH) * HEIGHT, 0xFF000000u);
    std::vector<std::uint16_t> depth =
        std::vector<std::uint16_t>(std::size_t(WIDTH) * HEIGHT, 0xFFFF);
    PixelRect colourRect() { return {colour.data(), WIDTH, HEIGHT, WIDTH * 4}; }
    DepthRect depthRect() { return {depth.data(), WIDTH, HEIGHT, WIDTH * 2}; }
};

const DepthMode FRAME_DEPTH = {true, true, DepthCompare::lessEqual};
const PixelBounds FRAME_SCISSOR = {0, 0, WIDTH, HEIGHT};

// Each frame's lines drawn as DrawPrimitive draws them, into buffers holding the frames
// before. The frames differ, as the camera moving makes them: the same lines again and
// again would let the processor learn every branch on a run's length.
void rasterize(benchmark::State& state, const std::vector<std::vector<PreparedLine>>& frames) {
    Buffers buffers;
    LineTarget target = {buffers.colourRect(), buffers.depthRect(), FRAME_SCISSOR, FRAME_DEPTH};
    std::size_t next = 0;
    for (auto _ : state) {
        for (const PreparedLine& line : frames[next]) {
            drawPreparedLine(target, line);
        }
        next = next + 1 == frames.size() ? 0 : next + 1;
        benchmark::ClobberMemory();
    }
}

long litPixels(const std::vector<PreparedLine>& lines) {
    Buffers buffers;
    LineTarget target = {buffers.colourRect(), buffers.depthRect(), FRAME_SCISSOR, FRAME_DEPTH};
    for (const PreparedLine& line : lines) {
        drawPreparedLine(target, line);
    }
    long lit = 0;
    for (std::uint32_t p : buffers.colour) {
        lit += p != 0xFF000000u;
    }
    return lit;
}

// The whole grid of `steps` (2 x steps lines) as drawFrame places it, built and drawn, with
// no clears, so that all it reaches is drawn again each time.
void grid(benchmark::State& state, int steps) {
    BenchScene scene(WIDTH, HEIGHT);
    if (!scene.ready()) {
        state.SkipWithError("no headless device");
        return;
    }
    drawFrame(); // view and projection as the program sets them
    D3DXMATRIX place;
    D3DXMatrixTranslation(&place, -10.0f, 0.0f, -10.0f);
    device->SetTransform(D3DTS_WORLD, &place);
    for (auto _ : state) {
        buildGrassBuffer(20.0f, steps, 0x0000FF00);
        device->SetStreamSource(0, grassBuffer, 0, 16);
        device->DrawPrimitive(D3DPT_LINELIST, 0, 2 * static_cast<UINT>(steps));
        lookAtBackBuffer();
    }
    state.counters["lines"] = 2.0 * steps;
}

} // namespace

void registerFrameBenchmarks(SummaryFacts* facts) {
    configure(benchmark::RegisterBenchmark(names::FLOOR, floorFill));
    configure(benchmark::RegisterBenchmark(names::FRAME, wholeFrame, WIDTH, HEIGHT));
    configure(benchmark::RegisterBenchmark(names::FRAME_MOVING, frameWithCameraMoving));

    static const std::vector<CapturedDraw> draws = frameDraws();
    static std::vector<PreparedLine> lines;
    ProjectionScratch scratch;
    projectFrame(draws, &scratch, &lines);
    facts->frameLines = static_cast<long>(lines.size());
    configure(benchmark::RegisterBenchmark(names::TRANSFORM, transformAndClip, draws));
    configure(benchmark::RegisterBenchmark(names::CLEARS, twoClears));
    static const std::vector<std::vector<PreparedLine>> moving = movingFrameLines();
    long movingLines = 0, movingPixels = 0;
    for (const std::vector<PreparedLine>& frame : moving) {
        movingLines += static_cast<long>(frame.size());
        movingPixels += litPixels(frame);
    }
    facts->movingFrames = static_cast<long>(moving.size());
    facts->movingLines = movingLines / facts->movingFrames;
    facts->movingPixels = movingPixels / facts->movingFrames;
    configure(benchmark::RegisterBenchmark(names::RASTER, rasterize, moving));

    for (const BackBufferSize& size : GROWTH_SIZES) {
        std::string name =
            names::PIXELS_PREFIX + std::to_string(size.width) + "x" + std::to_string(size.height);
        configure(benchmark::RegisterBenchmark(name.c_str(), wholeFrame, size.width, size.height));
    }
    for (int steps : GROWTH_STEPS) {
        std::string name = names::LINES_PREFIX + std::to_string(steps);
        configure(benchmark::RegisterBenchmark(name.c_str(), grid, steps));
    }
}
