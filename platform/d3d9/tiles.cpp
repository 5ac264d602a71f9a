#include "d3d9/tiles.h"

#include "d3d9/pipeline.h"
#include "d3d9/tile_grid.h"
#include "d3d9/written_blocks.h"

#include <algorithm>
#include <cstring>
#include <new>

// How recorded work is done. A resolve lists, for each tile, the ops that reach it in order,
// each as a key: a clear that covers the tile by its flags and values, any other clear by a
// number of its own, a draw by the number of what it drew (the same number: the same lines,
// depth mode and scissor). A tile is worked, its ops replayed under a scissor of the tile,
// unless it already holds what they make: its keys are those of the last resolve that
// reached it, they start with clears of its colour and depth (so that the result does not
// depend on what was there before), and nothing else wrote it since.
//
// Most resolves make the frame the last one made with a few draws changed: the same ops, one
// for one, as the last resolve's. Then only what the changed ops reached, before and now, can
// differ, and a tile that holds what its ops make redoes just those parts of itself; the
// others are not even listed.
//
// Doing every op once over the whole buffers always gives the right pixels; it is the faster
// way when every tile that lines reach must be worked anyway, and when every draw changed
// (a moving camera) the draws are not even binned, and no tile is known after it.
//
// Under all of it, clears fill only the blocks that may hold something else (written_blocks.h).

namespace {

enum class OpKind { clear, draw };

} // namespace

struct Tiles::Op {
    OpKind kind;
    PixelBounds area; // of a clear
    DWORD flags;
    std::uint32_t pixel;
    std::uint16_t depth;
    std::uint64_t key; // a clear's own number, for the tiles it covers in part
    std::size_t draw;  // of a draw: its place in Tiles::State::draws
};

// Tiles a draw's lines reach, each once, and each tile's lines in drawing order:
// tiles[k] has lines[start[k]] to lines[start[k + 1] - 1].
struct Bins {
    std::vector<std::uint32_t> tiles, start, lines;
    std::vector<PixelBounds> lit; // of each tile: what its lines light there, at most
    bool made = true;             // false: not yet made for the lines they go with
};

// A draw's inputs, its lines, ready, and the tiles they reach.
struct Tiles::Draw {
    std::uint64_t id = 0; // 0: none yet
    // Everything the lines were made from; the same again makes the same lines.
    std::vector<unsigned char> vertices; // 16 bytes each
    bool list = false;
    D3DMATRIX world = {}, view = {}, projection = {};
    D3DVIEWPORT9 viewport = {};
    Shading shading = {}; // with depthMode, all the render states change of its pixels
    std::vector<PreparedLine> lines;
    DepthMode depthMode = {};
    PixelBounds scissor = {};
    Bins bins;
    // What it drew at the last resolve, when it has changed since.
    bool changed = false;
    std::vector<PreparedLine> lastLines;
    PixelBounds lastScissor = {};
    Bins lastBins;
};

// An op as the next resolve compares it: a clear by all it does, a draw by its number.
struct Tiles::OpShape {
    OpKind kind;
    PixelBounds area;
    DWORD flags;
    std::uint32_t pixel;
    std::uint16_t depth;
    std::uint64_t drawn;
};

// One op as a tile sees it.
struct Tiles::Entry {
    std::uint64_t key;
    std::uint32_t op;
    std::uint32_t bin; // of a draw: the index of this tile in its tiles
    PixelBounds lit;   // of a draw: what its lines light in this tile, at most
};

// What changed in a tile: a few boxes apart, so that two figures that moved a little way
// apart are redone without all between them.
struct ChangedParts {
    static constexpr int MOST = 4;
    PixelBounds parts[MOST];
    int count = 0;

    void add(PixelBounds box) {
        if (isEmpty(box)) {
            return;
        }
        for (int i = 0; i < count;) { // what it meets joins it, and may meet another then
            if (!isEmpty(intersect(parts[i], box))) {
                box = unite(box, parts[i]);
                parts[i] = parts[--count];
                i = 0;
            } else {
                ++i;
            }
        }
        if (count == MOST) {
            box = unite(box, parts[--count]);
        }
        parts[count++] = box;
    }
    PixelBounds all() const {
        PixelBounds box = {0, 0, 0, 0};
        for (int i = 0; i < count; ++i) {
            box = unite(box, parts[i]);
        }
        return box;
    }
};

