// The stretch's pixel work, for a plan that stretch_plan.cpp works out.
// Its vectors are SSE2's, written through SIMDe: native on x86-64, NEON on ARM64, plain C
// elsewhere. Every processor so runs this one code, which the render tests also run for ARM64 under
// qemu.
#include "d3d9/stretch.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <simde/x86/sse2.h>

namespace {

using i64 = std::int64_t;
using u64 = std::uint64_t;
__extension__ typedef unsigned __int128 u128;

using Span = StretchSpan;
using Axis = StretchAxis;

// Working rows for one destination row: the per-channel sums of the source rows it takes.
// They are kept by source column, with a pixel's worth of zeros past the last for padded spans.
// `averaged` holds those sums divided back into pixels.
struct Scratch {
    std::vector<std::uint32_t> sums;
    std::vector<std::int16_t> shortSums;
    std::vector<std::uint32_t> averaged;
    std::vector<const unsigned char*> rows;
};

// floor(n / divisor) for the plan's divisor, exact for n < 256 * divisor.
std::uint32_t quotient(u64 n, u64 reciprocal) {
    return static_cast<std::uint32_t>((u128(n) * reciprocal) >> 64);
}

// Added to a sum before it is divided, so that the quotient rounds to nearest.
std::uint64_t halfDivisor(const StretchPlan& plan) {
    return plan.divisor() / 2;
}

bool isEmptyPicture(int width, int height, const void* pixels) {
    return width <= 0 || height <= 0 || pixels == nullptr;
}

// Destination columns [first, past) of a row, each the source pixel under its centre.
void gatherColumns(const StretchPlan& plan, const std::uint32_t* __restrict from, int first,
                   int past, std::uint32_t* __restrict to) {
    if (plan.fromWidth == plan.toWidth) {
        std::memcpy(to + first, from + first, std::size_t(past - first) * 4);
        return;
    }
    const Span* spans = plan.columns.spans.data();
    for (int x = first; x < past; ++x) {
        to[x] = from[spans[x].first];
    }
}

// The channels of the source rows destination row y takes, and their weights.
const unsigned char* const* rowsOf(const StretchPlan& plan, const ConstPixelRect& from, int y,
                                   Scratch* scratch) {
    const Span span = plan.rows.spans[static_cast<std::size_t>(y)];
    scratch->rows.resize(std::size_t(span.count));
    for (int k = 0; k < span.count; ++k) {
        scratch->rows[std::size_t(k)] =
            reinterpret_cast<const unsigned char*>(from.row(span.first + k));
    }
    return scratch->rows.data();
}

const std::uint32_t* rowWeightsOf(const StretchPlan& plan, int y) {
    return plan.rows.weights.data() + plan.rows.weightsAt[static_cast<std::size_t>(y)];
}

// Sixteen channels of one source row, widened to 16 bits and weighed.
void weighShort(const unsigned char* row, simde__m128i weight, simde__m128i* low,
                simde__m128i* high) {
    const simde__m128i channels = simde_mm_loadu_si128(reinterpret_cast<const simde__m128i*>(row));
    const simde__m128i zero = simde_mm_setzero_si128();
    *low = simde_mm_add_epi16(*low,
                              simde_mm_mullo_epi16(simde_mm_unpacklo_epi8(channels, zero), weight));
    *high = simde_mm_add_epi16(
        *high, simde_mm_mullo_epi16(simde_mm_unpackhi_epi8(channels, zero), weight));
}

void storeShort(std::int16_t* sums, simde__m128i low, simde__m128i high) {
    simde_mm_storeu_si128(reinterpret_cast<simde__m128i*>(sums), low);
    simde_mm_storeu_si128(reinterpret_cast<simde__m128i*>(sums + 8), high);
}

// sumRowsShort's channels [i, past) sixteen at a time; returns where it stopped.
std::size_t sumAnyRowsShort(const unsigned char* const* rows, const std::uint32_t* weights,
                            int count, std::size_t i, std::size_t past, std::int16_t* sums) {
    for (; i + 16 <= past; i += 16) {
        simde__m128i low = simde_mm_setzero_si128(), high = simde_mm_setzero_si128();
        for (int k = 0; k < count; ++k) {
            weighShort(rows[k] + i, simde_mm_set1_epi16(static_cast<short>(weights[k])), &low,
                       &high);
        }
        storeShort(sums + i, low, high);
    }
    return i;
}

// The same for the usual two rows, their weights kept in registers.
std::size_t sumTwoRowsShort(const unsigned char* const* rows, const std::uint32_t* weights,
                            std::size_t i, std::size_t past, std::int16_t* sums) {
    const simde__m128i first = simde_mm_set1_epi16(static_cast<short>(weights[0]));
    const simde__m128i second = simde_mm_set1_epi16(static_cast<short>(weights[1]));
    for (; i + 16 <= past; i += 16) {
        simde__m128i low = simde_mm_setzero_si128(), high = simde_mm_setzero_si128();
        weighShort(rows[0] + i, first, &low, &high);
        weighShort(rows[1] + i, second, &low, &high);
        storeShort(sums + i, low, high);
    }
    return i;
}

// Channel by channel, for source columns [begin, end): the weighted sum of the source rows
// destination row y takes, at 4 * column of `sums`, in 16 bits.
void sumRowsShort(const StretchPlan& plan, const ConstPixelRect& from, int y, int begin, int end,
                  Scratch* scratch) {
    const int count = plan.rows.spans[static_cast<std::size_t>(y)].count;
    const unsigned char* const* rows = rowsOf(plan, from, y, scratch);
    const std::uint32_t* weights = rowWeightsOf(plan, y);
    std::int16_t* sums = scratch->shortSums.data();
    std::size_t i = 4 * std::size_t(begin);
    const std::size_t past = 4 * std::size_t(end);
    i = count == 2 ? sumTwoRowsShort(rows, weights, i, past, sums)
                   : sumAnyRowsShort(rows, weights, count, i, past, sums);
    for (; i < past; ++i) {
        std::uint32_t sum = 0;
        for (int k = 0; k < count; ++k) {
            sum += weights[k] * rows[k][i];
        }
        sums[i] = static_cast<std::int16_t>(sum);
    }
}

// sums[i] += weight * channels[i] for i < count; = when `first`.
void weighInto(std::uint32_t* __restrict sums, const unsigned char* __restrict channels,
               std::uint32_t weight, std::size_t count, bool first) {
    if (first) {
        for (std::size_t i = 0; i < count; ++i) {
            sums[i] = weight * channels[i];
        }
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            sums[i] += weight * channels[i];
        }
    }
}

