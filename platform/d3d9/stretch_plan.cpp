// How a stretch maps one size onto another: which source pixels each destination pixel takes,
// by what weights, and how their sum is divided.
//
// Along an axis from `from` pixels to `to`, lengths are in units of 1 / gcd(from, to).
// Source pixel i then spans [i * to, (i + 1) * to), destination pixel j [j * from, (j + 1) * from).
// Shrinking, pixel j weighs each source pixel it overlaps by the length they share.
// Its weights so add up to `from` in those units, the axis's total.
// Enlarging, pixel j takes the one source pixel under its centre, with weight 1.
// A pixel is its row's and its column's weights applied to the source, summed per channel.
// That sum is divided once by the two totals' product, rounding to nearest (halves up).
// For sides up to 16384, sums stay below 2^37 and the product below 2^28.
#include "d3d9/stretch.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

using i64 = std::int64_t;
using u64 = std::uint64_t;

using Span = StretchSpan;
using Axis = StretchAxis;

// Single precision divides the short path's sums exactly up to this divisor (setFloatReciprocal).
constexpr u64 FLOAT_EXACT_DIVISOR = 26214;
// Rows' sums up to 128 * 255 fit a signed 16-bit lane.
constexpr std::uint32_t SHORT_ROWS_TOTAL = 128;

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

i64 greatestCommonDivisor(i64 a, i64 b) {
    while (b != 0) {
        a = std::exchange(b, a % b);
    }
    return a;
}

Axis nearestAxis(int fromSize, int toSize) {
    Axis axis;
    Quotients nearest(fromSize, 2 * i64(fromSize), 2 * i64(toSize)); // (2i + 1) from / 2 to
    for (int i = 0; i < toSize; ++i) {
        axis.spans.push_back({static_cast<int>(nearest.value()), 1});
        axis.weightsAt.push_back(i);
        axis.weights.push_back(1);
        nearest.next();
    }
    return axis;
}

Axis averagingAxis(int fromSize, int toSize) {
    const i64 common = greatestCommonDivisor(fromSize, toSize);
    const i64 source = toSize / common, target = fromSize / common; // pixel lengths in units
    Axis axis;
    axis.total = static_cast<std::uint32_t>(target);
    for (i64 j = 0; j < toSize; ++j) {
        const i64 begin = j * target, end = begin + target;
        const i64 first = begin / source, past = (end + source - 1) / source;
        axis.spans.push_back({static_cast<int>(first), static_cast<int>(past - first)});
        axis.weightsAt.push_back(static_cast<int>(axis.weights.size()));
        for (i64 i = first; i < past; ++i) {
            const i64 shared = std::min(end, (i + 1) * source) - std::max(begin, i * source);
            axis.weights.push_back(static_cast<std::uint32_t>(shared));
        }
    }
    return axis;
}

void findReaching(int fromSize, Axis* axis) {
    axis->reaching.assign(static_cast<std::size_t>(fromSize), {0, 0});
    for (int j = 0; j < static_cast<int>(axis->spans.size()); ++j) {
        const Span s = axis->spans[static_cast<std::size_t>(j)];
        const std::uint32_t* weights = axis->weights.data() + axis->weightsAt[std::size_t(j)];
        for (int k = 0; k < s.count; ++k) {
            Span& r = axis->reaching[static_cast<std::size_t>(s.first + k)];
            if (weights[k] != 0) {
                r = r.count == 0 ? Span{j, 1} : Span{r.first, j - r.first + 1};
            }
        }
    }
}

// Makes every span as long as the longest, rounded up to even, by weights of zero.
// Loops over spans then go round the same number of times, two source pixels at a time.
// A padded span stays inside the axis but for at most one pixel past its end.
void padSpans(int fromSize, Axis* axis) {
    int longest = 0;
    for (const Span& s : axis->spans) {
        longest = std::max(longest, s.count);
    }
    longest += longest % 2;
    std::vector<std::uint32_t> weights;
    for (std::size_t i = 0; i < axis->spans.size(); ++i) {
        Span& s = axis->spans[i];
        const int first = std::max(0, std::min(s.first, fromSize - longest));
        weights.resize(weights.size() + std::size_t(longest), 0);
        std::uint32_t* padded = weights.data() + weights.size() - std::size_t(longest);
        std::copy_n(axis->weights.data() + axis->weightsAt[i], s.count, padded + (s.first - first));
        s = {first, longest};
        axis->weightsAt[i] = static_cast<int>(i) * longest;
    }
    axis->weights = std::move(weights);
}

