// What may have changed in the back buffer since it was last cleared or shown, kept as one
// byte per block of BLOCK_ELEMENTS consecutive elements of its colour and depth buffers
// (element y * width + x of either), so that clears and presents can go over the blocks lines
// wrote instead of the whole picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr int BLOCK_SHIFT = 4;
constexpr std::size_t BLOCK_ELEMENTS = std::size_t(1) << BLOCK_SHIFT;

namespace marks {
constexpr std::uint8_t COLOUR = 1;  // colour may differ from the value it was last cleared to
constexpr std::uint8_t DEPTH = 2;   // depth may differ from the value it was last cleared to
constexpr std::uint8_t UNSHOWN = 4; // colour may differ from what the last present showed
// A drawn line marks all three: marking depth it did not write only costs a needless reset.
constexpr std::uint8_t DRAWN = COLOUR | DEPTH | UNSHOWN;
} // namespace marks

inline std::size_t blocksFor(std::size_t elements) {
    return (elements + BLOCK_ELEMENTS - 1) >> BLOCK_SHIFT;
}

// The first of the `count` marks from `marks` with any of `bits`, or `count` if none has.
inline std::size_t findMarked(const std::uint8_t* marks, std::size_t count, std::uint8_t bits) {
    const std::uint64_t wanted = 0x0101010101010101ull * bits;
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, marks + i, 8);
        if ((word & wanted) != 0) {
            break;
        }
    }
    for (; i < count; ++i) {
        if ((marks[i] & bits) != 0) {
            return i;
        }
    }
    return count;
}

// Takes `bits` off every mark.
void unmarkAll(std::uint8_t* blockMarks, std::size_t count, std::uint8_t bits);

// Sets every element of the blocks marked with `bit` (a single one of marks::) to `value`
// and takes `bit` off their marks, adding `alsoMark`. `elements` is the buffer's size: the
// last block may be short.
void resetMarkedPixels(std::uint32_t* pixels, std::size_t elements, std::uint8_t* blockMarks,
                       std::uint8_t bit, std::uint8_t alsoMark, std::uint32_t value);
void resetMarkedDepths(std::uint16_t* depths, std::size_t elements, std::uint8_t* blockMarks,
                       std::uint8_t bit, std::uint16_t value);
