/*
 * Records clears and draws as a list of ops, and reuses a draw's lines when the same inputs come
 * again in the same place. clear and draw append ops until finish copies them to lastOps; a draw
 * op holds only an index into draws, whose entries outlive the frame. prepare compares new inputs
 * with those kept at that index, then new lines with old ones, and sets changed only when the
 * result differs. finish belongs after a resolve, since it resets those marks.
 */
#include "d3d9/recording.h"

#include <algorithm>
#include <cstring>

namespace {

// Bitwise, so a NaN equals itself, while 0.0 and -0.0 differ, which costs no more than making the
// lines again.
template <typename T> bool sameBytes(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Field by field: padding, and the shade of an unshaded line, hold anything.
bool sameLine(const PreparedLine& a, const PreparedLine& b) {
    const bool sameShape = a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1 &&
                           a.z0 == b.z0 && a.z1 == b.z1 && a.colour == b.colour && a.top == b.top &&
                           a.bottom == b.bottom && a.first == b.first && a.past == b.past &&
                           a.shaded == b.shaded;
    return sameShape && (!a.shaded || std::memcmp(&a.shade, &b.shade, sizeof a.shade) == 0);
}

bool sameLines(const std::vector<PreparedLine>& a, const std::vector<PreparedLine>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), sameLine);
}

bool sameVertices(const DrawInputs& in, const std::vector<unsigned char>& kept) {
    // Comes first, as the comparisons below read in.count vertices from kept.
    if (kept.size() != in.count * LINE_VERTEX_BYTES) {
        return false;
    }
    if (in.stride == LINE_VERTEX_BYTES) {
        return kept.empty() || std::memcmp(kept.data(), in.vertices, kept.size()) == 0;
    }
    // Bytes between vertices are skipped: with a stride of 24, bytes 16 to 23 of each vertex never
    // count as a change.
    for (std::size_t i = 0; i < in.count; ++i) {
        if (std::memcmp(kept.data() + i * LINE_VERTEX_BYTES, in.vertices + i * in.stride,
                        LINE_VERTEX_BYTES) != 0) {
            return false;
        }
    }
    return true;
}

bool sameDepthMode(DepthMode a, DepthMode b) {
    return a.test == b.test && a.write == b.write && a.compare == b.compare;
}

bool sameClear(const Op& a, const Op& b) {
    return sameBounds(a.area, b.area) && a.flags == b.flags && a.pixel == b.pixel &&
           a.depth == b.depth;
}

// The matrices first: a moving camera changes them, and they are shorter than vertices.
bool isMadeFrom(const Draw& draw, const DrawInputs& in) {
    return draw.made && draw.list == in.list && sameBytes(*in.view, draw.view) &&
           sameBytes(*in.world, draw.world) && sameBytes(*in.projection, draw.projection) &&
           sameVertices(in, draw.vertices) && sameBytes(in.viewport, draw.viewport) &&
           sameDepthMode(in.depthMode, draw.depthMode) && draw.shading.flat == in.shading.flat &&
           draw.shading.lighting == in.shading.lighting;
}

// Leaves out depthMode, which prepare stores itself along with the lines.
void keepInputs(const DrawInputs& in, Draw* draw) {
    draw->vertices.resize(in.count * LINE_VERTEX_BYTES);
    for (std::size_t i = 0; i < in.count; ++i) {
        std::memcpy(draw->vertices.data() + i * LINE_VERTEX_BYTES, in.vertices + i * in.stride,
                    LINE_VERTEX_BYTES);
    }
    draw->list = in.list;
    draw->world = *in.world;
    draw->view = *in.view;
    draw->projection = *in.projection;
    draw->viewport = in.viewport;
    draw->shading = in.shading;
}

PixelBounds litOf(const std::vector<PreparedLine>& lines, PixelBounds scissor) {
    PixelBounds lit = {0, 0, 0, 0};
    for (const PreparedLine& line : lines) {
        lit = unite(lit, intersect(line.lit, scissor));
    }
    return lit;
}

} // namespace

// Remembers one product only; the reference is to the member, so the next call may overwrite what
// it shows.
const Matrix4& MatrixProduct::of(const DrawInputs& in) {
    if (!made || !sameBytes(*in.world, world) || !sameBytes(*in.view, view) ||
        !sameBytes(*in.projection, projection)) {
        matrix = multiply(multiply(toMatrix4(*in.world), toMatrix4(*in.view)),
                          toMatrix4(*in.projection));
        world = *in.world;
        view = *in.view;
        projection = *in.projection;
        made = true;
    }
    return matrix;
}

