// Which small blocks of the colour and depth buffers may hold something other than the value
// their last whole clear gave them, so that a clear fills only those: the scene's lines reach
// about a quarter of the blocks, and filling the rest again costs more than drawing the lines.
#pragma once

#include "common/canvas.h"
#include "d3d9/rasterizer.h"

#include <cstdint>
#include <vector>

// 64 x 8 pixels, a row of a block four cache lines of colour. The scene's lines reach 25-30 %
// of the blocks of any shape from 8 x 8 to 128 x 4, and frames timed with 32 x 16, 64 x 16 and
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

    // Appends the blocks filled or marked since the last call.
    void takeAltered(std::vector<PixelBounds>* blocks);

  private:
    template <typename Element, typename Fill>
    void clear(PixelBounds area, std::uint8_t plane, Element value, Element* held, Fill fill);
    void markArea(PixelBounds area, std::uint8_t planes);
    void markColumn(int column, int rowFrom, int rowTo);
    void markRow(int row, int columnFrom, int columnTo);
    PixelBounds blockBounds(int column, int row) const;

    int width, height;
    int columns, rows; // blocks
    std::uint32_t colourValue;
    std::uint16_t depthValue;
    std::vector<std::uint8_t> written; // of each block: a bit for each buffer, and one altered
};