struct Tiles::TileState {
    std::vector<std::uint64_t> lastKeys; // of the last resolve that reached it
    bool known = false;                  // holds what lastKeys make from clears of it
    bool touched = false;                // written by other means since the last resolve
    ChangedParts unshown;                // may differ from the last picture shown

    // No op reached it: what was known still is, unless something else wrote it.
    void keepIfUntouched() {
        known = known && !touched;
        touched = false;
    }
};

namespace {

using Op = Tiles::Op;
using Entry = Tiles::Entry;

constexpr std::uint64_t PARTIAL_CLEAR = 1ull << 62, DRAW = 2ull << 62, KIND = 3ull << 62;

std::uint64_t coveringClearKey(const Op& op) {
    return (std::uint64_t(op.flags) << 40) | (std::uint64_t(op.depth) << 24) |
           (op.pixel & 0xFFFFFFu);
}

std::size_t elementsOf(int width, int height) {
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

template <typename T> bool sameBytes(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// World x view x projection, kept for the draws after it with the same three: a cube's
// three draws, and every draw of a frame but for its world.
struct Product {
    D3DMATRIX world = {}, view = {}, projection = {};
    Matrix4 matrix = {};
    bool made = false;

    const Matrix4& of(const DrawInputs& in) {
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
};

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

constexpr std::size_t MAX_RECORDED_OPS = 4096;

bool sameVertices(const DrawInputs& in, const std::vector<unsigned char>& kept) {
    if (kept.size() != in.count * LINE_VERTEX_BYTES) {
        return false;
    }
    if (in.stride == LINE_VERTEX_BYTES) {
        return kept.empty() || std::memcmp(kept.data(), in.vertices, kept.size()) == 0;
    }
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

bool sameBounds(PixelBounds a, PixelBounds b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

} // namespace

struct Tiles::State {
    TileGrid grid;
    // What a clear must fill. An R5G6B5 buffer's clears store colours that settlePixels keeps.
    WrittenBlocks blocks;
    std::vector<TileState> tiles;
    std::vector<Op> ops;       // since the last resolve
    std::vector<Draw> draws;   // by their place since the last resolve; kept for the next
    std::size_t drawsMade = 0; // since the last resolve
    std::uint64_t lastNumber = 0;
    int locksHeld = 0;
    PixelBounds writable = {0, 0, 0, 0};       // what the locks held let their holders write
    std::vector<std::vector<Entry>> sequences; // of each tile, made by a resolve
    std::vector<OpShape> lastOps;              // of the last resolve, when it went well
    std::vector<ChangedParts> changed;         // of each tile, what changed ops reach
    std::vector<std::uint8_t> listed;          // tiles whose ops a resolve lists
    std::vector<std::uint8_t> drawn;           // tiles a draw's lines reach
    std::vector<std::uint8_t> redo;            // tiles not holding what their ops make
    StretchPlan stretchPlan;
    // Kept to save allocations.
    ProjectionScratch transformed;
    Product product;
    std::vector<PreparedLine> lines;
    std::vector<std::uint32_t> lineTiles, lineOfTile;
    std::vector<PixelBounds> binBounds;  // of each bin being made
    std::vector<std::int32_t> binOfTile; // -1 for none
    std::vector<PixelBounds> altered;

    State(int width, int height)
        : grid(width, height), blocks(width, height, 0xFF000000u, 0xFFFF) {}
    std::uint64_t nextNumber() { return ++lastNumber; }
};

Tiles::Tiles(int width, int height, bool withDepth, Mode mode)
    : columns(width), rows(height), mode(mode),
      colourPixels(elementsOf(width, height), 0xFF000000u),
      depthValues(withDepth ? elementsOf(width, height) : 0, 0xFFFF),
      state(std::make_unique<State>(width, height)) {
    State& s = *state;
    s.tiles.resize(static_cast<std::size_t>(s.grid.count()));
    s.sequences.resize(s.tiles.size());
    s.binOfTile.assign(s.tiles.size(), -1);
    s.changed.assign(s.tiles.size(), ChangedParts{});
    for (std::size_t tile = 0; tile < s.tiles.size(); ++tile) {
        s.tiles[tile].unshown.add(s.grid.bounds(int(tile)));
    }
    s.listed.assign(s.tiles.size(), 0);
    s.drawn.assign(s.tiles.size(), 0);
    s.redo.assign(s.tiles.size(), 0);
}

Tiles::~Tiles() = default;

PixelRect Tiles::colour() {
    return {colourPixels.data(), columns, rows, columns * 4};
}

DepthRect Tiles::depth() {
    if (depthValues.empty()) {
        return {nullptr, 0, 0, 0};
    }
    return {depthValues.data(), columns, rows, columns * 2};
}

void Tiles::clear(PixelBounds area, DWORD flags, std::uint32_t pixel, std::uint16_t depthValue) {
    if (mode == Mode::immediate) {
        clearIn(area, flags, pixel, depthValue);
        return;
    }
    State& s = *state;
    try {
        s.ops.push_back({OpKind::clear, area, flags, pixel, depthValue, s.nextNumber(), 0});
    } catch (const std::bad_alloc&) {
        workAllAtOnce();
        clearIn(area, flags, pixel, depthValue);
        return;
    }
    resolveWhenDue();
}

void Tiles::clearIn(PixelBounds area, DWORD flags, std::uint32_t pixel, std::uint16_t depthValue) {
    if (mode == Mode::immediate) {
        if (flags & D3DCLEAR_TARGET) {
            fillPixels(colour(), area, pixel);
        }
        if (flags & D3DCLEAR_ZBUFFER) {
            fillDepth(depth(), area, depthValue);
        }
        return;
    }
    if (flags & D3DCLEAR_TARGET) {
        state->blocks.clearColour(colour(), area, pixel);
    }
    if (flags & D3DCLEAR_ZBUFFER) {
        state->blocks.clearDepth(depth(), area, depthValue);
    }
}

// Every line drawn goes through here, so that later clears know what it wrote.
void Tiles::drawLineIn(const LineTarget& target, const PreparedLine& line) {
    if (drawPreparedLine(target, line) && mode == Mode::deferred) {
        state->blocks.markLine(line, target.scissor);
    }
}

void Tiles::draw(const DrawInputs& inputs) {
    if (mode == Mode::immediate) {
        drawNow(inputs);
        return;
    }
    State& s = *state;
    try {
        const std::size_t place = s.drawsMade;
        if (place == s.draws.size()) {
            s.draws.emplace_back();
        }
        prepareDraw(inputs, &s.draws[place]);
        s.ops.push_back({OpKind::draw, {0, 0, 0, 0}, 0, 0, 0, 0, place});
        ++s.drawsMade;
    } catch (const std::bad_alloc&) {
        workAllAtOnce();
        try {
            drawNow(inputs);
        } catch (const std::bad_alloc&) { // nothing drawn, as when there is no memory to draw
        }
        return;
    }
    resolveWhenDue();
}

void Tiles::drawNow(const DrawInputs& in) {
    State& s = *state;
    s.lines.clear();
    projectLines(s.product.of(in), in.vertices, in.stride, in.count, in.list, in.viewport,
                 &s.transformed, &s.lines, in.shading);
    const LineTarget target = {colour(), depth(), boundsOf(in.viewport), in.depthMode};
    for (const PreparedLine& line : s.lines) {
        drawLineIn(target, line);
    }
}

bool Tiles::madeFrom(const DrawInputs& in, const Draw& draw) {
    // The matrices first: a moving camera changes them, and they are shorter than vertices.
    return draw.id != 0 && draw.list == in.list && sameBytes(*in.view, draw.view) &&
           sameBytes(*in.world, draw.world) && sameBytes(*in.projection, draw.projection) &&
           sameVertices(in, draw.vertices) && sameBytes(in.viewport, draw.viewport) &&
           sameDepthMode(in.depthMode, draw.depthMode) && draw.shading.flat == in.shading.flat &&
           draw.shading.lighting == in.shading.lighting;
}

void Tiles::keepInputs(const DrawInputs& in, Draw* draw) {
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

// The draw's lines, and its tiles, when they are not what they were.
void Tiles::prepareDraw(const DrawInputs& in, Draw* draw) {
    State& s = *state;
    if (madeFrom(in, *draw)) {
        return;
    }
    s.lines.clear();
    projectLines(s.product.of(in), in.vertices, in.stride, in.count, in.list, in.viewport,
                 &s.transformed, &s.lines, in.shading);
    const PixelBounds scissor = boundsOf(in.viewport);
    const bool sameResult = draw->id != 0 && sameLines(s.lines, draw->lines) &&
                            sameDepthMode(in.depthMode, draw->depthMode) &&
                            sameBounds(scissor, draw->scissor);
    const std::uint64_t id = draw->id;
    draw->id = 0; // until it is whole again
    keepInputs(in, draw);
    if (sameResult) { // other inputs, the same lines: what was binned stands
        draw->id = id;
        return;
    }
    if (!draw->changed) {
        std::swap(draw->lastLines, draw->lines);
        std::swap(draw->lastBins, draw->bins);
        draw->lastScissor = draw->scissor;
        draw->changed = true;
    }
    std::swap(draw->lines, s.lines);
    draw->depthMode = in.depthMode;
    draw->scissor = scissor;
    draw->bins.made = false; // when a resolve needs them: most frames that move need none
    draw->id = s.nextNumber();
}

void Tiles::binDraws() {
    State& s = *state;
    for (const Op& op : s.ops) {
        if (op.kind == OpKind::draw && !s.draws[op.draw].bins.made) {
            binDraw(&s.draws[op.draw]);
        }
    }
}

// Lists the tiles the draw's lines reach, and each tile's lines in order.
void Tiles::binDraw(Draw* draw) {
    State& s = *state;
    Bins& bins = draw->bins;
    bins.tiles.clear();
    bins.start.clear();
    bins.lit.clear();
    s.lineTiles.clear();
    s.lineOfTile.clear();
    s.binBounds.clear();
    for (std::size_t i = 0; i < draw->lines.size(); ++i) {
        const std::size_t before = s.lineTiles.size();
        appendTilesOfLine(s.grid, draw->lines[i], draw->scissor, &s.lineTiles);
        for (std::size_t k = before; k < s.lineTiles.size(); ++k) {
            s.lineOfTile.push_back(static_cast<std::uint32_t>(i));
            std::int32_t& bin = s.binOfTile[s.lineTiles[k]];
            if (bin < 0) {
                bin = static_cast<std::int32_t>(bins.tiles.size());
                bins.tiles.push_back(s.lineTiles[k]);
                bins.start.push_back(0);
                bins.lit.push_back({0, 0, 0, 0});
                s.binBounds.push_back(s.grid.bounds(int(s.lineTiles[k])));
            }
            const auto b = static_cast<std::size_t>(bin);
            ++bins.start[b];
            bins.lit[b] = unite(bins.lit[b], intersect(draw->lines[i].lit, s.binBounds[b]));
        }
    }
    // Counts to starts, then each line into its tiles' places, in order.
    std::uint32_t start = 0;
    for (std::uint32_t& count : bins.start) {
        const std::uint32_t lines = count;
        count = start;
        start += lines;
    }
    bins.start.push_back(start);
    bins.lines.resize(start);
    for (std::size_t k = 0; k < s.lineTiles.size(); ++k) {
        const auto bin = static_cast<std::size_t>(s.binOfTile[s.lineTiles[k]]);
        bins.lines[bins.start[bin]++] = s.lineOfTile[k];
    }
    for (std::size_t bin = bins.tiles.size(); bin > 0; --bin) {
        bins.start[bin] = bins.start[bin - 1];
    }
    bins.start[0] = 0;
    for (std::uint32_t tile : bins.tiles) {
        s.binOfTile[tile] = -1;
    }
    bins.made = true;
}

// At once while a lock is held, whose holder may look at the pixels at any moment; and when
// a program that never presents has recorded enough, so that what is kept stays bounded.
void Tiles::resolveWhenDue() {
    if (state->locksHeld > 0 || state->ops.size() >= MAX_RECORDED_OPS) {
        resolve();
    }
}

std::size_t Tiles::recordedOps() const {
    return state->ops.size();
}

void Tiles::resolve() {
    State& s = *state;
    if (mode == Mode::immediate) {
        return;
    }
    if (isEveryDrawChanged()) { // nothing is left as it was: no tile is worth knowing
        doOps();
        forgetTiles();
        noteAlteredBlocks();
    } else if (!resolveByTiles()) {
        return;
    }
    keepShape();
    s.ops.clear();
    s.drawsMade = 0;
    if (s.locksHeld > 0) {
        touch(s.writable);
    }
}

// Whether there are draws and every one of them made other lines than in its place last time.
bool Tiles::isEveryDrawChanged() const {
    const State& s = *state;
    bool any = false;
    for (const Op& op : s.ops) {
        if (op.kind == OpKind::draw) {
            if (!s.draws[op.draw].changed) {
                return false;
            }
            any = true;
        }
    }
    return any;
}

// The ops tile by tile, each tile's only when it may not hold what they make; false when
// there was no memory for that and the ops were done all at once.
bool Tiles::resolveByTiles() {
    State& s = *state;
    const bool fewChanges = isLastShape();
    bool onePass = false;
    try {
        binDraws();
        flagTiles(fewChanges);
        listSequences();
        onePass = isEveryDrawnTileRedone(fewChanges);
        if (fewChanges && !onePass) {
            markChanges();
        }
    } catch (const std::bad_alloc&) {
        workAllAtOnce();
        return false;
    }
    if (onePass) {
        workInOnePass();
    }
    for (std::size_t t = 0; !onePass && t < s.tiles.size(); ++t) {
        if (fewChanges) {
            resolveChangedTile(static_cast<int>(t));
        } else {
            resolveTile(static_cast<int>(t));
        }
    }
    return true;
}

Tiles::OpShape Tiles::shapeOf(const Op& op) const {
    const std::uint64_t drawn = op.kind == OpKind::draw ? state->draws[op.draw].id : 0;
    return {op.kind, op.area, op.flags, op.pixel, op.depth, drawn};
}

namespace {

bool sameShape(const Tiles::OpShape& a, const Tiles::OpShape& b) {
    return a.kind == b.kind && sameBounds(a.area, b.area) && a.flags == b.flags &&
           a.pixel == b.pixel && a.depth == b.depth && a.drawn == b.drawn;
}

} // namespace

// Whether the ops are those of the last resolve one for one, each either the same or a draw
// in the same place that knows what it drew then.
bool Tiles::isLastShape() const {
    const State& s = *state;
    if (s.ops.size() != s.lastOps.size()) {
        return false;
    }
    for (std::size_t i = 0; i < s.ops.size(); ++i) {
        const Op& op = s.ops[i];
        const OpShape& last = s.lastOps[i];
        if (op.kind != last.kind || (op.kind == OpKind::clear && !sameShape(shapeOf(op), last)) ||
            (op.kind == OpKind::draw && s.draws[op.draw].id != last.drawn &&
             !s.draws[op.draw].changed)) {
            return false;
        }
    }
    return true;
}

void Tiles::keepShape() {
    State& s = *state;
    if (s.ops.empty()) { // a look at the pixels between frames: the last frame's shape stands
        return;
    }
    try {
        s.lastOps.resize(s.ops.size());
    } catch (const std::bad_alloc&) {
        s.lastOps.clear();
        return;
    }
    for (std::size_t i = 0; i < s.ops.size(); ++i) {
        s.lastOps[i] = shapeOf(s.ops[i]);
        if (s.ops[i].kind == OpKind::draw) {
            s.draws[s.ops[i].draw].changed = false;
        }
    }
}

// For each tile, what the changed draws' lines reach in it, before and now.
void Tiles::markChanges() {
    State& s = *state;
    auto reach = [&](const Bins& bins, PixelBounds scissor) {
        for (std::size_t k = 0; k < bins.tiles.size(); ++k) {
            const std::uint32_t tile = bins.tiles[k];
            const PixelBounds within = intersect(scissor, s.grid.bounds(int(tile)));
            s.changed[tile].add(intersect(bins.lit[k], within));
        }
    };
    for (std::size_t i = 0; i < s.ops.size(); ++i) {
        const Op& op = s.ops[i];
        if (op.kind != OpKind::draw || !s.draws[op.draw].changed) {
            continue;
        }
        const Draw& draw = s.draws[op.draw];
        reach(draw.bins, draw.scissor);
        if (draw.lastBins.made) {
            reach(draw.lastBins, draw.lastScissor);
        } else {
            for (std::size_t tile = 0; tile < s.tiles.size(); ++tile) {
                s.changed[tile].add(s.grid.bounds(int(tile)));
            }
        }
    }
}

// Which tiles the draws reach, and which to list: every one, or after few changes those
// that changed draws reach, before or now, or that do not hold what their ops make.
void Tiles::flagTiles(bool fewChanges) {
    State& s = *state;
    std::fill(s.drawn.begin(), s.drawn.end(), 0);
    for (std::size_t t = 0; t < s.tiles.size(); ++t) {
        const TileState& tile = s.tiles[t];
        s.listed[t] = !fewChanges || tile.touched || !tile.known;
    }
    for (const Op& op : s.ops) {
        if (op.kind != OpKind::draw) {
            continue;
        }
        const Draw& draw = s.draws[op.draw];
        for (std::uint32_t tile : draw.bins.tiles) {
            s.drawn[tile] = 1;
            s.listed[tile] |= draw.changed;
        }
        if (draw.changed && !draw.lastBins.made) {
            std::fill(s.listed.begin(), s.listed.end(), 1);
        } else if (draw.changed) {
            for (std::uint32_t tile : draw.lastBins.tiles) {
                s.listed[tile] = 1;
            }
        }
    }
}

// Each listed tile's ops, in order, with their keys.
void Tiles::listSequences() {
    State& s = *state;
    for (std::size_t t = 0; t < s.tiles.size(); ++t) {
        s.sequences[t].clear();
    }
    for (std::size_t i = 0; i < s.ops.size(); ++i) {
        const Op& op = s.ops[i];
        const auto index = static_cast<std::uint32_t>(i);
        if (op.kind == OpKind::clear) {
            const PixelBounds reach = s.grid.tilesOf(op.area);
            for (int row = reach.top; row < reach.bottom; ++row) {
                for (int column = reach.left; column < reach.right; ++column) {
                    const int tile = row * s.grid.columns + column;
                    if (!s.listed[static_cast<std::size_t>(tile)]) {
                        continue;
                    }
                    const bool whole = covers(op.area, s.grid.bounds(column, row));
                    const std::uint64_t key =
                        whole ? coveringClearKey(op) : (PARTIAL_CLEAR | op.key);
                    s.sequences[static_cast<std::size_t>(tile)].push_back(
                        {key, index, 0, {0, 0, 0, 0}});
                }
            }
            continue;
        }
        const Draw& draw = s.draws[op.draw];
        for (std::size_t bin = 0; bin < draw.bins.tiles.size(); ++bin) {
            const std::uint32_t tile = draw.bins.tiles[bin];
            if (s.listed[tile]) {
                s.sequences[tile].push_back(
                    {DRAW | draw.id, index, static_cast<std::uint32_t>(bin), draw.bins.lit[bin]});
            }
        }
    }
}

namespace {

bool sameKeys(const std::vector<Entry>& sequence, const std::vector<std::uint64_t>& keys) {
    if (sequence.size() != keys.size()) {
        return false;
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (sequence[i].key != keys[i]) {
            return false;
        }
    }
    return true;
}

// Whether the sequence starts with clears of all of the tile's colour and depth.
bool startsWithWholeClears(const std::vector<Entry>& sequence, bool withDepth) {
    DWORD cleared = 0;
    for (const Entry& e : sequence) {
        if ((e.key & KIND) != 0) {
            break;
        }
        cleared |= static_cast<DWORD>(e.key >> 40);
    }
    const DWORD needed = D3DCLEAR_TARGET | (withDepth ? D3DCLEAR_ZBUFFER : 0);
    return (cleared & needed) == needed;
}

} // namespace

// Whether every tile that lines reach must be worked. Then doing the ops once over the whole
// buffers gives what working those tiles one by one gives, and the others, reached by clears
// alone that they already hold, are left as they are.
bool Tiles::isEveryDrawnTileRedone(bool fewChanges) {
    State& s = *state;
    bool every = true;
    for (std::size_t t = 0; t < s.tiles.size(); ++t) {
        const TileState& tile = s.tiles[t];
        const bool redo =
            s.listed[t] && !s.sequences[t].empty() &&
            (fewChanges || tile.touched || !tile.known || !sameKeys(s.sequences[t], tile.lastKeys));
        s.redo[t] = redo;
        every = every && (redo || !s.drawn[t]);
    }
    return every;
}

// The recorded ops over the whole buffers, one after the other, as the plain device does them.
void Tiles::doOps() {
    State& s = *state;
    for (const Op& op : s.ops) {
        if (op.kind == OpKind::clear) {
            clearIn(op.area, op.flags, op.pixel, op.depth);
            continue;
        }
        const Draw& draw = s.draws[op.draw];
        const LineTarget target = {colour(), depth(), draw.scissor, draw.depthMode};
        for (const PreparedLine& line : draw.lines) {
            drawLineIn(target, line);
        }
    }
}

void Tiles::workInOnePass() {
    State& s = *state;
    doOps();
    for (std::size_t t = 0; t < s.tiles.size(); ++t) {
        TileState& tile = s.tiles[t];
        if (s.redo[t]) {
            noteWorked(static_cast<int>(t), s.grid.bounds(static_cast<int>(t)));
        } else if (s.listed[t] && s.sequences[t].empty()) {
            tile.keepIfUntouched();
        }
    }
}

void Tiles::resolveTile(int tile) {
    State& s = *state;
    TileState& t = s.tiles[static_cast<std::size_t>(tile)];
    const std::vector<Entry>& sequence = s.sequences[static_cast<std::size_t>(tile)];
    if (sequence.empty()) {
        t.keepIfUntouched();
        return;
    }
    if (!t.touched && t.known && sameKeys(sequence, t.lastKeys)) {
        return;
    }
    workTile(sequence, s.grid.bounds(tile), true);
    noteWorked(tile, s.grid.bounds(tile));
}

// After few changes: a tile that holds what its ops made last time redoes only what the
// changed ops reach, the others all of themselves, when anything reaches them.
void Tiles::resolveChangedTile(int tile) {
    State& s = *state;
    const auto t = static_cast<std::size_t>(tile);
    if (!s.listed[t]) {
        return;
    }
    TileState& ts = s.tiles[t];
    const ChangedParts changed = s.changed[t];
    s.changed[t].count = 0;
    if (s.sequences[t].empty()) {
        ts.keepIfUntouched();
        return;
    }
    const PixelBounds bounds = s.grid.bounds(tile);
    if (ts.touched || !ts.known || covers(changed.all(), bounds)) {
        workTile(s.sequences[t], bounds, true);
        noteWorked(tile, bounds);
        return;
    }
    for (int i = 0; i < changed.count; ++i) { // a known tile starts with clears of itself
        workTile(s.sequences[t], changed.parts[i], false);
        ts.unshown.add(changed.parts[i]);
    }
    noteWorked(tile, {0, 0, 0, 0});
}

void Tiles::noteWorked(int tile, PixelBounds worked) {
    State& s = *state;
    TileState& t = s.tiles[static_cast<std::size_t>(tile)];
    const std::vector<Entry>& sequence = s.sequences[static_cast<std::size_t>(tile)];
    t.touched = false;
    t.unshown.add(worked);
    t.known = startsWithWholeClears(sequence, hasDepth());
    try {
        t.lastKeys.resize(sequence.size());
    } catch (const std::bad_alloc&) {
        t.known = false;
        return;
    }
    for (std::size_t i = 0; i < sequence.size(); ++i) {
        t.lastKeys[i] = sequence[i].key;
    }
}

// Replays a tile's ops under a scissor of `clip`, a part of the tile.
void Tiles::workTile(const std::vector<Entry>& sequence, PixelBounds clip, bool wholeTile) {
    State& s = *state;
    // The lines count as writing all of `clip`, marked once before any clear that follows
    // them: cheaper than marking each piece, and a tile's clip is redone whole next time.
    bool drawn = false;
    for (const Entry& e : sequence) {
        const Op& op = s.ops[e.op];
        if (op.kind == OpKind::clear) {
            if (drawn) {
                s.blocks.markWritten(clip);
                drawn = false;
            }
            clearIn(intersect(op.area, clip), op.flags, op.pixel, op.depth);
            continue;
        }
        if (!wholeTile && isEmpty(intersect(e.lit, clip))) { // without a look at the draw
            continue;
        }
        const Draw& draw = s.draws[op.draw];
        const PixelBounds scissor = intersect(draw.scissor, clip);
        const LineTarget target = {colour(), depth(), scissor, draw.depthMode};
        const Bins& bins = draw.bins;
        for (std::uint32_t i = bins.start[e.bin]; i < bins.start[e.bin + 1]; ++i) {
            const PreparedLine& line = draw.lines[bins.lines[i]];
            const PixelBounds lit = intersect(line.lit, scissor);
            const bool mayReach = wholeTile || sameBounds(lit, line.lit) ||
                                  (!isEmpty(lit) && lineMayReach(line, scissor));
            if (mayReach) { // the binning asked the first
                drawn = drawPreparedLine(target, line) || drawn;
            }
        }
    }
    if (drawn) {
        s.blocks.markWritten(clip);
    }
}

// The recorded work over the whole buffers, op after op, as the plain device does it; after
// that nothing is known of any tile. Needs no memory.
void Tiles::workAllAtOnce() {
    State& s = *state;
    doOps();
    s.ops.clear();
    s.drawsMade = 0;
    s.lastOps.clear();
    forgetTiles();
    for (std::size_t tile = 0; tile < s.tiles.size(); ++tile) {
        s.tiles[tile].unshown.add(s.grid.bounds(int(tile)));
    }
}

// What the blocks show was filled or drawn since they were last asked, as unshown: more than
// the last resolves changed, never less.
void Tiles::noteAlteredBlocks() {
    State& s = *state;
    s.altered.clear();
    try {
        s.blocks.takeAltered(&s.altered);
    } catch (const std::bad_alloc&) {
        for (std::size_t tile = 0; tile < s.tiles.size(); ++tile) {
            s.tiles[tile].unshown.add(s.grid.bounds(int(tile)));
        }
        return;
    }
    for (const PixelBounds& block : s.altered) { // each inside one tile
        TileState& t = s.tiles[static_cast<std::size_t>((block.top >> TILE_SHIFT) * s.grid.columns +
                                                        (block.left >> TILE_SHIFT))];
        t.unshown.add(block);
    }
}

// No tile is known to hold what its ops make.
void Tiles::forgetTiles() {
    for (TileState& tile : state->tiles) {
        tile.known = false;
        tile.touched = false;
    }
}

void Tiles::touch(PixelBounds area) {
    State& s = *state;
    s.blocks.markWritten(area);
    const PixelBounds reach = s.grid.tilesOf(area);
    for (int row = reach.top; row < reach.bottom; ++row) {
        for (int column = reach.left; column < reach.right; ++column) {
            TileState& t = s.tiles[static_cast<std::size_t>(row * s.grid.columns + column)];
            t.touched = true;
            t.unshown.add(intersect(area, s.grid.bounds(column, row)));
        }
    }
}

void Tiles::beginLock(PixelBounds area, bool writable) {
    State& s = *state;
    resolve();
    ++s.locksHeld;
    if (writable) {
        s.writable = unite(s.writable, area);
        touch(area);
    }
}

void Tiles::endLock() {
    State& s = *state;
    touch(s.writable);
    if (--s.locksHeld == 0) {
        s.writable = {0, 0, 0, 0};
    }
}

bool Tiles::show(const PixelRect& window, bool holdsLastPicture, std::vector<PixelBounds>* rects) {
    State& s = *state;
    rects->clear();
    if (!s.stretchPlan.fits(columns, rows, window.width, window.height)) {
        s.stretchPlan = planStretch(columns, rows, window.width, window.height);
    }
    const PixelRect buffer = colour();
    const ConstPixelRect from = {buffer.pixels, buffer.width, buffer.height, buffer.pitchBytes};
    const bool inRects = mode == Mode::deferred && holdsLastPicture;
    if (inRects) {
        showUnshown(from, window, rects);
    } else {
        stretchWithPlan(s.stretchPlan, from, window);
    }
    for (TileState& t : s.tiles) {
        t.unshown.count = 0;
    }
    if (s.locksHeld > 0) {
        touch(s.writable);
    }
    return inRects;
}

// Restretches the window rectangles that what is unshown in each tile reaches.
void Tiles::showUnshown(const ConstPixelRect& from, const PixelRect& window,
                        std::vector<PixelBounds>* rects) {
    State& s = *state;
    for (const TileState& t : s.tiles) {
        for (int i = 0; i < t.unshown.count; ++i) {
            const PixelBounds reached = destinationOf(s.stretchPlan, t.unshown.parts[i]);
            if (!isEmpty(reached)) {
                stretchRegion(s.stretchPlan, from, window, reached);
                rects->push_back(reached);
            }
        }
    }
}
