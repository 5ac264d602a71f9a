// The back buffer and depth buffer of a device, and all that is known of what changed in
// them. The device records its clears and draws here; whoever is about to look at the
// pixels (a present, a lock) has the recorded work done first. Shared by the device and its
// surfaces, so a surface stays usable after the device is gone or has been reset.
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

// The pixels a viewport covers, held to 2^30 on each axis: a viewport may reach far past its
// target, and only what lies inside the target is ever drawn or cleared.
inline PixelBounds boundsOf(const D3DVIEWPORT9& v) {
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

class Tiles {
  public:
    enum class Mode {
        deferred,  // work is recorded and done, for the tiles it changes, when looked at
        immediate, // every call does all its work at once: the plain device, for tests
    };

    // Colour 0xFF000000 and depth 0xFFFF. Throws std::bad_alloc.
    Tiles(int width, int height, bool withDepth, Mode mode);
    ~Tiles();
    Tiles(const Tiles&) = delete;
    Tiles& operator=(const Tiles&) = delete;

    int width() const { return columns; }
    int height() const { return rows; }
    bool hasDepth() const { return !depthValues.empty(); }

    // Recorded work. `area` lies inside the buffers.
    void clear(PixelBounds area, DWORD flags, std::uint32_t pixel, std::uint16_t depth);
    void draw(const DrawInputs& inputs);

    // Does all the recorded work; the buffers then hold what the calls so far made.
    void resolve();
    std::size_t recordedOps() const; // waiting for a resolve
    PixelRect colour();
    DepthRect depth();

    // A lock of `area` of the colour buffer, taken (after a resolve) and given back. While
    // one is held, work is done as soon as it is recorded, and what a writable one lends out
    // counts as written at any time.
    void beginLock(PixelBounds area, bool writable);
    void endLock();

    // Stretches the colour buffer into a window's pixels; when they still hold the last
    // picture shown, only what changed since. Fills `rects` with the window rectangles
    // written and returns true, or returns false when all of the window was.
    bool show(const PixelRect& window, bool holdsLastPicture, std::vector<PixelBounds>* rects);

    struct Op;
    struct OpShape;
    struct Draw;
    struct Entry;
    struct TileState;

  private:
    struct State;
    void clearIn(PixelBounds area, DWORD flags, std::uint32_t pixel, std::uint16_t depth);
    void drawNow(const DrawInputs& inputs);
    void drawLineIn(const LineTarget& target, const PreparedLine& line);
    void prepareDraw(const DrawInputs& inputs, Draw* draw);
    static bool madeFrom(const DrawInputs& inputs, const Draw& draw);
    static void keepInputs(const DrawInputs& inputs, Draw* draw);
    void binDraw(Draw* draw);
    void resolveWhenDue();
    OpShape shapeOf(const Op& op) const;
    bool isLastShape() const;
    void keepShape();
    void markChanges();
    void flagTiles(bool fewChanges);
    void listSequences();
    bool isEveryDrawnTileRedone(bool fewChanges);
    void workInOnePass();
    bool isEveryDrawChanged() const;
    bool resolveByTiles();
    void binDraws();
    void doOps();
    void forgetTiles();
    void noteAlteredBlocks();
    void resolveTile(int tile);
    void resolveChangedTile(int tile);
    void noteWorked(int tile, PixelBounds worked);
    void workTile(const std::vector<Entry>& sequence, PixelBounds clip, bool wholeTile);
    void workAllAtOnce();
    void touch(PixelBounds area);
    void showUnshown(const ConstPixelRect& from, const PixelRect& window,
                     std::vector<PixelBounds>* rects);

    int columns, rows;
    Mode mode;
    std::vector<std::uint32_t> colourPixels;
    std::vector<std::uint16_t> depthValues;
    std::unique_ptr<State> state;
};
