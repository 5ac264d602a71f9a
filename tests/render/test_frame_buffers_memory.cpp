// Without memory for a draw, the draw draws nothing, in the deferred buffers as in the all-work
// ones, and the frames after it come out whole. Allocations are failed on purpose, one by one.
#include "tests/support/device_helpers.h"

#include "d3d9/frame_buffers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// Allocations left before the one that fails; -1 when none is to fail.
long allocationsBeforeFailure = -1;

} // namespace

void* operator new(std::size_t size) {
    if (allocationsBeforeFailure >= 0 && allocationsBeforeFailure-- == 0) {
        throw std::bad_alloc();
    }
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}
// The pair to the operator new above, whose blocks come from malloc: gcc cannot see that.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}

namespace {

const int WIDTH = 300, HEIGHT = 200;

// `count` lines across the buffer, moved right by `shift` pixels.
std::vector<LineTestVertex> fan(int count, float shift, D3DCOLOR colour) {
    std::vector<LineTestVertex> v;
    for (int i = 0; i < count; ++i) {
        v.push_back({5 + shift + 3.0f * float(i), 4, 0.3f + 0.01f * float(i % 50), colour});
        v.push_back({290 - shift - 2.0f * float(i % 100), 195, 0.6f, colour});
    }
    return v;
}

struct Session {
    std::shared_ptr<FrameBuffers> deferred =
        makeFrameBuffers(WIDTH, HEIGHT, true, FrameBuffers::Mode::deferred);
    std::shared_ptr<FrameBuffers> allWork =
        makeFrameBuffers(WIDTH, HEIGHT, true, FrameBuffers::Mode::allWork);
    D3DMATRIX identity = {}, projection = pixelProjection(WIDTH, HEIGHT);

    Session() {
        for (int i = 0; i < 4; ++i) {
            identity.m[i][i] = 1;
        }
    }
    DrawInputs inputs(const std::vector<LineTestVertex>& v) const {
        D3DVIEWPORT9 viewport = {0, 0, WIDTH, HEIGHT, 0, 1};
        return {reinterpret_cast<const unsigned char*>(v.data()),
                sizeof(LineTestVertex),
                v.size(),
                true,
                &identity,
                &identity,
                &projection,
                viewport,
                {true, true, DepthCompare::lessEqual},
                {false, false}};
    }
    void clear() {
        for (FrameBuffers* b : {deferred.get(), allWork.get()}) {
            b->clear({0, 0, WIDTH, HEIGHT}, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 0xFFFF);
        }
    }
    void draw(const std::vector<LineTestVertex>& v) {
        deferred->draw(inputs(v));
        allWork->draw(inputs(v));
    }
    // One of the two is given the draw with its allocation `failing` made to fail; the other
    // is given it only when no allocation failed. True when one did.
    bool drawFailing(const std::vector<LineTestVertex>& v, bool inDeferred, long failing) {
        FrameBuffers* failed = inDeferred ? deferred.get() : allWork.get();
        FrameBuffers* other = inDeferred ? allWork.get() : deferred.get();
        allocationsBeforeFailure = failing;
        failed->draw(inputs(v));
        const bool failedOne = allocationsBeforeFailure == -1;
        allocationsBeforeFailure = -1;
        if (!failedOne) {
            other->draw(inputs(v));
        }
        return failedOne;
    }
    bool alike() {
        deferred->resolve();
        const std::size_t pixels = std::size_t(WIDTH) * HEIGHT;
        return std::memcmp(deferred->colour().pixels, allWork->colour().pixels, pixels * 4) == 0 &&
               std::memcmp(deferred->depth().pixels, allWork->depth().pixels, pixels * 2) == 0;
    }
};

// A still figure, one that moves, and in the second frame a new, bigger one, whose draw is
// the first to need new memory: its place, its vertices and its lines.
TEST(FrameBuffersMemory, ADrawWithoutMemoryDrawsNothingAndLaterFramesAreWhole) {
    for (const bool inDeferred : {true, false}) {
        long failing = 0;
        for (bool failed = true; failed; ++failing) {
            SCOPED_TRACE(std::string(inDeferred ? "deferred" : "all-work") + ", allocation " +
                         std::to_string(failing) + " fails");
            Session s;
            for (int frame = 0; frame < 5; ++frame) {
                s.clear();
                s.draw(fan(10, 0, 0xFFFFFFFF));
                s.draw(fan(4, float(frame), 0xFF00FF00));
                if (frame == 1) {
                    failed = s.drawFailing(fan(400, 1, 0xFFFF0000), inDeferred, failing);
                } else if (frame > 1) {
                    s.draw(fan(400, float(frame), 0xFFFF0000));
                }
                ASSERT_TRUE(s.alike()) << "after frame " << frame;
            }
        }
        EXPECT_GT(failing, 1) << "no allocation was failed";
    }
}

} // namespace