// sums[i] (+)= weightA * a[i] + weightB * b[i] for i < count, 16 at a time; returns how
// many it did. Weights below 2^15, as every weight of sides up to 16384 is.
std::size_t weighPairInto(std::uint32_t* sums, const unsigned char* a, const unsigned char* b,
                          std::uint32_t weightA, std::uint32_t weightB, std::size_t count,
                          bool first) {
    const simde__m128i weights = simde_mm_set1_epi32(static_cast<int>(weightA | (weightB << 16)));
    const simde__m128i zero = simde_mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const simde__m128i rowA =
            simde_mm_loadu_si128(reinterpret_cast<const simde__m128i*>(a + i));
        const simde__m128i rowB =
            simde_mm_loadu_si128(reinterpret_cast<const simde__m128i*>(b + i));
        const simde__m128i low = simde_mm_unpacklo_epi8(rowA, rowB),
                           high = simde_mm_unpackhi_epi8(rowA, rowB);
        const simde__m128i products[4] = {
            simde_mm_madd_epi16(simde_mm_unpacklo_epi8(low, zero), weights),
            simde_mm_madd_epi16(simde_mm_unpackhi_epi8(low, zero), weights),
            simde_mm_madd_epi16(simde_mm_unpacklo_epi8(high, zero), weights),
            simde_mm_madd_epi16(simde_mm_unpackhi_epi8(high, zero), weights)};
        auto* out = reinterpret_cast<simde__m128i*>(sums + i);
        for (int k = 0; k < 4; ++k) {
            const simde__m128i sum =
                first ? products[k]
                      : simde_mm_add_epi32(simde_mm_loadu_si128(out + k), products[k]);
            simde_mm_storeu_si128(out + k, sum);
        }
    }
    return i;
}

