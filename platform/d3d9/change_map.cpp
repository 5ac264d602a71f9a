#include "d3d9/change_map.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr std::uint8_t COLOUR = 1, DEPTH = 2, ALTERED = 4;
constexpr std::uint8_t BOTH_WRITTEN = COLOUR | DEPTH | ALTERED;
constexpr int BLOCK_WIDTH = 1 << BLOCK_COLUMN_SHIFT, BLOCK_HEIGHT = 1 << BLOCK_ROW_SHIFT;

constexpr std::int64_t LINE_REACH_SUBPIXELS = LINE_REACH_PIXELS * 256;

// A line's minor coordinate along its major one, in 1/256 pixel with 32 more bits of
// fraction, held at its ends' values past them. With |slope| <= 1 and coordinates inside
// 2^20 pixels every product fits, and the slope's rounding moves no value by 1/8 subpixel.
struct MinorAlongMajor {
    std::int64_t a0, low, high; // major coordinates, 1/256 pixel
    std::int64_t minor0, minorLow, minorHigh, slope;
    MinorAlongMajor(std::int64_t a0, std::int64_t b0, std::int64_t a1, std::int64_t b1)
        : a0(a0), low(std::min(a0, a1)), high(std::max(a0, a1)), minor0(b0 * FRACTION),
          minorLow(std::min(b0, b1) * FRACTION), minorHigh(std::max(b0, b1) * FRACTION),
          slope(static_cast<std::int64_t>(double(b1 - b0) / double(a1 - a0) * double(FRACTION))) {}
    static constexpr std::int64_t FRACTION = std::int64_t(1) << 32;
    // The minor pixel at major subpixel a.
    int minorPixelAt(std::int64_t a) const {
        const std::int64_t minor = minor0 + (a - a0) * slope;
        return static_cast<int>(std::min(minorHigh, std::max(minorLow, minor)) >> 40);
    }
};

std::int64_t areaOf(PixelBounds b) {
    return std::int64_t(b.right - b.left) * (b.bottom - b.top);
}

} // namespace

// What meets the box joins it, and may meet another then; when no room is left, the box
// goes into the one that wastes the least area holding both.
void BoxList::add(PixelBounds box) {
    if (isEmpty(box)) {
        return;
    }
    for (;;) {
        for (int i = 0; i < count;) {
            if (!isEmpty(intersect(boxes[i], box))) {
                box = unite(box, boxes[i]);
                boxes[i] = boxes[--count];
                i = 0;
            } else {
                ++i;
            }
        }
        if (count < most) {
            boxes[count++] = box;
            return;
        }
        int cheapest = 0;
        std::int64_t leastWaste = INT64_MAX;
        for (int i = 0; i < count; ++i) {
            const std::int64_t waste =
                areaOf(unite(boxes[i], box)) - areaOf(boxes[i]) - areaOf(box);
            if (waste < leastWaste) {
                leastWaste = waste;
                cheapest = i;
            }
        }
        box = unite(box, boxes[cheapest]);
        boxes[cheapest] = boxes[--count];
    }
}

std::int64_t areaOf(const BoxList& list) {
    std::int64_t area = 0;
    for (int i = 0; i < list.count; ++i) {
        area += areaOf(list.boxes[i]);
    }
    return area;
}

WrittenBlocks::WrittenBlocks(int width, int height, std::uint32_t colour, std::uint16_t depth)
    : width(width), height(height), columns((width + BLOCK_WIDTH - 1) >> BLOCK_COLUMN_SHIFT),
      rows((height + BLOCK_HEIGHT - 1) >> BLOCK_ROW_SHIFT), heldColour(colour), heldDepth(depth),
      written(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), 0) {}

PixelBounds WrittenBlocks::blockBounds(int column, int row) const {
    const int x = column << BLOCK_COLUMN_SHIFT, y = row << BLOCK_ROW_SHIFT;
    return {x, y, std::min(x + BLOCK_WIDTH, width), std::min(y + BLOCK_HEIGHT, height)};
}

void WrittenBlocks::markWritten(PixelBounds area) {
    markArea(area, COLOUR | DEPTH);
}

