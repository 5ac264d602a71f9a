// The back buffer and depth buffer of a device. The device hands its clears and draws to
// them; whoever is about to look at the pixels (a present, a lock) has the work done first.
// Shared by the device and its surfaces, so a surface stays usable after a Reset.
#pragma once

#include "common/canvas.h"
#include "d3d9/pipeline.h"
#include "d3d9/rasterizer.h"
#include "d3d9/stretch.h"

#include <d3d9.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The pixels a viewport covers, held to 2^30 on each axis. A viewport may reach far past its
// target; only what lies inside the target is ever drawn or cleared.
inline PixelBounds viewportBounds(const D3DVIEWPORT9& v) {
    auto edge = [](std::uint64_t at) {
        return static_cast<int>(std::min<std::uint64_t>(at, 1u << 30));
    };
    return {edge(v.X), edge(v.Y), edge(std::uint64_t(v.X) + v.Width),
            edge(std::uint64_t(v.Y) + v.Height)};
}

// Everything a draw's pixels depend on.
struct DrawInputs {
    const unsigned char* vertices; // D3DFVF_XYZ | D3DFVF_DIFFUSE, `stride` bytes apart
    std::size_t stride;
    std::size_t count;
    bool list; // pairs, else a strip
    const D3DMATRIX* world;
    const D3DMATRIX* view;
    const D3DMATRIX* projection;
    D3DVIEWPORT9 viewport;
    DepthMode depthMode;
    Shading shading;
};

class FrameBuffers {
  public:
    enum class Mode {
        deferred, // work is recorded, and done where it changes the pixels, when looked at
        allWork,  // every call does all its work at once: the plain device, for tests
    };
    virtual ~FrameBuffers() = default;
    FrameBuffers(const FrameBuffers&) = delete;
    FrameBuffers& operator=(const FrameBuffers&) = delete;

    int width() const { return columns; }
    int height() const { return rows; }
    bool hasDepth() const { return !depthValues.empty(); }
    PixelRect colour() { return {colourPixels.data(), columns, rows, columns * 4}; }
    // pixels == nullptr without a depth buffer.
    DepthRect depth();

    // `area` lies inside the buffers.
    virtual void clear(PixelBounds area, DWORD flags, std::uint32_t pixel, std::uint16_t depth) = 0;
    virtual void draw(const DrawInputs& inputs) = 0;

    // Does all the work handed over; the buffers then hold what the calls so far made.
    virtual void resolve() = 0;
    virtual std::size_t recordedOps() const = 0; // waiting for a resolve

    // A lock of `area` of the colour buffer, taken (after a resolve) and given back. While
    // one is held, work is done as soon as it is handed over. What a writable lock lends
    // out counts as written at any time.
    virtual void beginLock(PixelBounds area, bool writable) = 0;
    virtual void endLock() = 0;

    // Stretches the colour buffer into a window's pixels; when they still hold the last
    // picture shown, only what changed since. Fills `rects` with the window rectangles
    // written and returns true, or returns false when all of the window was.
    virtual bool show(const PixelRect& window, bool holdsLastPicture,
                      std::vector<PixelBounds>* rects) = 0;

  protected:
    // Colour 0xFF000000 and depth 0xFFFF. Throws std::bad_alloc.
    FrameBuffers(int width, int height, bool withDepth);

    // The colour buffer as a stretch reads it.
    ConstPixelRect shownColour() const { return {colourPixels.data(), columns, rows, columns * 4}; }
    // The stretch into `window`, planned again only when the window's size changed.
    const StretchPlan& stretchPlanFor(const PixelRect& window);

  private:
    int columns, rows;
    std::vector<std::uint32_t> colourPixels;
    std::vector<std::uint16_t> depthValues;
    StretchPlan plan;
};

// Throws std::bad_alloc.
std::shared_ptr<FrameBuffers> makeFrameBuffers(int width, int height, bool withDepth,
                                               FrameBuffers::Mode mode);