// sumRowsShort in 32 bits, for rows whose weights add up to more than 16 bits hold.
void sumRows(const StretchPlan& plan, const ConstPixelRect& from, int y, int begin, int end,
             Scratch* scratch) {
    const int count = plan.rows.spans[static_cast<std::size_t>(y)].count;
    const unsigned char* const* rows = rowsOf(plan, from, y, scratch);
    const std::uint32_t* weights = rowWeightsOf(plan, y);
    const std::size_t offset = 4 * std::size_t(begin), channels = 4 * std::size_t(end - begin);
    std::uint32_t* sums = scratch->sums.data() + offset;
    for (int k = 0; k < count; k += 2) {
        const unsigned char* a = rows[k] + offset;
        const bool pair = k + 1 < count;
        const unsigned char* b = pair ? rows[k + 1] + offset : a;
        const std::uint32_t weightB = pair ? weights[k + 1] : 0;
        const std::size_t done = weighPairInto(sums, a, b, weights[k], weightB, channels, k == 0);
        weighInto(sums + done, a + done, weights[k], channels - done, k == 0);
        if (pair) {
            weighInto(sums + done, b + done, weightB, channels - done, false);
        }
    }
}

// floor(n / divisor) in each lane, by the plan's short reciprocal.
simde__m128i quotients(simde__m128i n, simde__m128i reciprocal, simde__m128i shift) {
    const simde__m128i even = simde_mm_srl_epi64(simde_mm_mul_epu32(n, reciprocal), shift);
    const simde__m128i odd =
        simde_mm_srl_epi64(simde_mm_mul_epu32(simde_mm_srli_epi64(n, 32), reciprocal), shift);
    return simde_mm_or_si128(even, simde_mm_slli_epi64(odd, 32));
}

// floor(n / divisor) in each lane, for the short path's n.
simde__m128i floatQuotients(simde__m128i n, simde__m128 reciprocal) {
    return simde_mm_cvttps_epi32(simde_mm_mul_ps(simde_mm_cvtepi32_ps(n), reciprocal));
}

// Sixteen quotients below 256, as bytes.
simde__m128i packed(simde__m128i a, simde__m128i b, simde__m128i c, simde__m128i d) {
    return simde_mm_packus_epi16(simde_mm_packs_epi32(a, b), simde_mm_packs_epi32(c, d));
}

std::uint32_t lowPixel(simde__m128i q) {
    return static_cast<std::uint32_t>(simde_mm_cvtsi128_si32(packed(q, q, q, q)));
}

// out[i] = sums[i] / divisor, rounded to nearest, for channels [begin, end).
void divideShortSums(const StretchPlan& plan, const std::int16_t* __restrict sums,
                     std::size_t begin, std::size_t end, unsigned char* __restrict out) {
    const std::uint32_t half = static_cast<std::uint32_t>(halfDivisor(plan));
    const std::uint32_t divisor = static_cast<std::uint32_t>(plan.divisor());
    std::size_t i = begin;
    const simde__m128i halves = simde_mm_set1_epi32(static_cast<int>(half)),
                       zero = simde_mm_setzero_si128();
    const simde__m128 reciprocal = simde_mm_set1_ps(plan.reciprocal);
    auto quotientsOf = [&](simde__m128i n) {
        return floatQuotients(simde_mm_add_epi32(n, halves), reciprocal);
    };
    for (; i + 16 <= end; i += 16) {
        const simde__m128i a =
            simde_mm_loadu_si128(reinterpret_cast<const simde__m128i*>(sums + i));
        const simde__m128i b =
            simde_mm_loadu_si128(reinterpret_cast<const simde__m128i*>(sums + i + 8));
        simde_mm_storeu_si128(reinterpret_cast<simde__m128i*>(out + i),
                              packed(quotientsOf(simde_mm_unpacklo_epi16(a, zero)),
                                     quotientsOf(simde_mm_unpackhi_epi16(a, zero)),
                                     quotientsOf(simde_mm_unpacklo_epi16(b, zero)),
                                     quotientsOf(simde_mm_unpackhi_epi16(b, zero))));
    }
    for (; i < end; ++i) {
        out[i] = static_cast<unsigned char>((std::uint32_t(sums[i]) + half) / divisor);
    }
}