void WrittenBlocks::markArea(PixelBounds area, std::uint8_t planes) {
    area = intersect(area, {0, 0, width, height});
    if (isEmpty(area)) {
        return;
    }
    for (int row = area.top >> BLOCK_ROW_SHIFT; row <= (area.bottom - 1) >> BLOCK_ROW_SHIFT;
         ++row) {
        std::uint8_t* blocks = written.data() + static_cast<std::ptrdiff_t>(row) * columns;
        for (int column = area.left >> BLOCK_COLUMN_SHIFT;
             column <= (area.right - 1) >> BLOCK_COLUMN_SHIFT; ++column) {
            blocks[column] = static_cast<std::uint8_t>(blocks[column] | planes | ALTERED);
        }
    }
}

// Both buffers, so a store with no load: lines mark the same blocks again and again, and
// loads waiting on the stores before them would cost more than the marking.
void WrittenBlocks::markColumn(int column, int rowFrom, int rowTo) {
    // Locals: a byte stored could be any member, which would then be loaded again.
    std::uint8_t* block = written.data() + static_cast<std::ptrdiff_t>(rowFrom) * columns + column;
    const std::ptrdiff_t nextRow = columns;
    for (int row = rowFrom; row <= rowTo; ++row, block += nextRow) {
        *block = BOTH_WRITTEN;
    }
}

void WrittenBlocks::markRow(int row, int columnFrom, int columnTo) {
    std::uint8_t* blocks = written.data() + static_cast<std::ptrdiff_t>(row) * columns;
    for (int column = columnFrom; column <= columnTo; ++column) { // one or two: no memset
        blocks[column] = BOTH_WRITTEN;
    }
}

void WrittenBlocks::markLine(const PreparedLine& line, PixelBounds scissor) {
    const PixelBounds area = intersect(scissor, {0, 0, width, height});
    if (isEmpty(area)) {
        return;
    }
    // What the line lights inside the area lies in its lit box, which bounds the walk below.
    // When the box spans one row or one column of blocks, its blocks are no more than the
    // walk would mark, and need no division.
    const PixelBounds lit = intersect(line.lit, area);
    if (isEmpty(lit)) {
        return;
    }
    if ((lit.top >> BLOCK_ROW_SHIFT) == ((lit.bottom - 1) >> BLOCK_ROW_SHIFT) ||
        (lit.left >> BLOCK_COLUMN_SHIFT) == ((lit.right - 1) >> BLOCK_COLUMN_SHIFT)) {
        markArea(lit, COLOUR | DEPTH);
        return;
    }
    markAlong(line, lit);
}

// Block column by block column for lines along rows, block row by block row for the others.
// Each time, the blocks of the minor coordinates the line takes there are marked.
void WrittenBlocks::markAlong(const PreparedLine& line, PixelBounds lit) {
    const bool xMajor = isXMajor(line);
    const MinorAlongMajor segment = xMajor ? MinorAlongMajor(line.x0, line.y0, line.x1, line.y1)
                                           : MinorAlongMajor(line.y0, line.x0, line.y1, line.x1);
    const int majorLow = xMajor ? lit.left : lit.top;
    const int majorHigh = xMajor ? lit.right : lit.bottom;
    const int minorLow = xMajor ? lit.top : lit.left;
    const int minorHigh = xMajor ? lit.bottom : lit.right;
    const int majorShift = xMajor ? BLOCK_COLUMN_SHIFT : BLOCK_ROW_SHIFT;
    const int minorShift = xMajor ? BLOCK_ROW_SHIFT : BLOCK_COLUMN_SHIFT;
    // The major pixels of `lit` the line can reach, then block by block along them. The
    // pixels lit in [first, last] lie between the line's minor coordinates a reach before
    // first and a reach after last, widened by the reach.
    const int from =
        std::max(majorLow, static_cast<int>((segment.low - LINE_REACH_SUBPIXELS) >> 8));
    const int to =
        std::min(majorHigh - 1, static_cast<int>((segment.high + LINE_REACH_SUBPIXELS) >> 8));
    for (int block = from >> majorShift; from <= to && block <= to >> majorShift; ++block) {
        const int first = std::max(from, block << majorShift);
        const int last = std::min(to, ((block + 1) << majorShift) - 1);
        const int atFirst = segment.minorPixelAt(std::int64_t(first) * 256 - LINE_REACH_SUBPIXELS);
        const int atLast = segment.minorPixelAt(std::int64_t(last) * 256 + LINE_REACH_SUBPIXELS);
        const int minorFirst = std::max(minorLow, std::min(atFirst, atLast) - LINE_REACH_PIXELS);
        const int minorLast =
            std::min(minorHigh - 1, std::max(atFirst, atLast) + LINE_REACH_PIXELS);
        if (minorFirst > minorLast) {
            continue;
        }
        if (xMajor) {
            markColumn(block, minorFirst >> minorShift, minorLast >> minorShift);
        } else {
            markRow(block, minorFirst >> minorShift, minorLast >> minorShift);
        }
    }
}