Recording::Recording() {
    // finish copies ops into lastOps, so both need the room. It suffices only while the caller
    // resolves once isFull says so.
    ops.reserve(MOST_OPS);
    lastOps.reserve(MOST_OPS);
}

void Recording::clear(PixelBounds area, DWORD flags, std::uint32_t pixel, std::uint16_t depth) {
    ops.push_back({OpKind::clear, area, flags, pixel, depth, 0});
}

void Recording::draw(const DrawInputs& inputs) {
    const std::size_t place = drawsMade;
    if (place == draws.size()) {
        draws.emplace_back();
    }
    // Comes before the op is pushed: if it throws, drawsMade stands still and the next draw takes
    // this place again.
    prepare(inputs, &draws[place]);
    ops.push_back({OpKind::draw, {0, 0, 0, 0}, 0, 0, 0, place});
    ++drawsMade;
}

// The draw's lines, when they are not those its inputs already made.
void Recording::prepare(const DrawInputs& in, Draw* draw) {
    if (isMadeFrom(*draw, in)) {
        return;
    }
    lines.clear();
    projectLines(product.of(in), in.vertices, in.stride, in.count, in.list, in.viewport, &scratch,
                 &lines, in.shading);
    const PixelBounds scissor = viewportBounds(in.viewport);
    // Other inputs can still make the same lines, as when a move is too small to shift any end by
    // 1/256 pixel; the draw then stays unchanged.
    const bool sameResult = draw->made && sameLines(lines, draw->lines) &&
                            sameDepthMode(in.depthMode, draw->depthMode) &&
                            sameBounds(scissor, draw->scissor);
    // If keepInputs throws, the half-copied inputs match nothing later, while lines and lit are
    // still the old ones.
    draw->made = false; // until it is whole again
    keepInputs(in, draw);
    if (!sameResult) {
        // Only the first change since a resolve saves lit. A place filled again after
        // dropOverwritten would otherwise replace it with lines that never reached the buffers.
        if (!draw->changed) {
            draw->lastLit = draw->lit;
            draw->changed = true;
        }
        // The old vector becomes the working one, so its memory serves the next draw.
        std::swap(draw->lines, lines);
        draw->depthMode = in.depthMode;
        draw->scissor = scissor;
        draw->lit = litOf(draw->lines, scissor);
    }
    draw->made = true;
}

// The draws after the run take their places from the first again, as after a resolve: each
// draw's lastLit still tells what the buffers hold of it.
void Recording::dropOverwritten(PixelBounds buffer, DWORD needed) {
    std::size_t runStart = ops.size();
    DWORD cleared = 0;
    while (runStart > 0 && ops[runStart - 1].kind == OpKind::clear) {
        --runStart;
        // A partial clear adds no flags but does not end the run. With draw, draw, whole colour
        // clear, whole depth clear, runStart ends at 2 and both draws go.
        if (covers(ops[runStart].area, buffer)) {
            cleared |= ops[runStart].flags;
        }
    }
    if (runStart == 0 || (cleared & needed) != needed) {
        return;
    }
    ops.erase(ops.begin(), ops.begin() + static_cast<std::ptrdiff_t>(runStart));
    // Only clears remain, so no op still refers to a place.
    drawsMade = 0;
}

bool Recording::isLastFrameAgain() const {
    if (ops.size() != lastOps.size()) {
        return false;
    }
    for (std::size_t i = 0; i < ops.size(); ++i) {
        // Draws match by kind alone: places count up from 0, so equal kinds mean equal places, and
        // changed tells which draws differ.
        const Op& op = ops[i];
        if (op.kind != lastOps[i].kind ||
            (op.kind == OpKind::clear && !sameClear(op, lastOps[i]))) {
            return false;
        }
    }
    return true;
}

bool Recording::startsWithWholeClears(PixelBounds buffer, DWORD needed) const {
    DWORD cleared = 0;
    for (const Op& op : ops) {
        if (op.kind == OpKind::draw) {
            break;
        }
        if (covers(op.area, buffer)) {
            cleared |= op.flags;
        }
    }
    return (cleared & needed) == needed;
}

void Recording::finish() {
    lastOps = ops; // within the room made up front
    for (const Op& op : ops) {
        if (op.kind == OpKind::draw) {
            draws[op.draw].changed = false;
        }
    }
    ops.clear();
    drawsMade = 0;
}