// The same from 32-bit sums.
void divideSums(const StretchPlan& plan, const std::uint32_t* __restrict sums, std::size_t begin,
                std::size_t end, unsigned char* __restrict out) {
    const u64 half = halfDivisor(plan);
    std::size_t i = begin;
    if (plan.shortReciprocal != 0) {
        const simde__m128i halves = simde_mm_set1_epi32(static_cast<int>(half));
        const simde__m128i reciprocal = simde_mm_set1_epi32(static_cast<int>(plan.shortReciprocal));
        const simde__m128i shift = simde_mm_cvtsi32_si128(plan.shortShift);
        auto quotientsAt = [&](std::size_t at) {
            const simde__m128i n =
                simde_mm_loadu_si128(reinterpret_cast<const simde__m128i*>(sums + at));
            return quotients(simde_mm_add_epi32(n, halves), reciprocal, shift);
        };
        for (; i + 16 <= end; i += 16) {
            simde_mm_storeu_si128(reinterpret_cast<simde__m128i*>(out + i),
                                  packed(quotientsAt(i), quotientsAt(i + 4), quotientsAt(i + 8),
                                         quotientsAt(i + 12)));
        }
    }
    for (; i < end; ++i) {
        out[i] = static_cast<unsigned char>(quotient(sums[i] + half, plan.longReciprocal));
    }
}

// Pixels [first, past) of `to` from the quotients of each, four at a time.
template <typename QuotientsAt>
void storePixels(int first, int past, std::uint32_t* to, QuotientsAt quotientsAt) {
    int x = first;
    for (; x + 4 <= past; x += 4) {
        simde_mm_storeu_si128(
            reinterpret_cast<simde__m128i*>(to + x),
            packed(quotientsAt(x), quotientsAt(x + 1), quotientsAt(x + 2), quotientsAt(x + 3)));
    }
    for (; x < past; ++x) {
        to[x] = lowPixel(quotientsAt(x));
    }
}

// Columns two at a time: a pixel's two source pixels' channels interleaved, times their
// two weights, added by one multiply-add. `Pairs` is every span's length / 2, or 0 for any.
template <int Pairs>
void averageColumnsShort(const StretchPlan& plan, const std::int16_t* sums, int first, int past,
                         std::uint32_t* to) {
    const int pairs = Pairs != 0 ? Pairs : plan.columns.spans[0].count / 2;
    const Span* spans = plan.columns.spans.data();
    const simde__m128i* weights = reinterpret_cast<const simde__m128i*>(plan.columnPairs.data());
    const simde__m128i half = simde_mm_set1_epi32(static_cast<int>(halfDivisor(plan)));
    const simde__m128 reciprocal = simde_mm_set1_ps(plan.reciprocal);
    auto quotientsAt = [&](int x) {
        const std::int16_t* at = sums + 4 * std::size_t(spans[x].first);
        const simde__m128i* w = weights + std::size_t(x) * std::size_t(pairs);
        simde__m128i n = half;
        for (int p = 0; p < pairs; ++p) {
            const simde__m128i two =
                simde_mm_loadu_si128(reinterpret_cast<const simde__m128i*>(at + 8 * p));
            const simde__m128i interleaved =
                simde_mm_unpacklo_epi16(two, simde_mm_srli_si128(two, 8));
            n = simde_mm_add_epi32(n,
                                   simde_mm_madd_epi16(interleaved, simde_mm_loadu_si128(w + p)));
        }
        return floatQuotients(n, reciprocal);
    };
    storePixels(first, past, to, quotientsAt);
}