// A value other than the one held is filled in all of `area`; its blocks count as written
// unless it is the whole buffer. The value held is filled only where blocks were written.
template <typename Element, typename Fill>
void WrittenBlocks::clear(PixelBounds area, std::uint8_t plane, Element value, Element* held,
                          Fill fill) {
    area = intersect(area, {0, 0, width, height});
    if (isEmpty(area)) {
        return;
    }
    if (value != *held) {
        fill(area);
        if (covers(area, {0, 0, width, height})) {
            *held = value;
            for (std::uint8_t& block : written) {
                block = static_cast<std::uint8_t>((block & ~plane) | ALTERED);
            }
        } else {
            markArea(area, plane);
        }
        return;
    }
    refillWritten(area, plane, fill);
}

// Fills the blocks of `area` that may hold another value than the one held, a run at a time.
template <typename Fill>
void WrittenBlocks::refillWritten(PixelBounds area, std::uint8_t plane, Fill fill) {
    const int columnFrom = area.left >> BLOCK_COLUMN_SHIFT;
    const int columnTo = (area.right - 1) >> BLOCK_COLUMN_SHIFT;
    for (int row = area.top >> BLOCK_ROW_SHIFT; row <= (area.bottom - 1) >> BLOCK_ROW_SHIFT;
         ++row) {
        std::uint8_t* blocks = written.data() + static_cast<std::ptrdiff_t>(row) * columns;
        for (int column = columnFrom; column <= columnTo; ++column) {
            if ((blocks[column] & plane) == 0) {
                continue;
            }
            int end = column;
            while (end + 1 <= columnTo && (blocks[end + 1] & plane) != 0) {
                ++end;
            }
            const PixelBounds first = blockBounds(column, row), last = blockBounds(end, row);
            fill(intersect(area, {first.left, first.top, last.right, last.bottom}));
            for (int c = column; c <= end; ++c) {
                const bool whole = covers(area, blockBounds(c, row));
                blocks[c] =
                    static_cast<std::uint8_t>((whole ? blocks[c] & ~plane : blocks[c]) | ALTERED);
            }
            column = end;
        }
    }
}

void WrittenBlocks::clearColour(const PixelRect& colour, PixelBounds area, std::uint32_t value) {
    clear(area, COLOUR, value, &heldColour,
          [&](PixelBounds part) { fillPixels(colour, part, value); });
}

void WrittenBlocks::clearDepth(const DepthRect& depth, PixelBounds area, std::uint16_t value) {
    clear(area, DEPTH, value, &heldDepth, [&](PixelBounds part) { fillDepth(depth, part, value); });
}

void WrittenBlocks::takeAltered(BoxList* boxes, const BoxList* within) {
    for (int row = 0; row < rows; ++row) {
        std::uint8_t* block = written.data() + static_cast<std::ptrdiff_t>(row) * columns;
        for (int column = 0; column < columns; ++column) {
            if ((block[column] & ALTERED) == 0) {
                continue;
            }
            const int first = column;
            for (; column < columns && (block[column] & ALTERED) != 0; ++column) {
                block[column] = static_cast<std::uint8_t>(block[column] & ~ALTERED);
            }
            const PixelBounds run = unite(blockBounds(first, row), blockBounds(column - 1, row));
            for (int i = 0; within != nullptr && i < within->count; ++i) {
                boxes->add(intersect(run, within->boxes[i]));
            }
            if (within == nullptr) {
                boxes->add(run);
            }
        }
    }
}
