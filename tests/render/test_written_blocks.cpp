// Clears that fill only the blocks written since: whatever lines drew and marked, and whatever
// else was marked, a clear must leave every pixel of its area holding the value cleared to.
#include "d3d9/change_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

const std::uint32_t BLACK = 0xFF000000, INK = 0xFF00FF00;
const std::uint16_t FAR = 0xFFFF;
const int WIDTH = 300, HEIGHT = 130; // blocks cut at the right and bottom edges

struct Buffers {
    std::vector<std::uint32_t> colour = std::vector<std::uint32_t>(WIDTH * HEIGHT, BLACK);
    std::vector<std::uint16_t> depth = std::vector<std::uint16_t>(WIDTH * HEIGHT, FAR);
    WrittenBlocks blocks{WIDTH, HEIGHT, BLACK, FAR};

    PixelRect colourRect() { return {colour.data(), WIDTH, HEIGHT, WIDTH * 4}; }
    DepthRect depthRect() { return {depth.data(), WIDTH, HEIGHT, WIDTH * 2}; }

    void drawAndMark(const PreparedLine& line, PixelBounds scissor) {
        const LineTarget target = {
            colourRect(), depthRect(), scissor, {true, true, DepthCompare::lessEqual}};
        if (drawPreparedLine(target, line)) {
            blocks.markLine(line, scissor);
        }
    }
    void clearBoth(PixelBounds area) {
        blocks.clearColour(colourRect(), area, BLACK);
        blocks.clearDepth(depthRect(), area, FAR);
    }
    // The first pixel of `area` that does not hold the values cleared to, as text; "" if none.
    std::string firstUncleared(PixelBounds area) const {
        for (int y = area.top; y < area.bottom; ++y) {
            for (int x = area.left; x < area.right; ++x) {
                const std::size_t i = std::size_t(y) * WIDTH + std::size_t(x);
                if (colour[i] != BLACK || depth[i] != FAR) {
                    return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
                }
            }
        }
        return "";
    }
};

const PixelBounds WHOLE = {0, 0, WIDTH, HEIGHT};

// Endpoints on and near block edges (every 64 columns, every 8 rows) and off the buffer, at
// subpixel offsets, lines of every slope.
ScreenPoint nearEdges(std::mt19937& random) {
    std::uniform_int_distribution<int> pick(0, 3), nudge(-300, 300);
    auto coordinate = [&](int block, int size) {
        const int base = pick(random) == 0 ? int(random() % (size + 60)) - 30
                                           : block * int(random() % (size / block + 2));
        return base + nudge(random) / 256.0;
    };
    return {coordinate(64, WIDTH), coordinate(8, HEIGHT), 0.25 + (random() % 50) / 100.0};
}

TEST(WrittenBlocks, AClearAfterMarkedLinesClearsEveryPixelTheyLit) {
    const unsigned seed = std::random_device()();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    Buffers b;
    for (int round = 0; round < 300; ++round) {
        const int count = 1 + int(random() % 20);
        for (int i = 0; i < count; ++i) {
            PreparedLine line;
            if (prepareLine(nearEdges(random), nearEdges(random), INK, &line)) {
                // Now and then under a scissor, as a redo of a box draws it.
                const int x = int(random() % WIDTH), y = int(random() % HEIGHT);
                const PixelBounds scissor =
                    random() % 3 == 0 ? PixelBounds{x, y, x + 70, y + 30} : WHOLE;
                b.drawAndMark(line, scissor);
            }
        }
        b.clearBoth(WHOLE);
        ASSERT_EQ(b.firstUncleared(WHOLE), "") << "round " << round;
    }
}

TEST(WrittenBlocks, AreasMarkedOrClearedToAnotherValueAreFilledAgain) {
    Buffers b;
    const PixelBounds part = {70, 9, 141, 33}; // blocks taken in part at each side
    // Written by other means (a lock), then marked.
    b.colour[std::size_t(20) * WIDTH + 100] = INK;
    b.blocks.markWritten({100, 20, 101, 21});
    // Cleared to another colour and depth in part of the buffer.
    b.blocks.clearColour(b.colourRect(), part, INK);
    b.blocks.clearDepth(b.depthRect(), part, 0x1234);
    EXPECT_EQ(b.colour[std::size_t(part.top) * WIDTH + std::size_t(part.left)], INK);
    EXPECT_EQ(b.colour[std::size_t(part.top) * WIDTH + std::size_t(part.left) - 1], BLACK);
    b.clearBoth(WHOLE);
    EXPECT_EQ(b.firstUncleared(WHOLE), "");
}

TEST(WrittenBlocks, AWholeClearToAnotherValueIsWhatTheBlocksHoldAfter) {
    Buffers b;
    b.blocks.clearColour(b.colourRect(), WHOLE, INK); // every block holds INK now
    PreparedLine line;
    ASSERT_TRUE(prepareLine({10.5, 10.5, 0.5}, {200.5, 100.5, 0.5}, 0xFFFF0000, &line));
    b.drawAndMark(line, WHOLE);
    b.blocks.clearColour(b.colourRect(), WHOLE, INK);
    for (std::uint32_t pixel : b.colour) {
        ASSERT_EQ(pixel, INK);
    }
}

TEST(WrittenBlocks, TakeAlteredNamesTheBlocksFilledOrMarkedOnce) {
    Buffers b;
    BoxList altered;
    b.blocks.takeAltered(&altered);
    EXPECT_EQ(altered.count, 0); // nothing yet
    b.blocks.markWritten({65, 9, 66, 10});
    b.blocks.takeAltered(&altered);
    ASSERT_EQ(altered.count, 1);
    EXPECT_EQ(altered.boxes[0].left, 64);
    EXPECT_EQ(altered.boxes[0].top, 8);
    EXPECT_EQ(altered.boxes[0].right, 128);
    EXPECT_EQ(altered.boxes[0].bottom, 16);
    b.clearBoth(WHOLE); // fills that block again
    altered.clear();
    b.blocks.takeAltered(&altered);
    EXPECT_EQ(altered.count, 1);
    altered.clear();
    b.blocks.takeAltered(&altered);
    EXPECT_EQ(altered.count, 0);
}

// Blocks side by side in a row of blocks are one run; `within` cuts the runs to its boxes.
TEST(WrittenBlocks, TakeAlteredNamesRunsOfARowCutToTheBoxesWithin) {
    Buffers b;
    const PixelBounds marks[] = {{65, 9, 66, 10}, {130, 12, 131, 13}, {5, 40, 6, 41}};
    BoxList runs(BoxList::MOST_HELD), within;
    within.add({100, 0, 150, 20});
    struct Case {
        const BoxList* within;
        std::vector<PixelBounds> expected;
    } cases[] = {{nullptr, {{64, 8, 192, 16}, {0, 40, 64, 48}}}, {&within, {{100, 8, 150, 16}}}};
    for (const Case& c : cases) {
        for (const PixelBounds& mark : marks) {
            b.blocks.markWritten(mark);
        }
        runs.clear();
        b.blocks.takeAltered(&runs, c.within);
        ASSERT_EQ(runs.count, int(c.expected.size()));
        for (int i = 0; i < runs.count; ++i) {
            EXPECT_TRUE(covers(runs.boxes[i], c.expected[i]) &&
                        covers(c.expected[i], runs.boxes[i]))
                << "run " << i << (c.within != nullptr ? " within" : "");
        }
    }
}

} // namespace