// The same from 32-bit sums, for divisors below 2^23.
// Modulo 2^32, a sum s times a weight w below 2^15 is low16(s) w + (high16(s) w << 16).
// Those are two 16-bit multiplications, added up apart and joined at the end.
void averageColumnsLong(const StretchPlan& plan, const std::uint32_t* sums, int first, int past,
                        std::uint32_t* to) {
    const Span* spans = plan.columns.spans.data();
    const std::uint32_t* weights = plan.columns.weights.data();
    const int* weightsAt = plan.columns.weightsAt.data();
    const simde__m128i half = simde_mm_set1_epi32(static_cast<int>(halfDivisor(plan)));
    const simde__m128i reciprocal = simde_mm_set1_epi32(static_cast<int>(plan.shortReciprocal));
    const simde__m128i shift = simde_mm_cvtsi32_si128(plan.shortShift);
    auto quotientsAt = [&](int x) {
        const Span s = spans[x];
        const std::uint32_t* w = weights + weightsAt[x];
        const std::uint32_t* at = sums + 4 * std::size_t(s.first);
        simde__m128i low = half, high = simde_mm_setzero_si128();
        for (int k = 0; k < s.count; ++k) {
            const simde__m128i channels =
                simde_mm_loadu_si128(reinterpret_cast<const simde__m128i*>(at + 4 * k));
            const simde__m128i weight = simde_mm_set1_epi16(static_cast<short>(w[k]));
            low = simde_mm_add_epi32(low, simde_mm_mullo_epi16(channels, weight));
            high = simde_mm_add_epi32(high, simde_mm_mulhi_epu16(channels, weight));
        }
        return quotients(simde_mm_add_epi32(low, simde_mm_slli_epi32(high, 16)), reciprocal, shift);
    };
    storePixels(first, past, to, quotientsAt);
}

// The same for the largest divisors, a channel at a time in 64 bits.
void averageColumnsLargest(const StretchPlan& plan, const std::uint32_t* sums, int first, int past,
                           std::uint32_t* to) {
    const Axis& columns = plan.columns;
    const u64 half = halfDivisor(plan);
    for (int x = first; x < past; ++x) {
        const Span s = columns.spans[static_cast<std::size_t>(x)];
        const std::uint32_t* weights =
            columns.weights.data() + columns.weightsAt[static_cast<std::size_t>(x)];
        const std::uint32_t* at = sums + 4 * std::size_t(s.first);
        u64 channels[4] = {half, half, half, half};
        for (int k = 0; k < s.count; ++k) {
            for (int c = 0; c < 4; ++c) {
                channels[c] += u64(weights[k]) * at[4 * k + c];
            }
        }
        unsigned char pixel[4];
        for (int c = 0; c < 4; ++c) {
            pixel[c] = static_cast<unsigned char>(quotient(channels[c], plan.longReciprocal));
        }
        std::memcpy(to + x, pixel, 4);
    }
}

// Destination columns [first, past) of a row, each the weighted average of the source
// columns it overlaps, from the rows' sums.
void averageColumns(const StretchPlan& plan, const Scratch& scratch, int first, int past,
                    std::uint32_t* to) {
    if (plan.shortSums) {
        if (plan.columns.spans[0].count == 2) {
            averageColumnsShort<1>(plan, scratch.shortSums.data(), first, past, to);
        } else {
            averageColumnsShort<0>(plan, scratch.shortSums.data(), first, past, to);
        }
        return;
    }
    if (plan.shortReciprocal != 0) {
        averageColumnsLong(plan, scratch.sums.data(), first, past, to);
    } else {
        averageColumnsLargest(plan, scratch.sums.data(), first, past, to);
    }
}

