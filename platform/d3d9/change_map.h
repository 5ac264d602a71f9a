// The change map. A few boxes hold the pixels that may not be what the recorded work makes.
// Blocks tell which may hold other than their last whole clear's value, and which changed
// since the last present.
#pragma once

#include "common/canvas.h"
#include "d3d9/rasterizer.h"

#include <algorithm>
#include <cstdint>

// A few boxes holding every pixel added: the dirty box, several times over. Two small areas
// far apart stay apart, so that the space between them is not redone.
struct BoxList {
    static constexpr int MOST = 8;
    // What a present sends may hold more: a moved eye moves lines all over the picture.
    static constexpr int MOST_HELD = 64;
    explicit BoxList(int most = MOST) : most(std::min(most, MOST_HELD)) {}
    PixelBounds boxes[MOST_HELD];
    int count = 0;
    int most;

    void add(PixelBounds box);
    void clear() { count = 0; }
};

std::int64_t areaOf(const BoxList& list); // the boxes never overlap

// Clears fill only blocks that may hold something else: the scene's lines reach about a
// quarter of them, and filling the rest again costs more than drawing the lines.
// Blocks are 64 x 8 pixels: a row of a block is four cache lines of colour. The scene's lines reach
// 25-30 % of the blocks of any shape from 8 x 8 to 128 x 4. Frames timed with 32 x 16, 64 x 16 and
// 128 x 8 blocks were no faster.
constexpr int BLOCK_COLUMN_SHIFT = 6, BLOCK_ROW_SHIFT = 3;

class WrittenBlocks {
  public:
    // Buffers of `width` x `height` that hold `colour` and `depth` everywhere.
    WrittenBlocks(int width, int height, std::uint32_t colour, std::uint16_t depth);

    // Pixels of `area` may have been written, in both buffers.
    void markWritten(PixelBounds area);
    // The pixels `line` can light inside `scissor` may have been written, in both buffers.
    void markLine(const PreparedLine& line, PixelBounds scissor);

    // Fill `area` with `value`, leaving out the blocks that hold it already.
    void clearColour(const PixelRect& colour, PixelBounds area, std::uint32_t value);
    void clearDepth(const DepthRect& depth, PixelBounds area, std::uint16_t value);

    // Adds the blocks filled or marked since the last call, a run of a block row at a time
    // and cut to `within`'s boxes when given: what may differ from the picture last shown.
    void takeAltered(BoxList* boxes, const BoxList* within = nullptr);

  private:
    template <typename Element, typename Fill>
    void clear(PixelBounds area, std::uint8_t plane, Element value, Element* held, Fill fill);
    template <typename Fill> void refillWritten(PixelBounds area, std::uint8_t plane, Fill fill);
    void markArea(PixelBounds area, std::uint8_t planes);
    void markAlong(const PreparedLine& line, PixelBounds lit);
    void markColumn(int column, int rowFrom, int rowTo);
    void markRow(int row, int columnFrom, int columnTo);
    PixelBounds blockBounds(int column, int row) const;

    int width, height;
    int columns, rows; // blocks
    std::uint32_t heldColour;
    std::uint16_t heldDepth;
    std::vector<std::uint8_t> written; // of each block: a bit for each buffer, and one altered
};
