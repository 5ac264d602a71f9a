#include "d3d9/block_marks.h"

#include <algorithm>

namespace {

template <typename Element>
void resetMarked(Element* buffer, std::size_t elements, std::uint8_t* blockMarks, std::uint8_t bit,
                 std::uint8_t alsoMark, Element value) {
    const std::size_t count = blocksFor(elements);
    const std::size_t lastBlock = count - 1; // count > 0 whenever a block is marked
    forEachMarked(blockMarks, count, bit, [&](std::size_t block) {
        Element* first = buffer + (block << BLOCK_SHIFT);
        if (block != lastBlock) {
            std::fill_n(first, BLOCK_ELEMENTS, value); // a constant count: a few vector stores
        } else {
            std::fill_n(first, elements - (block << BLOCK_SHIFT), value);
        }
        blockMarks[block] = static_cast<std::uint8_t>((blockMarks[block] & ~bit) | alsoMark);
    });
}

} // namespace

void unmarkAll(std::uint8_t* blockMarks, std::size_t count, std::uint8_t bits) {
    const std::uint8_t keep = static_cast<std::uint8_t>(~bits);
    for (std::size_t i = 0; i < count; ++i) {
        blockMarks[i] &= keep;
    }
}

void resetMarkedPixels(std::uint32_t* pixels, std::size_t elements, std::uint8_t* blockMarks,
                       std::uint8_t bit, std::uint8_t alsoMark, std::uint32_t value) {
    resetMarked(pixels, elements, blockMarks, bit, alsoMark, value);
}

void resetMarkedDepths(std::uint16_t* depths, std::size_t elements, std::uint8_t* blockMarks,
                       std::uint8_t bit, std::uint16_t value) {
    resetMarked(depths, elements, blockMarks, bit, std::uint8_t(0), value);
}