// Destination columns [first, past) of destination row y. Rows that share a destination row
// are summed first, so that the destination, the window's memory, is only ever written.
void stretchSegment(const StretchPlan& plan, const ConstPixelRect& from, int y, int first, int past,
                    std::uint32_t* to, Scratch* scratch) {
    const Span rows = plan.rows.spans[static_cast<std::size_t>(y)];
    const bool nearestColumns = plan.columns.total == 1;
    if (nearestColumns && rows.count == 1) {
        gatherColumns(plan, from.row(rows.first), first, past, to);
        return;
    }
    const Span left = plan.columns.spans[static_cast<std::size_t>(first)];
    const Span right = plan.columns.spans[static_cast<std::size_t>(past - 1)];
    const int begin = left.first, end = std::min(right.first + right.count, plan.fromWidth);
    if (plan.shortSums) {
        // Whole groups of four columns where the row has them: no channel is left one by one.
        const int wide = std::min(begin + ((end - begin + 3) & ~3), plan.fromWidth);
        sumRowsShort(plan, from, y, begin, wide, scratch);
    } else {
        sumRows(plan, from, y, begin, end, scratch);
    }
    if (!nearestColumns) {
        averageColumns(plan, *scratch, first, past, to);
        return;
    }
    unsigned char* averaged = reinterpret_cast<unsigned char*>(scratch->averaged.data());
    const std::size_t channelsFrom = 4 * std::size_t(begin), channelsTo = 4 * std::size_t(end);
    if (plan.shortSums) {
        divideShortSums(plan, scratch->shortSums.data(), channelsFrom, channelsTo, averaged);
    } else {
        divideSums(plan, scratch->sums.data(), channelsFrom, channelsTo, averaged);
    }
    gatherColumns(plan, scratch->averaged.data(), first, past, to);
}

// One thread's working rows, sized for the plan, zero past its source width.
Scratch& scratchFor(const StretchPlan& plan) {
    thread_local Scratch scratch;
    const std::size_t used = 4 * std::size_t(plan.fromWidth), size = used + 8;
    if (plan.shortSums) {
        scratch.shortSums.resize(std::max(scratch.shortSums.size(), size));
        std::fill(scratch.shortSums.begin() + std::ptrdiff_t(used), scratch.shortSums.end(), 0);
    } else {
        scratch.sums.resize(std::max(scratch.sums.size(), size));
        std::fill(scratch.sums.begin() + std::ptrdiff_t(used), scratch.sums.end(), 0u);
    }
    scratch.averaged.resize(std::max(scratch.averaged.size(), std::size_t(plan.fromWidth)));
    return scratch;
}

// Destination row y takes the same source row as the one above it, and so its pixels.
bool repeatsRowAbove(const StretchPlan& plan, int y) {
    const Span* rows = plan.rows.spans.data();
    return y > 0 && plan.rows.total == 1 && rows[y].first == rows[y - 1].first;
}

void copyFromRowAbove(const PixelRect& to, int y, int first, int past) {
    std::memcpy(to.row(y) + first, to.row(y - 1) + first, std::size_t(past - first) * 4);
}

void stretchRows(const StretchPlan& plan, const ConstPixelRect& from, const PixelRect& to,
                 PixelBounds b) {
    Scratch& scratch = scratchFor(plan);
    for (int y = b.top; y < b.bottom; ++y) {
        if (y > b.top && repeatsRowAbove(plan, y)) {
            copyFromRowAbove(to, y, b.left, b.right);
        } else {
            stretchSegment(plan, from, y, b.left, b.right, to.row(y), &scratch);
        }
    }
}

} // namespace

void stretchWithPlan(const StretchPlan& plan, const ConstPixelRect& from, const PixelRect& to) {
    stretchRegion(plan, from, to, {0, 0, to.width, to.height});
}

void stretchRegion(const StretchPlan& plan, const ConstPixelRect& from, const PixelRect& to,
                   PixelBounds destination) {
    const PixelBounds b = intersect(destination, {0, 0, to.width, to.height});
    if (!isEmpty(b)) {
        stretchRows(plan, from, to, b);
    }
}

void stretchToFit(const ConstPixelRect& from, const PixelRect& to) {
    if (isEmptyPicture(from.width, from.height, from.pixels) ||
        isEmptyPicture(to.width, to.height, to.pixels)) {
        return;
    }
    stretchWithPlan(planStretch(from.width, from.height, to.width, to.height), from, to);
}
