// What a frame asked for: its clears and draws in order, each draw's lines made once, and
// whether the frame is the last one again but for draws that moved.
#pragma once

#include "d3d9/frame_buffers.h"

#include <cstddef>
#include <cstdint>
#include <vector>

enum class OpKind { clear, draw };

struct Op {
    OpKind kind;
    PixelBounds area; // of a clear
    DWORD flags;
    std::uint32_t pixel;
    std::uint16_t depth;
    std::size_t draw; // of a draw: its place in Recording::draws
};

// A draw's inputs, the lines they make, and what those lines lit at the last resolve.
struct Draw {
    // Everything the lines were made from; the same again makes the same lines.
    std::vector<unsigned char> vertices; // 16 bytes each
    bool list = false;
    D3DMATRIX world = {}, view = {}, projection = {};
    D3DVIEWPORT9 viewport = {};
    Shading shading = {}; // with depthMode, all the render states change of its pixels
    bool made = false;    // false until all of the above and the lines are in place
    std::vector<PreparedLine> lines;
    DepthMode depthMode = {};
    PixelBounds scissor = {};
    PixelBounds lit = {0, 0, 0, 0}; // holds every pixel its lines light under the scissor
    // Other lines than at the last resolve; lastLit is what those lit.
    bool changed = false;
    PixelBounds lastLit = {0, 0, 0, 0};
};

// World x view x projection, kept for the draws after it with the same three: a cube's
// three draws, and every draw of a frame but for its world.
struct MatrixProduct {
    D3DMATRIX world = {}, view = {}, projection = {};
    Matrix4 matrix = {};
    bool made = false;

    const Matrix4& of(const DrawInputs& in);
};

class Recording {
  public:
    // Resolve when full, so that what is kept stays bounded.
    static constexpr std::size_t MOST_OPS = 4096;

    Recording(); // throws std::bad_alloc
    bool isFull() const { return ops.size() >= MOST_OPS; }

    // Needs no memory: room for MOST_OPS is made up front.
    void clear(PixelBounds area, DWORD flags, std::uint32_t pixel, std::uint16_t depth);
    // Throws std::bad_alloc, and then records nothing.
    void draw(const DrawInputs& inputs);

    // Drops the ops that come before a run of clears of all of `buffer` with every flag of
    // `needed`: nothing they did can show any more. Frames nobody looks at then cost nothing.
    void dropOverwritten(PixelBounds buffer, DWORD needed);

    // Whether the ops are the last resolve's one for one, each the same or a draw in its place.
    bool isLastFrameAgain() const;
    // Whether clears of all of `buffer`, with every flag of `needed`, come before any draw.
    bool startsWithWholeClears(PixelBounds buffer, DWORD needed) const;

    // After a resolve of some ops: these are the last frame's, and no draw has changed since.
    void finish();

    std::vector<Op> ops;     // since the last resolve
    std::vector<Draw> draws; // by their place since the last resolve; kept for the next

  private:
    void prepare(const DrawInputs& inputs, Draw* draw);

    std::vector<Op> lastOps;   // of the last resolve
    std::size_t drawsMade = 0; // since the last resolve
    // Kept to save allocations.
    MatrixProduct product;
    ProjectionScratch scratch;
    std::vector<PreparedLine> lines;
};
