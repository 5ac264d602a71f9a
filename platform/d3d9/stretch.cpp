#include "d3d9/stretch.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Along each axis, destination pixel i covers source span [i * from / to, (i + 1) * from / to)
// and takes the per-channel maximum of the source pixels whose centres fall inside it. When
// shrinking, every span holds at least one centre and each centre falls in exactly one span,
// so every source row and column reaches the picture: a one-pixel line on black stays
// whole. When enlarging a span may hold none, and the pixel takes the source pixel under
// its centre (nearest neighbour), which is then the only case. All of it is integer
// arithmetic, worked out once per call for the columns and once per row.

namespace {

using i64 = std::int64_t;

// Destination pixel i takes source pixels [first, first + count).
struct Span {
    int first, count;
};

// floor((a + k * step) / d) for k = 0, 1, ..., stepped without dividing.
class Quotients {
  public:
    Quotients(i64 a, i64 step, i64 d)
        : d(d), stepQuotient(step / d), stepRemainder(step % d), q(a / d), r(a % d) {}
    i64 value() const { return q; }
    void next() {
        q += stepQuotient;
        r += stepRemainder;
        if (r >= d) {
            r -= d;
            ++q;
        }
    }

  private:
    i64 d, stepQuotient, stepRemainder, q, r;
};

std::vector<Span> spansFor(int fromSize, int toSize) {
    std::vector<Span> spans(static_cast<std::size_t>(toSize));
    const i64 from = fromSize, to = toSize;
    if (to >= from) {
        Quotients nearest(from, 2 * from, 2 * to); // (2i + 1) from / 2 to
        for (Span& s : spans) {
            s = {static_cast<int>(nearest.value()), 1};
            nearest.next();
        }
        return spans;
    }
    // Centres j + 1/2 with i * from <= (j + 1/2) * to < (i + 1) * from: j from
    // ceil((2 i from - to) / 2 to) = floor((2 i from + to - 1) / 2 to) up to that for i + 1.
    Quotients first(to - 1, 2 * from, 2 * to);
    for (Span& s : spans) {
        const i64 begin = first.value();
        first.next();
        s = {static_cast<int>(begin), static_cast<int>(first.value() - begin)};
    }
    return spans;
}

// Destination columns [to, to + length) take, when `copy`, source columns
// [from, from + length); otherwise the one destination column `to` takes the maximum of
// source columns [from, from + length).
struct Run {
    int to, from, length;
    bool copy;
};

std::vector<Run> columnRuns(const std::vector<Span>& spans) {
    std::vector<Run> runs;
    for (int x = 0; x < static_cast<int>(spans.size()); ++x) {
        const Span s = spans[static_cast<std::size_t>(x)];
        Run* last = runs.empty() ? nullptr : &runs.back();
        if (s.count > 1) {
            runs.push_back({x, s.first, s.count, false});
        } else if (last != nullptr && last->copy && last->from + last->length == s.first) {
            ++last->length;
        } else {
            runs.push_back({x, s.first, 1, true});
        }
    }
    return runs;
}

std::uint32_t maxChannels(std::uint32_t a, std::uint32_t b) {
    std::uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        result |= std::max(a & (0xFFu << shift), b & (0xFFu << shift));
    }
    return result;
}

// into[i] = per-channel max(into[i], row[i]) for i < count.
void maxInto(std::uint32_t* into, const std::uint32_t* row, int count) {
    int i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= count; i += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(into + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(into + i), _mm_max_epu8(a, b));
    }
#endif
    for (; i < count; ++i) {
        into[i] = maxChannels(into[i], row[i]);
    }
}

void stretchRow(const std::uint32_t* from, const std::vector<Run>& runs, std::uint32_t* to) {
    for (const Run& run : runs) {
        if (run.copy) {
            std::memcpy(to + run.to, from + run.from, static_cast<std::size_t>(run.length) * 4);
            continue;
        }
        std::uint32_t pixel = from[run.from];
        for (int k = 1; k < run.length; ++k) {
            pixel = maxChannels(pixel, from[run.from + k]);
        }
        to[run.to] = pixel;
    }
}

const std::uint32_t* sourceRow(const ConstPixelRect& from, int y) {
    return reinterpret_cast<const std::uint32_t*>(
        reinterpret_cast<const unsigned char*>(from.pixels) +
        static_cast<std::ptrdiff_t>(y) * from.pitchBytes);
}

std::uint32_t* targetRow(const PixelRect& to, int y) {
    return reinterpret_cast<std::uint32_t*>(reinterpret_cast<unsigned char*>(to.pixels) +
                                            static_cast<std::ptrdiff_t>(y) * to.pitchBytes);
}

bool isEmpty(int width, int height, const void* pixels) {
    return width <= 0 || height <= 0 || pixels == nullptr;
}

} // namespace

void stretchToFit(const ConstPixelRect& from, const PixelRect& to) {
    if (isEmpty(from.width, from.height, from.pixels) || isEmpty(to.width, to.height, to.pixels)) {
        return;
    }
    const std::vector<Run> runs = columnRuns(spansFor(from.width, to.width));
    const std::vector<Span> rows = spansFor(from.height, to.height);
    // Rows that share a destination row are merged here first, so that the destination,
    // the window's memory, is only ever written, in order.
    std::vector<std::uint32_t> merged;
    for (int y = 0; y < to.height; ++y) {
        const Span span = rows[static_cast<std::size_t>(y)];
        const std::uint32_t* row = sourceRow(from, span.first);
        if (span.count > 1) {
            merged.assign(row, row + from.width);
            for (int k = 1; k < span.count; ++k) {
                maxInto(merged.data(), sourceRow(from, span.first + k), from.width);
            }
            row = merged.data();
        }
        stretchRow(row, runs, targetRow(to, y));
    }
}