Axis axisFor(int fromSize, int toSize, bool padded) {
    Axis axis =
        toSize >= fromSize ? nearestAxis(fromSize, toSize) : averagingAxis(fromSize, toSize);
    findReaching(fromSize, &axis);
    if (padded && axis.total > 1) {
        padSpans(fromSize, &axis);
    }
    return axis;
}

// The destination pixels source pixels [first, past) of an axis weigh in: from the first
// reaching any to the last, as what they reach goes on rightwards.
Span reachOf(const Axis& axis, int first, int past) {
    const Span* reaching = axis.reaching.data();
    while (first < past && reaching[first].count == 0) {
        ++first;
    }
    while (past > first && reaching[past - 1].count == 0) {
        --past;
    }
    if (first == past) {
        return {0, 0};
    }
    const int end = reaching[past - 1].first + reaching[past - 1].count;
    return {reaching[first].first, end - reaching[first].first};
}

// For n < 256 * divisor < 2^31, let L = ceil(log2 divisor) and shift = 8 + 2L.
// The rounded-up reciprocal's error times n then stays below 2^shift.
// So floor(n * reciprocal / 2^shift) is floor(n / divisor).
void setShortReciprocal(u64 divisor, StretchPlan* plan) {
    if (divisor < 2 || divisor >= (u64(1) << 23)) {
        return;
    }
    int log = 0;
    while ((u64(1) << log) < divisor) {
        ++log;
    }
    const int shift = 8 + 2 * log;
    const u64 reciprocal = ((u64(1) << shift) + divisor - 1) / divisor;
    if (reciprocal <= UINT32_MAX) {
        plan->shortReciprocal = static_cast<std::uint32_t>(reciprocal);
        plan->shortShift = shift;
    }
}

// A sum n + half < 256 d < 2^24 is exact in single precision.
// Let r be 1/d rounded up.
// r's relative error is below 2^-23, so n r lies in [q + f, q + f + 2^-15).
// Here q is the quotient and f <= 1 - 1/d its fraction.
// Rounding the product moves it by 2^-17 at most.
// So it truncates to q while 1/d > 2^-15 + 2^-17, that is for d <= 26214.
void setFloatReciprocal(u64 divisor, StretchPlan* plan) {
    float r = 1.0f / static_cast<float>(divisor);
    if (static_cast<double>(r) * static_cast<double>(divisor) < 1.0) {
        r = std::nextafter(r, 1.0f);
    }
    plan->reciprocal = r;
}

// Each destination column's weights two by two, as averageColumnsShort loads them.
void pairColumnWeights(StretchPlan* plan) {
    const Axis& columns = plan->columns;
    for (std::size_t x = 0; x < columns.spans.size(); ++x) {
        const std::uint32_t* w = columns.weights.data() + columns.weightsAt[x];
        for (int k = 0; k < columns.spans[x].count; k += 2) {
            plan->columnPairs.insert(plan->columnPairs.end(), 4, w[k] | (w[k + 1] << 16));
        }
    }
}

} // namespace

StretchPlan planStretch(int fromWidth, int fromHeight, int toWidth, int toHeight) {
    StretchPlan plan;
    plan.fromWidth = fromWidth;
    plan.fromHeight = fromHeight;
    plan.toWidth = toWidth;
    plan.toHeight = toHeight;
    // Only columns are padded: a padded row would be one more source row summed.
    plan.rows = axisFor(fromHeight, toHeight, false);
    plan.columns = axisFor(fromWidth, toWidth, true);
    const u64 divisor = plan.divisor();
    plan.longReciprocal = divisor > 1 ? UINT64_MAX / divisor + 1 : 0;
    setShortReciprocal(divisor, &plan);
    plan.shortSums = plan.rows.total <= SHORT_ROWS_TOTAL && divisor <= FLOAT_EXACT_DIVISOR;
    if (plan.shortSums) {
        setFloatReciprocal(divisor, &plan);
        if (plan.columns.total > 1) {
            pairColumnWeights(&plan);
        }
    }
    return plan;
}

PixelBounds destinationOf(const StretchPlan& plan, PixelBounds source) {
    const PixelBounds s = intersect(source, {0, 0, plan.fromWidth, plan.fromHeight});
    if (isEmpty(s)) {
        return {0, 0, 0, 0};
    }
    const Span columns = reachOf(plan.columns, s.left, s.right);
    const Span rows = reachOf(plan.rows, s.top, s.bottom);
    if (columns.count == 0 || rows.count == 0) {
        return {0, 0, 0, 0};
    }
    return {columns.first, rows.first, columns.first + columns.count, rows.first + rows.count};
}
