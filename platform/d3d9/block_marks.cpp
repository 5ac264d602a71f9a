#include "d3d9/block_marks.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

template <typename Element>
void resetBlock(Element* buffer, std::size_t elements, std::size_t block, Element value) {
    const std::size_t first = block << BLOCK_SHIFT;
    std::fill_n(buffer + first, std::min(BLOCK_ELEMENTS, elements - first), value);
}

#if defined(__SSE2__)

__m128i spread(std::uint32_t value) {
    return _mm_set1_epi32(static_cast<int>(value));
}

__m128i spread(std::uint16_t value) {
    return _mm_set1_epi16(static_cast<short>(value));
}

// Sixteen marks at a time, and each marked block filled with whole vector stores, for the
// blocks wholly inside the buffer; returns the first block it left.
template <typename Element>
std::size_t resetWholeBlocks(Element* buffer, std::size_t elements, std::uint8_t* blockMarks,
                             std::uint8_t bit, std::uint8_t alsoMark, Element value) {
    constexpr std::size_t VECTORS = BLOCK_ELEMENTS * sizeof(Element) / sizeof(__m128i);
    const std::size_t whole = elements >> BLOCK_SHIFT;
    const __m128i filled = spread(value);
    const __m128i bits = _mm_set1_epi8(static_cast<char>(bit));
    const __m128i added = _mm_set1_epi8(static_cast<char>(alsoMark));
    // Blocks come from memory the caches have mostly lost since the last frame: those of a
    // later stretch of marks are asked for early, so that their misses overlap.
    constexpr std::size_t AHEAD = 64;
    auto foundIn = [&](std::size_t first) {
        const __m128i marks = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blockMarks + first));
        return static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(marks, bits), bits)));
    };
    std::size_t block = 0;
    for (; block + 16 <= whole; block += 16) {
        if (block + AHEAD + 16 <= whole) {
            for (unsigned ahead = foundIn(block + AHEAD); ahead != 0; ahead &= ahead - 1) {
                const std::size_t which =
                    block + AHEAD + static_cast<std::size_t>(__builtin_ctz(ahead));
                _mm_prefetch(reinterpret_cast<const char*>(buffer + (which << BLOCK_SHIFT)),
                             _MM_HINT_T0);
            }
        }
        auto* at = reinterpret_cast<__m128i*>(blockMarks + block);
        const __m128i marks = _mm_loadu_si128(at);
        const __m128i hit = _mm_cmpeq_epi8(_mm_and_si128(marks, bits), bits);
        unsigned found = static_cast<unsigned>(_mm_movemask_epi8(hit));
        if (found == 0) {
            continue;
        }
        _mm_storeu_si128(at,
                         _mm_or_si128(_mm_andnot_si128(bits, marks), _mm_and_si128(hit, added)));
        while (found != 0) {
            const std::size_t which = block + static_cast<std::size_t>(__builtin_ctz(found));
            found &= found - 1;
            auto* out = reinterpret_cast<__m128i*>(buffer + (which << BLOCK_SHIFT));
            for (std::size_t v = 0; v < VECTORS; ++v) {
                _mm_storeu_si128(out + v, filled);
            }
        }
    }
    return block;
}

#endif

// `bit` must be a single bit.
template <typename Element>
void resetMarked(Element* buffer, std::size_t elements, std::uint8_t* blockMarks, std::uint8_t bit,
                 std::uint8_t alsoMark, Element value) {
    std::size_t block = 0;
#if defined(__SSE2__)
    block = resetWholeBlocks(buffer, elements, blockMarks, bit, alsoMark, value);
#endif
    for (const std::size_t count = blocksFor(elements); block < count; ++block) {
        if ((blockMarks[block] & bit) != 0) {
            resetBlock(buffer, elements, block, value);
            blockMarks[block] = static_cast<std::uint8_t>((blockMarks[block] & ~bit) | alsoMark);
        }
    }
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
