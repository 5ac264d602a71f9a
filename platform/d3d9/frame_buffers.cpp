#include "d3d9/frame_buffers.h"

#include "d3d9/deferred_buffers.h"

#include <new>

namespace {

std::size_t elementsOf(int width, int height) {
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

// Every call's work at once and in full, over the whole buffers: what the deferred buffers
// must match pixel for pixel.
class AllWorkBuffers final : public FrameBuffers {
  public:
    AllWorkBuffers(int width, int height, bool withDepth)
        : FrameBuffers(width, height, withDepth) {}

    void clear(PixelBounds area, DWORD flags, std::uint32_t pixel, std::uint16_t value) override {
        if (flags & D3DCLEAR_TARGET) {
            fillPixels(colour(), area, pixel);
        }
        if (flags & D3DCLEAR_ZBUFFER) {
            fillDepth(depth(), area, value);
        }
    }

    // Without memory for its lines, a draw draws nothing.
    void draw(const DrawInputs& in) override {
        const Matrix4 matrix = multiply(multiply(toMatrix4(*in.world), toMatrix4(*in.view)),
                                        toMatrix4(*in.projection));
        lines.clear();
        try {
            projectLines(matrix, in.vertices, in.stride, in.count, in.list, in.viewport, &scratch,
                         &lines, in.shading);
        } catch (const std::bad_alloc&) {
            return;
        }
        const LineTarget target = {colour(), depth(), viewportBounds(in.viewport), in.depthMode};
        for (const PreparedLine& line : lines) {
            drawPreparedLine(target, line);
        }
    }

    void resolve() override {}
    std::size_t recordedOps() const override { return 0; }
    void beginLock(PixelBounds, bool) override {}
    void endLock() override {}

    bool show(const PixelRect& window, bool, std::vector<PixelBounds>* rects) override {
        rects->clear();
        stretchWithPlan(stretchPlanFor(window), shownColour(), window);
        return false;
    }

  private:
    ProjectionScratch scratch; // kept to save allocations
    std::vector<PreparedLine> lines;
};

} // namespace

FrameBuffers::FrameBuffers(int width, int height, bool withDepth)
    : columns(width), rows(height), colourPixels(elementsOf(width, height), 0xFF000000u),
      depthValues(withDepth ? elementsOf(width, height) : 0, 0xFFFF) {}

const StretchPlan& FrameBuffers::stretchPlanFor(const PixelRect& window) {
    if (!plan.fits(columns, rows, window.width, window.height)) {
        plan = planStretch(columns, rows, window.width, window.height);
    }
    return plan;
}

DepthRect FrameBuffers::depth() {
    if (depthValues.empty()) {
        return {nullptr, 0, 0, 0};
    }
    return {depthValues.data(), columns, rows, columns * 2};
}

std::shared_ptr<FrameBuffers> makeFrameBuffers(int width, int height, bool withDepth,
                                               FrameBuffers::Mode mode) {
    if (mode == FrameBuffers::Mode::allWork) {
        return std::make_shared<AllWorkBuffers>(width, height, withDepth);
    }
    return makeDeferredBuffers(width, height, withDepth);
}
