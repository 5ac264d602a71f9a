// Stretch of X8R8G8B8 pixels: how Present fits the back buffer to a window's client area.
// Exposed so that tools can make the same picture headless.
#pragma once

#include "common/canvas.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Fills every pixel of `to` from `from`; does nothing when either is empty.
// Along an axis that grows or keeps its size, each pixel takes the source pixel under its centre.
// Along one that shrinks, it takes the average of the source pixels it overlaps, weighted by cover.
// Thin lines so keep their share of brightness, and what lies between them stays apart.
// The arithmetic is exact integer arithmetic, rounded once, to nearest.
// `from`'s sides are at most 16384 pixels, as back buffers' are.
void stretchToFit(const ConstPixelRect& from, const PixelRect& to);

// Destination pixel i along an axis takes source pixels [first, first + count).
struct StretchSpan {
    int first, count;
};

// One axis of a stretch: which source pixels each destination pixel takes, and by what
// weights, which add up to `total` for every destination pixel (1: nearest neighbour). A
// plan's shrinking columns all have spans of one even length, padded with weights of zero.
struct StretchAxis {
    std::vector<StretchSpan> spans;
    std::vector<int> weightsAt;         // where span i's weights start in `weights`
    std::vector<std::uint32_t> weights; // one for each source pixel of each span, in order
    std::vector<StretchSpan> reaching;  // the destination pixels each source pixel weighs in
    std::uint32_t total = 1;
};

// How stretchToFit maps one size onto another, worked out once for many pictures.
struct StretchPlan {
    int fromWidth = 0, fromHeight = 0, toWidth = 0, toHeight = 0;
    StretchAxis rows, columns;
    // The short path: rows' sums fit 16 bits and single precision divides by divisor() exactly.
    // `columnPairs` holds each column's weights two by two, 16 bits each, four times over.
    bool shortSums = false;
    std::vector<std::uint32_t> columnPairs;
    float reciprocal = 0; // 1 / divisor(), rounded up
    // Else: multiply by `longReciprocal` and keep the high 64 bits.
    // Divisors below 2^23 also multiply by `shortReciprocal` and shift right by `shortShift`.
    std::uint64_t longReciprocal = 0;
    std::uint32_t shortReciprocal = 0;
    int shortShift = 0;

    // What every destination pixel's weighted sum is divided by.
    std::uint64_t divisor() const { return std::uint64_t(rows.total) * columns.total; }
    bool fits(int fromW, int fromH, int toW, int toH) const {
        return fromW == fromWidth && fromH == fromHeight && toW == toWidth && toH == toHeight;
    }
};

// A plan for non-empty sizes.
StretchPlan planStretch(int fromWidth, int fromHeight, int toWidth, int toHeight);

// stretchToFit with a plan that fits the two sizes.
void stretchWithPlan(const StretchPlan& plan, const ConstPixelRect& from, const PixelRect& to);

// Destination pixels [left, right) x [top, bottom) (clipped to `to`) as stretchWithPlan
// leaves them; no other pixel is written.
void stretchRegion(const StretchPlan& plan, const ConstPixelRect& from, const PixelRect& to,
                   PixelBounds destination);

// The destination pixels whose value any source pixel in `source` weighs in, as one
// rectangle; empty ({0, 0, 0, 0}) when `source` holds no source pixel.
PixelBounds destinationOf(const StretchPlan& plan, PixelBounds source);
