#include "d3d9/rasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Runs along rows go eight pixels a step in AVX2 where the processor has it (chosen as the
// program runs), in SSE2 otherwise.
#if defined(__SSE2__) && defined(__GNUC__)
#define WIDE_LANES 1
#define WIDE __attribute__((target("avx2")))
#include <immintrin.h>
#endif

// Which pixels a line lights (Direct3D 9 follows GDI: the diamond-exit rule):
// - Endpoints are snapped to the nearest 1/256 pixel (halves away from zero); everything
//   after that is exact integer arithmetic. Pixel centres are at integer coordinates.
// - Pixel (i, j) owns the diamond |x - i| + |y - j| < 1/2, and a line lights it when it
//   leaves that diamond: the first pixel is in, the last is out, and a line strip lights
//   each shared vertex once.
// - The line is x-major when |dx| >= |dy| (so 45 degrees is x-major), else y-major, and the
//   y-major rule is the x-major one with x and y exchanged. For an x-major line the
//   diamond's lower edges and bottom corner belong to it, the rest of its boundary not,
//   as if the line were moved up by a hair: a line exactly halfway between two rows lights
//   the upper one, and one exactly halfway between two columns (y-major) the left one.
// - So an x-major line lights one pixel in each column i whose diamond it leaves, in the
//   row j = ceil(y(i) - 1/2): the columns it crosses from its start to its end, plus the
//   start's own column when the start lies in that diamond, less the end's last column
//   when the end lies in it (see litColumns).
// Depth is interpolated linearly in screen space at each column, as 16.16 fixed point,
// toward the first endpoint; shaded colours perspective-correct at each column. A first
// pixel whose column lies before the start is extrapolated there (depth kept in range).
// Scissors change which pixels are drawn, never their depth or colour.

// The run loops are only fast with their helpers' constants kept in registers.
#define ALWAYS_INLINE inline __attribute__((always_inline))

namespace {

using i64 = std::int64_t;

constexpr i64 ONE = 256; // subpixel steps per pixel
constexpr i64 HALF = ONE / 2;
constexpr double COORDINATE_LIMIT = 1 << 20; // pixels, keeps all products inside 64 bits
constexpr int BOUNDS_LIMIT = 1 << 20;

i64 floorDiv(i64 a, i64 b) { // b > 0
    i64 q = a / b;
    return a % b < 0 ? q - 1 : q;
}

i64 ceilDiv(i64 a, i64 b) {
    return -floorDiv(-a, b);
}

// floor(a / b) for b > 0 from a guess q a few units off, by exact integer products; the
// remainder a - floor(a / b) * b goes to `remainder`.
i64 quotientFloorNear(i64 a, i64 b, i64 q, i64* remainder) {
    i64 r = a - q * b;
    while (r < 0) {
        --q;
        r += b;
    }
    while (r >= b) {
        ++q;
        r -= b;
    }
    *remainder = r;
    return q;
}

// floor(a / b) for b > 0 and |a| < 2^62 without a 64-bit division, which costs tens of
// cycles: a double quotient is off by at most a few units.
i64 quotientFloor(i64 a, i64 b) {
    i64 r;
    return quotientFloorNear(a, b,
                             static_cast<i64>(static_cast<double>(a) / static_cast<double>(b)), &r);
}

i64 quotientCeil(i64 a, i64 b) {
    return -quotientFloor(-a, b);
}

// a / b rounded toward zero, as C++ divides; b > 0.
i64 quotientTruncated(i64 a, i64 b) {
    return a >= 0 ? quotientFloor(a, b) : -quotientFloor(-a, b);
}

// std::llround (halves away from zero) for |v| < 2^52, without its call: the conversion
// truncates, and the fraction it leaves is exact.
i64 roundHalfAway(double v) {
    const i64 truncated = static_cast<i64>(v);
    const double fraction = v - static_cast<double>(truncated);
    return truncated + i64(fraction >= 0.5) - i64(fraction <= -0.5);
}

bool snap(double v, i64* fixed) {
    if (!(std::fabs(v) <= COORDINATE_LIMIT)) { // NaN fails too
        return false;
    }
    *fixed = roundHalfAway(v * ONE);
    return true;
}

// z in [0, 1] as depth units in 16.16 fixed point, with the rounding half already added.
i64 depthFixed(double z) {
    double clamped = std::min(1.0, std::max(0.0, z));
    return roundHalfAway(clamped * 65535.0 * 65536.0) + 32768;
}

constexpr i64 DEPTH_FIXED_MIN = 32768, DEPTH_FIXED_MAX = 65535LL * 65536 + 32768; // z 0 and 1

PixelBounds boundsOf(int width, int height) {
    return {0, 0, std::min(width, BOUNDS_LIMIT), std::min(height, BOUNDS_LIMIT)};
}

// The steps of a line along its major axis that fall inside the bounds.
struct Walk {
    i64 majorFirst; // major pixel coordinate of the first step drawn
    int majorDirection;
    i64 minorFirst; // minor pixel coordinate of the first step drawn
    int minorDirection;
    i64 count;     // steps drawn
    i64 remainder; // error term of the first step, in [0, denominator)
    i64 increment; // added to the error term each step; a carry moves one minor pixel
    i64 denominator;
    i64 skipped; // steps before the first one drawn
    i64 start;   // subpixel distance along the major axis of the line's first step
    i64 length;  // subpixel length along the major axis
};

// The minor pixel of an endpoint: ceil(b - 1/2), the upper or left one on a tie.
i64 minorPixel(i64 b) {
    return floorDiv(b + HALF - 1, ONE);
}

// Whether a point u, v subpixels from a pixel centre (u along the major axis, v along the
// minor) lies in that pixel's diamond, whose minor-positive edges belong to it.
bool inDiamond(i64 u, i64 v) {
    const i64 distance = std::llabs(u) + std::llabs(v);
    return distance < HALF || (distance == HALF && v > 0);
}

// The major pixels the line lights: first, first + direction, ... up to past, exclusive.
// a: major coordinates, b: minor ones, in subpixels; a0 != a1.
ALWAYS_INLINE void litColumns(i64 a0, i64 a1, i64 b0, i64 b1, i64* first, i64* past) {
    const int direction = a1 > a0 ? 1 : -1;
    const i64 start = a0 * direction, end = a1 * direction; // walking toward +
    // The line leaves each diamond at most half a pixel past its centre column: the columns
    // from the start to the end are lit, and the start's own column when the start is in
    // its diamond, but not the end's last one when the end is in its diamond.
    i64 from = floorDiv(start, ONE), last = ceilDiv(end, ONE) - 1;
    if (from * ONE < start && !inDiamond(start - from * ONE, b0 - minorPixel(b0) * ONE)) {
        ++from;
    }
    if (last >= from && inDiamond(end - last * ONE, b1 - minorPixel(b1) * ONE)) {
        --last;
    }
    *first = from * direction;
    *past = (std::max(last, from - 1) + 1) * direction;
}

// The minor pixel of step k along the major axis is floor((n0 + k * inc) / den), with
// den = ONE * length and inc = ONE * (b1 - b0); this is n0, for a first step u0 subpixels
// along the major axis from the start.
i64 firstStepNumerator(i64 b0, i64 b1, i64 length, i64 u0) {
    return b0 * length + u0 * (b1 - b0) + HALF * length - 1;
}

// The error term of a walk's first step from its numerator n = minor * den + r: counted
// from the other end when walking down, so that a carry is still >= den.
i64 walkRemainder(i64 r, i64 inc, i64 den) {
    return inc >= 0 ? r : den - 1 - r;
}

// Plans the walk over major pixels [first, past) (stepping toward past). a: major
// coordinates, b: minor ones (subpixels); lo/hi: inclusive pixel bounds.
bool planWalk(i64 a0, i64 a1, i64 b0, i64 b1, i64 first, i64 past, i64 aLo, i64 aHi, i64 bLo,
              i64 bHi, Walk* walk) {
    int direction = a1 > a0 ? 1 : -1;
    i64 length = (a1 - a0) * direction;
    i64 kLo = 0, kHi = (past - first) * direction - 1;
    if (direction > 0) {
        kLo = std::max(kLo, aLo - first);
        kHi = std::min(kHi, aHi - first);
    } else {
        kLo = std::max(kLo, first - aHi);
        kHi = std::min(kHi, first - aLo);
    }
    // Minor pixel of step k: floor((n0 + k * inc) / den).
    i64 u0 = (first * ONE - a0) * direction;
    i64 den = ONE * length;
    i64 inc = ONE * (b1 - b0);
    i64 n0 = firstStepNumerator(b0, b1, length, u0);
    i64 low = bLo * den - n0;            // k * inc >= low
    i64 high = (bHi + 1) * den - 1 - n0; // k * inc <= high
    // Minor pixels run from one endpoint's to the other's (a first column before the start
    // is the start's own pixel); solve for the bounds only when one of those is outside.
    bool minorInside = std::min(minorPixel(b0), minorPixel(b1)) >= bLo &&
                       std::max(minorPixel(b0), minorPixel(b1)) <= bHi;
    if (minorInside) {
        // nothing to cut
    } else if (inc > 0) {
        kLo = std::max(kLo, quotientCeil(low, inc));
        kHi = std::min(kHi, quotientFloor(high, inc));
    } else if (inc < 0) {
        kLo = std::max(kLo, quotientCeil(-high, -inc));
        kHi = std::min(kHi, quotientFloor(-low, -inc));
    } else if (low > 0 || high < 0) {
        return false;
    }
    if (kLo > kHi) {
        return false;
    }
    i64 n = n0 + kLo * inc;
    i64 minor = quotientFloor(n, den);
    i64 remainder = n - minor * den;
    walk->majorFirst = first + kLo * direction;
    walk->majorDirection = direction;
    walk->minorFirst = minor;
    walk->minorDirection = inc >= 0 ? 1 : -1;
    walk->count = kHi - kLo + 1;
    walk->remainder = walkRemainder(remainder, inc, den);
    walk->increment = inc >= 0 ? inc : -inc;
    walk->denominator = den;
    walk->skipped = kLo;
    walk->start = u0; // < 0 for a first column before the start
    walk->length = length;
    return true;
}

// The first step of the walk over all of [first, past): its minor pixel and its error term.
// It lies within a pixel of the start along the major axis, so its minor pixel is within a
// step or two of the start's, and no division is needed.
void planFirstStep(i64 a0, i64 a1, i64 b0, i64 b1, i64 first, PreparedLine* line) {
    const int direction = a1 > a0 ? 1 : -1;
    const i64 length = (a1 - a0) * direction, u0 = (first * ONE - a0) * direction;
    const i64 den = ONE * length;
    i64 r;
    line->minorFirst = static_cast<std::int32_t>(
        quotientFloorNear(firstStepNumerator(b0, b1, length, u0), den, minorPixel(b0), &r));
    line->remainder = walkRemainder(r, b1 - b0, den);
}

// The pixels of a line that planWalk cuts none of: its major pixels [first, past) and the
// minor pixels between its endpoints'.
PixelBounds litBounds(i64 b0, i64 b1, i64 first, i64 past, bool xMajor) {
    const i64 direction = past > first ? 1 : -1, last = past - direction;
    const int majorLo = static_cast<int>(std::min(first, last)),
              majorHi = static_cast<int>(std::max(first, last)) + 1;
    const int minorLo = static_cast<int>(std::min(minorPixel(b0), minorPixel(b1))),
              minorHi = static_cast<int>(std::max(minorPixel(b0), minorPixel(b1))) + 1;
    return xMajor ? PixelBounds{majorLo, minorLo, majorHi, minorHi}
                  : PixelBounds{minorLo, majorLo, minorHi, majorHi};
}

// planWalk's walk for bounds that cut nothing, from what prepareLine kept.
Walk wholeWalk(i64 a0, i64 a1, i64 b0, i64 b1, const PreparedLine& line) {
    const int direction = a1 > a0 ? 1 : -1;
    Walk walk;
    walk.majorFirst = line.first;
    walk.majorDirection = direction;
    walk.minorFirst = line.minorFirst;
    walk.minorDirection = b1 >= b0 ? 1 : -1;
    walk.count = (line.past - line.first) * direction;
    walk.remainder = line.remainder;
    walk.length = (a1 - a0) * direction;
    walk.increment = ONE * std::llabs(b1 - b0);
    walk.denominator = ONE * walk.length;
    walk.skipped = 0;
    walk.start = (line.first * ONE - a0) * direction;
    return walk;
}

template <DepthCompare C> bool passes(std::uint32_t incoming, std::uint32_t stored) {
    switch (C) {
    case DepthCompare::never:
        return false;
    case DepthCompare::less:
        return incoming < stored;
    case DepthCompare::equal:
        return incoming == stored;
    case DepthCompare::lessEqual:
        return incoming <= stored;
    case DepthCompare::greater:
        return incoming > stored;
    case DepthCompare::notEqual:
        return incoming != stored;
    case DepthCompare::greaterEqual:
        return incoming >= stored;
    default:
        return true;
    }
}

// Where a walk writes: one element index serves both buffers, whose rows are as many
// elements apart.
struct Stepping {
    std::uint32_t* pixels;
    std::uint16_t* depths;
    std::ptrdiff_t index; // of the first step
    std::ptrdiff_t major; // added every step
    std::ptrdiff_t minor; // added on a carry
    // For runs along rows: elements before rowStart + right of the first step's row (and as
    // far into each next one) may be read and written back unchanged.
    std::ptrdiff_t rowStart;
    std::ptrdiff_t right;
};

constexpr i64 PREFETCH_RUNS = 2;

// Asks for the cache line of element `index` of `buffer`, which need not be inside it: the
// address is only worked out, never used to read.
template <typename Element> void prefetch(const Element* buffer, std::ptrdiff_t index) {
#if defined(__SSE2__)
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(buffer) +
                              static_cast<std::uintptr_t>(index) * sizeof(Element);
    _mm_prefetch(reinterpret_cast<const char*>(at), _MM_HINT_T0);
#else
    (void)buffer;
    (void)index;
#endif
}

template <DepthCompare C, bool UseDepth, bool WriteDepth>
void drawPixel(std::uint32_t* pixels, std::uint16_t* depths, std::ptrdiff_t index, i64 z,
               std::uint32_t colour) {
    if (UseDepth) {
        std::uint32_t value = static_cast<std::uint32_t>(z >> 16);
        if (passes<C>(value, depths[index])) {
            if (WriteDepth) {
                depths[index] = static_cast<std::uint16_t>(value);
            }
            pixels[index] = colour;
        }
    } else {
        pixels[index] = colour;
    }
}

// The colour of each step: one for the whole line, or its shade at the step's column.
ALWAYS_INLINE std::uint32_t colourAt(std::uint32_t colour, i64) {
    return colour;
}

struct ShadedPaint {
    const LineShade* shade;
    i64 first;  // subpixels along the major axis from the start to the first step drawn
    i64 length; // subpixels along the major axis
};

std::uint32_t colourAt(const ShadedPaint& paint, i64 step) {
    const LineShade& shade = *paint.shade;
    const double along = static_cast<double>(paint.first + step * ONE);
    const double before = static_cast<double>(paint.length) - along;
    // Perspective-correct weights; with equal w they are the plain distances, which keeps
    // an exact half exact.
    double weightFrom = before, weightTo = along, total = static_cast<double>(paint.length);
    if (shade.weightFrom != shade.weightTo) {
        weightFrom = before * shade.weightFrom;
        weightTo = along * shade.weightTo;
        total = weightFrom + weightTo;
    }
    std::uint32_t colour = 0xFF000000u;
    for (int c = 0; c < 3; ++c) {
        double value = (shade.from[c] * weightFrom + shade.to[c] * weightTo) / total;
        // Nearest, halves down; NaN and beyond-range values end up 0 or 255.
        double rounded = std::ceil(value - 0.5);
        std::uint32_t channel = rounded >= 255.0 ? 255u : rounded > 0.0 ? unsigned(rounded) : 0u;
        colour |= channel << (16 - 8 * c);
    }
    return colour;
}

enum class Walking {
    steps,      // a pixel at a time
    rowRuns,    // a run along a row at a time
    columnRuns, // a run down or up a column at a time
};

// One pixel a step, for lines that change row nearly every step, and for shaded lines.
template <DepthCompare C, bool UseDepth, bool WriteDepth, typename Paint>
void walkSteps(const Stepping& s, const Walk& w, i64 z, i64 dz, const Paint& shared) {
    const Paint paint = shared; // a copy: stores through the buffers may alias the original
    std::uint32_t* const pixels = s.pixels;
    std::uint16_t* const depths = s.depths;
    const std::ptrdiff_t straight = s.major, diagonal = s.major + s.minor;
    const i64 inc = w.increment, incLessDen = w.increment - w.denominator;
    std::ptrdiff_t index = s.index;
    i64 r = w.remainder;
    const i64 count = w.count;
    for (i64 k = 0; k < count; ++k) {
        drawPixel<C, UseDepth, WriteDepth>(pixels, depths, index, z, colourAt(paint, k));
        z += dz;
        // Both next error terms come from r at once and one is picked, so the loop waits
        // two operations per pixel on r. GCC compiles the pick as a branch; a mask that
        // keeps it branchless measured no faster over frames of a moving camera.
        const i64 stay = r + inc, carried = r + incLessDen;
        const bool carry = carried >= 0;
        r = carry ? carried : stay;
        index += carry ? diagonal : straight;
    }
}

#if defined(__SSE2__)

// Depth runs eight pixels at a time. Depths are compared as signed 16-bit lanes after
// flipping their top bit, which keeps their unsigned order.
struct DepthLanes {
    __m128i steps;     // z of lanes 0..3 less lane 0's: 0, dz, 2 dz, 3 dz
    __m128i fourSteps; // 4 dz in each lane
    std::uint32_t eightSteps;
};

DepthLanes depthLanes(std::uint32_t dz) {
    auto lane = [](std::uint32_t v) { return static_cast<int>(v); }; // wraps, as the lanes do
    return {_mm_set_epi32(lane(3 * dz), lane(2 * dz), lane(dz), 0), _mm_set1_epi32(lane(4 * dz)),
            8 * dz};
}

// A pixel at a time is faster for runs shorter than SSE2's windows pay for. An AVX2 window
// costs about as much as a run of three drawn a pixel at a time, and draws a run of up to
// eight with no branch on its length, which pixel loops mispredict run after run when the
// lines are new each frame.
constexpr i64 MIN_LANE_RUN = 13, MIN_WIDE_LANE_RUN = 2;

// Loaded from element 8 - n: the first n lanes set.
alignas(16) const std::uint16_t FIRST_LANES[16] = {
    0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 0, 0, 0, 0, 0, 0};

template <DepthCompare C> __m128i passingLanes(__m128i incoming, __m128i stored) {
    const __m128i all = _mm_set1_epi32(-1);
    switch (C) {
    case DepthCompare::never:
        return _mm_setzero_si128();
    case DepthCompare::less:
        return _mm_cmplt_epi16(incoming, stored);
    case DepthCompare::equal:
        return _mm_cmpeq_epi16(incoming, stored);
    case DepthCompare::lessEqual:
        return _mm_xor_si128(_mm_cmpgt_epi16(incoming, stored), all);
    case DepthCompare::greater:
        return _mm_cmpgt_epi16(incoming, stored);
    case DepthCompare::notEqual:
        return _mm_xor_si128(_mm_cmpeq_epi16(incoming, stored), all);
    case DepthCompare::greaterEqual:
        return _mm_xor_si128(_mm_cmplt_epi16(incoming, stored), all);
    default:
        return all;
    }
}

__m128i select(__m128i mask, __m128i ifSet, __m128i otherwise) {
    return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, otherwise));
}

// Pixels [first, first + count) of a row, left to right, the first at depth z (16.16), each
// next dz more, in 32-bit arithmetic: every z along a line lies between its endpoints' and
// those fit. Whole windows of eight are read and written back, the elements past the run
// unchanged, so [first, first + count rounded up to 8) must lie inside the row.
template <DepthCompare C, bool WriteDepth>
ALWAYS_INLINE void drawDepthRun(std::uint32_t* pixels, std::uint16_t* depths, std::ptrdiff_t first,
                                i64 count, std::uint32_t z, const DepthLanes& lanes,
                                __m128i colours) {
    const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
    const __m128i bias = _mm_set1_epi32(0x8000);
    for (;;) {
        const __m128i zLow = _mm_add_epi32(_mm_set1_epi32(static_cast<int>(z)), lanes.steps);
        const __m128i zHigh = _mm_add_epi32(zLow, lanes.fourSteps);
        const __m128i incoming = _mm_packs_epi32(_mm_sub_epi32(_mm_srli_epi32(zLow, 16), bias),
                                                 _mm_sub_epi32(_mm_srli_epi32(zHigh, 16), bias));
        auto* depthAt = reinterpret_cast<__m128i*>(depths + first);
        const __m128i stored = _mm_loadu_si128(depthAt);
        const __m128i inRun = _mm_loadu_si128(
            reinterpret_cast<const __m128i*>(FIRST_LANES + 8 - std::min<i64>(count, 8)));
        const __m128i pass =
            _mm_and_si128(passingLanes<C>(incoming, _mm_xor_si128(stored, flip)), inRun);
        if (WriteDepth) {
            _mm_storeu_si128(depthAt, select(pass, _mm_xor_si128(incoming, flip), stored));
        }
        auto* pixelAt = reinterpret_cast<__m128i*>(pixels + first);
        const __m128i passLow = _mm_unpacklo_epi16(pass, pass);
        const __m128i passHigh = _mm_unpackhi_epi16(pass, pass);
        _mm_storeu_si128(pixelAt, select(passLow, colours, _mm_loadu_si128(pixelAt)));
        _mm_storeu_si128(pixelAt + 1, select(passHigh, colours, _mm_loadu_si128(pixelAt + 1)));
        count -= 8;
        if (count <= 0) {
            return;
        }
        first += 8;
        z += lanes.eightSteps;
    }
}

#endif

// The same pixels as walkSteps a run at a time, for lines whose steps stay in a row: a run
// is the steps up to and including the next carry, the least n >= 1 with r + n * inc >= den.
// After the first carry r < inc, and n is one of two lengths that a comparison tells apart:
// `longest`, or one fewer from a remainder of `shortFrom` on; `first` is the first run's. A
// walk that never carries is one run.
struct RunLengths {
    i64 longest, shortFrom, first;
};

ALWAYS_INLINE RunLengths runLengthsOf(const Walk& w) {
    const i64 inc = w.increment, den = w.denominator;
    if (inc == 0) {
        return {w.count, den, w.count};
    }
    const i64 longest = quotientFloor(den - 1, inc) + 1; // n for r = 0
    const i64 first = quotientFloor(den - w.remainder - 1, inc) + 1;
    return {longest, den - (longest - 1) * inc, std::min(first, w.count)};
}

// Runs of a walk, one at a time: the run at `index`, `count` steps long, ending at `last`.
class Runs {
  public:
    ALWAYS_INLINE Runs(const Stepping& s, const Walk& w, const RunLengths& lengths)
        : index(s.index), inc(w.increment), den(w.denominator), longRun(lengths.longest),
          shortFrom(lengths.shortFrom), major(s.major), minor(s.minor), r(w.remainder),
          left(w.count),
          // Each run is in another row: the one a few runs on is asked for early.
          ahead(PREFETCH_RUNS * (static_cast<std::ptrdiff_t>(longRun) * s.major + s.minor)) {
        setCount(lengths.first);
    }

    // Asks for the memory of the run a few on.
    ALWAYS_INLINE void prefetchAhead(const Stepping& s) const {
        prefetch(s.pixels, index + ahead);
        if (s.depths != nullptr) {
            prefetch(s.depths, index + ahead);
        }
    }

    // Moves to the next run; false when there is none.
    ALWAYS_INLINE bool next() {
        left -= count;
        if (left == 0) {
            return false;
        }
        index = last + major + minor;
        r += count * inc - den;
        setCount(r >= shortFrom ? longRun - 1 : longRun);
        return true;
    }

    std::ptrdiff_t index, last;
    i64 count;

  private:
    ALWAYS_INLINE void setCount(i64 run) {
        count = std::min(run, left);
        last = index + static_cast<std::ptrdiff_t>(count - 1) * major;
    }

    i64 inc, den, longRun, shortFrom;
    std::ptrdiff_t major, minor;
    i64 r, left;
    std::ptrdiff_t ahead;
};

// `Draw` draws each run: draw(index of its first step, its length, its last).
template <typename Draw>
ALWAYS_INLINE void walkRunsWith(const Stepping& s, const Walk& w, Draw draw) {
    Runs runs(s, w, runLengthsOf(w));
    do {
        runs.prefetchAhead(s);
        draw(runs.index, runs.count, runs.last);
    } while (runs.next());
}

// The pixels of one run from `first` to `last`, `major` apart; returns z past the last.
template <DepthCompare C, bool UseDepth, bool WriteDepth>
ALWAYS_INLINE i64 drawRunByPixel(std::uint32_t* pixels, std::uint16_t* depths, std::ptrdiff_t first,
                                 std::ptrdiff_t last, std::ptrdiff_t major, i64 z, i64 dz,
                                 std::uint32_t colour) {
    for (std::ptrdiff_t i = first;; i += major) {
        drawPixel<C, UseDepth, WriteDepth>(pixels, depths, i, z, colour);
        z += dz;
        if (i == last) {
            return z;
        }
    }
}

template <DepthCompare C, bool UseDepth, bool WriteDepth>
void walkRunsByPixel(const Stepping& s, const Walk& w, i64 z, i64 dz, std::uint32_t colour) {
    std::uint32_t* const pixels = s.pixels;
    std::uint16_t* const depths = s.depths;
    const std::ptrdiff_t major = s.major;
    walkRunsWith(s, w, [&](std::ptrdiff_t first, i64, std::ptrdiff_t last) {
        z = drawRunByPixel<C, UseDepth, WriteDepth>(pixels, depths, first, last, major, z, dz,
                                                    colour);
    });
}

#if defined(__SSE2__)
// Eight at a time, left to right whichever way the line goes. Runs too near a row's end
// for whole windows go a pixel at a time.
template <DepthCompare C, bool WriteDepth>
void walkRunsByLanes(const Stepping& s, const Walk& w, i64 z, i64 dz, std::uint32_t colour) {
    std::uint32_t* const pixels = s.pixels;
    std::uint16_t* const depths = s.depths;
    const std::ptrdiff_t major = s.major;
    const DepthLanes lanes = depthLanes(static_cast<std::uint32_t>(major > 0 ? dz : -dz));
    const __m128i colours = _mm_set1_epi32(static_cast<int>(colour));
    std::ptrdiff_t rowEnd = s.rowStart + s.right;
    walkRunsWith(s, w, [&](std::ptrdiff_t first, i64 count, std::ptrdiff_t last) {
        const std::ptrdiff_t leftmost = major > 0 ? first : last;
        if (leftmost + ((count + 7) & ~i64(7)) <= rowEnd) {
            const i64 zLeftmost = major > 0 ? z : z + (count - 1) * dz;
            drawDepthRun<C, WriteDepth>(pixels, depths, leftmost, count,
                                        static_cast<std::uint32_t>(zLeftmost), lanes, colours);
            z += count * dz;
        } else {
            z = drawRunByPixel<C, true, WriteDepth>(pixels, depths, first, last, major, z, dz,
                                                    colour);
        }
        rowEnd += s.minor;
    });
}
#endif

#if defined(WIDE_LANES)
// Depth runs eight pixels at a time as 32-bit lanes, which compare as they are (depths are
// below 2^16) and select whole pixels.

// The lanes of inRun where incoming passes against stored.
template <DepthCompare C>
WIDE ALWAYS_INLINE __m256i passingIn(__m256i incoming, __m256i stored, __m256i inRun) {
    switch (C) {
    case DepthCompare::never:
        return _mm256_setzero_si256();
    case DepthCompare::less:
        return _mm256_and_si256(_mm256_cmpgt_epi32(stored, incoming), inRun);
    case DepthCompare::equal:
        return _mm256_and_si256(_mm256_cmpeq_epi32(incoming, stored), inRun);
    case DepthCompare::lessEqual:
        return _mm256_andnot_si256(_mm256_cmpgt_epi32(incoming, stored), inRun);
    case DepthCompare::greater:
        return _mm256_and_si256(_mm256_cmpgt_epi32(incoming, stored), inRun);
    case DepthCompare::notEqual:
        return _mm256_andnot_si256(_mm256_cmpeq_epi32(incoming, stored), inRun);
    case DepthCompare::greaterEqual:
        return _mm256_andnot_si256(_mm256_cmpgt_epi32(stored, incoming), inRun);
    default:
        return inRun;
    }
}

// Pixels [first, first + 8) at depths z (16.16 in each lane), drawn in the lanes of inRun.
template <DepthCompare C, bool WriteDepth>
WIDE ALWAYS_INLINE void drawWideWindow(std::uint32_t* pixels, std::uint16_t* depths,
                                       std::ptrdiff_t first, __m256i z, __m256i inRun,
                                       __m256i colours) {
    const __m256i incoming = _mm256_srli_epi32(z, 16);
    auto* depthAt = reinterpret_cast<__m128i*>(depths + first);
    const __m256i stored = _mm256_cvtepu16_epi32(_mm_loadu_si128(depthAt));
    const __m256i pass = passingIn<C>(incoming, stored, inRun);
    if (WriteDepth) {
        const __m256i kept = _mm256_blendv_epi8(stored, incoming, pass);
        // Packing works within 128-bit halves: quadwords 0 and 2 hold the eight depths.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(kept, kept), 0x08);
        _mm_storeu_si128(depthAt, _mm256_castsi256_si128(packed));
    }
    auto* pixelAt = reinterpret_cast<__m256i*>(pixels + first);
    _mm256_storeu_si256(pixelAt, _mm256_blendv_epi8(_mm256_loadu_si256(pixelAt), colours, pass));
}

// The first n lanes set, loaded from element 8 - n.
const std::int32_t FIRST_WIDE_LANES[16] = {-1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0};

// `windows` whole windows of eight from `at`, the first at depths zs; returns the depths of
// the window after them.
template <DepthCompare C, bool WriteDepth>
WIDE ALWAYS_INLINE __m256i drawWholeWindows(std::uint32_t* pixels, std::uint16_t* depths,
                                            std::ptrdiff_t at, i64 windows, __m256i zs,
                                            __m256i eightSteps, __m256i colours) {
    for (i64 window = 0; window < windows; ++window, at += 8) {
        drawWideWindow<C, WriteDepth>(pixels, depths, at, zs, _mm256_set1_epi32(-1), colours);
        zs = _mm256_add_epi32(zs, eightSteps);
    }
    return zs;
}

// walkRunsByLanes in AVX2, each run drawn from its leftmost pixel in windows of eight, with
// z stepping `step` a pixel to the right (dz, or -dz for a line going left). The work per
// run is what the frame's time goes to, so the cases that need more of it are templates:
// Long: runs may be longer than eight; NearEdge: a window may reach past the row's end, and
// such runs go a pixel at a time.
template <DepthCompare C, bool WriteDepth, bool Rightward, bool Long, bool NearEdge>
WIDE void walkRunsByWideLanes(const Stepping& s, const Walk& w, i64 zFirst, i64 dz,
                              std::uint32_t colour) {
    std::uint32_t* const pixels = s.pixels;
    std::uint16_t* const depths = s.depths;
    const std::uint32_t dz32 = static_cast<std::uint32_t>(dz); // every z fits: wrapping is exact
    const std::uint32_t step = Rightward ? dz32 : 0u - dz32;
    const __m256i steps = _mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int>(step)),
                                             _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256i eightSteps = _mm256_set1_epi32(static_cast<int>(8u * step));
    const __m256i colours = _mm256_set1_epi32(static_cast<int>(colour));
    const i64 inc = w.increment, den = w.denominator;
    const RunLengths lengths = runLengthsOf(w);
    const i64 longRun = lengths.longest, shortFrom = lengths.shortFrom;
    const std::ptrdiff_t minor = s.minor;
    std::ptrdiff_t rowEnd = s.rowStart + s.right;
    i64 r = w.remainder, left = w.count;
    i64 count = lengths.first;
    // r is the next run's, and what a run of each length adds to it is picked: r alone
    // carries the walk from run to run, and a product in that chain made it longer.
    const i64 afterLong = longRun * inc - den, afterShort = afterLong - inc;
    r += count * inc - den; // of the next run
    std::ptrdiff_t leftmost = Rightward ? s.index : s.index - (count - 1);
    std::uint32_t z = static_cast<std::uint32_t>(zFirst);
    if (!Rightward) {
        z += static_cast<std::uint32_t>(count - 1) * dz32;
    }
    for (;;) {
        const __m256i zs = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(z)), steps);
        if (NearEdge && leftmost + ((count + 7) & ~i64(7)) > rowEnd) {
            // Its whole windows, then what is left of it a pixel at a time.
            const i64 whole = count / 8;
            drawWholeWindows<C, WriteDepth>(pixels, depths, leftmost, whole, zs, eightSteps,
                                            colours);
            if (count > 8 * whole) {
                const std::uint32_t zRest = z + static_cast<std::uint32_t>(8 * whole) * step;
                drawRunByPixel<C, true, WriteDepth>(pixels, depths, leftmost + 8 * whole,
                                                    leftmost + (count - 1), 1, zRest,
                                                    Rightward ? dz : -dz, colour);
            }
        } else {
            // Whole windows while more than eight are left, then one masked to the rest.
            const i64 whole = Long ? (count - 1) / 8 : 0;
            const __m256i zRest = drawWholeWindows<C, WriteDepth>(pixels, depths, leftmost, whole,
                                                                  zs, eightSteps, colours);
            const __m256i inRun = _mm256_loadu_si256(
                reinterpret_cast<const __m256i*>(FIRST_WIDE_LANES + 8 - (count - 8 * whole)));
            drawWideWindow<C, WriteDepth>(pixels, depths, leftmost + 8 * whole, zRest, inRun,
                                          colours);
        }
        left -= count;
        if (left == 0) {
            return;
        }
        if (NearEdge) {
            rowEnd += minor;
        }
        const bool isShort = r >= shortFrom;
        r += isShort ? afterShort : afterLong;
        const i64 ran = count;
        count = std::min(isShort ? longRun - 1 : longRun, left);
        if (Rightward) {
            leftmost += ran + minor;
            z += static_cast<std::uint32_t>(ran) * dz32;
        } else {
            leftmost += minor - count;
            z += static_cast<std::uint32_t>(count) * dz32;
        }
    }
}

template <DepthCompare C, bool WriteDepth, bool Rightward>
WIDE void walkRunsByWideLanes(const Stepping& s, const Walk& w, i64 z, i64 dz,
                              std::uint32_t colour) {
    const std::ptrdiff_t column = s.index - s.rowStart;
    const std::ptrdiff_t rightmost = Rightward ? column + (w.count - 1) : column;
    const bool nearEdge = rightmost + 8 > s.right;
    const bool longRuns = w.denominator > 8 * w.increment;
    if (nearEdge) {
        walkRunsByWideLanes<C, WriteDepth, Rightward, true, true>(s, w, z, dz, colour);
    } else if (longRuns) {
        walkRunsByWideLanes<C, WriteDepth, Rightward, true, false>(s, w, z, dz, colour);
    } else {
        walkRunsByWideLanes<C, WriteDepth, Rightward, false, false>(s, w, z, dz, colour);
    }
}

template <DepthCompare C, bool WriteDepth>
WIDE void walkRunsByWideLanes(const Stepping& s, const Walk& w, i64 z, i64 dz,
                              std::uint32_t colour) {
    if (s.major > 0) {
        walkRunsByWideLanes<C, WriteDepth, true>(s, w, z, dz, colour);
    } else {
        walkRunsByWideLanes<C, WriteDepth, false>(s, w, z, dz, colour);
    }
}

bool hasWideLanes() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

#endif

// Whether the walk's runs are at least `steps` long.
bool runsOfAtLeast(const Walk& w, i64 steps) {
    return w.increment == 0 || w.denominator >= steps * w.increment;
}

template <DepthCompare C, bool UseDepth, bool WriteDepth>
void walkRuns(const Stepping& s, const Walk& w, i64 z, i64 dz, std::uint32_t colour) {
#if defined(__SSE2__)
    if (UseDepth) {
#if defined(WIDE_LANES)
        if (hasWideLanes() && runsOfAtLeast(w, MIN_WIDE_LANE_RUN)) {
            walkRunsByWideLanes<C, WriteDepth>(s, w, z, dz, colour);
            return;
        }
#endif
        if (runsOfAtLeast(w, MIN_LANE_RUN)) {
            walkRunsByLanes<C, WriteDepth>(s, w, z, dz, colour);
            return;
        }
    }
#endif
    walkRunsByPixel<C, UseDepth, WriteDepth>(s, w, z, dz, colour);
}

template <DepthCompare C, bool UseDepth, bool WriteDepth, typename Paint>
void walkLine(const Stepping& s, const Walk& w, Walking walking, i64 z, i64 dz,
              const Paint& colour) {
    if constexpr (std::is_same_v<Paint, std::uint32_t>) {
        if (walking == Walking::rowRuns) {
            walkRuns<C, UseDepth, WriteDepth>(s, w, z, dz, colour);
            return;
        }
        if (walking == Walking::columnRuns) {
            walkRunsByPixel<C, UseDepth, WriteDepth>(s, w, z, dz, colour);
            return;
        }
    }
    walkSteps<C, UseDepth, WriteDepth>(s, w, z, dz, colour);
}

template <DepthCompare C, typename Paint>
void walkWithDepth(const Stepping& s, const Walk& w, Walking walking, i64 z, i64 dz, bool write,
                   const Paint& colour) {
    if (write) {
        walkLine<C, true, true>(s, w, walking, z, dz, colour);
    } else {
        walkLine<C, true, false>(s, w, walking, z, dz, colour);
    }
}

template <typename Paint>
void walkWithDepth(DepthCompare compare, const Stepping& s, const Walk& w, Walking walking, i64 z,
                   i64 dz, bool write, const Paint& colour) {
    switch (compare) {
    case DepthCompare::never:
        return;
    case DepthCompare::less:
        return walkWithDepth<DepthCompare::less>(s, w, walking, z, dz, write, colour);
    case DepthCompare::equal:
        return walkWithDepth<DepthCompare::equal>(s, w, walking, z, dz, write, colour);
    case DepthCompare::lessEqual:
        return walkWithDepth<DepthCompare::lessEqual>(s, w, walking, z, dz, write, colour);
    case DepthCompare::greater:
        return walkWithDepth<DepthCompare::greater>(s, w, walking, z, dz, write, colour);
    case DepthCompare::notEqual:
        return walkWithDepth<DepthCompare::notEqual>(s, w, walking, z, dz, write, colour);
    case DepthCompare::greaterEqual:
        return walkWithDepth<DepthCompare::greaterEqual>(s, w, walking, z, dz, write, colour);
    default:
        return walkWithDepth<DepthCompare::always>(s, w, walking, z, dz, write, colour);
    }
}

bool usesDepth(const LineTarget& target) {
    return target.depthMode.test && target.depth.pixels != nullptr;
}

bool rowsMatch(const LineTarget& target) {
    return target.colour.pitchBytes % 4 == 0 &&
           (!usesDepth(target) || target.depth.pitchBytes * 2 == target.colour.pitchBytes);
}

PixelBounds drawableBounds(const LineTarget& target) {
    PixelBounds bounds =
        intersect(target.scissor, boundsOf(target.colour.width, target.colour.height));
    if (usesDepth(target)) {
        bounds = intersect(bounds, boundsOf(target.depth.width, target.depth.height));
    }
    return bounds;
}

// Long rows go by the processor's string store, which writes whole cache lines without first
// reading them in: a clear's fill costs about half the memory traffic then. Sanitizers see
// only the loop below, so they keep it.
#if defined(__SANITIZE_ADDRESS__) // GCC
#define ADDRESS_SANITIZED 1
#elif defined(__has_feature) // Clang
#if __has_feature(address_sanitizer)
#define ADDRESS_SANITIZED 1
#endif
#endif
#if defined(__x86_64__) && defined(__GNUC__) && !defined(ADDRESS_SANITIZED)
#define STRING_STORES 1
constexpr std::size_t STRING_STORE_FROM = 512; // pixels, 2 KiB: where memset turns to it
#endif

// Four pixels a store.
void fillRow(std::uint32_t* row, std::size_t count, std::uint32_t colour) {
#if defined(STRING_STORES)
    if (count >= STRING_STORE_FROM) {
        asm volatile("rep stosl" : "+D"(row), "+c"(count) : "a"(colour) : "memory");
        return;
    }
#endif
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i four = _mm_set1_epi32(static_cast<int>(colour));
    for (; i + 4 <= count; i += 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), four);
    }
#endif
    for (; i < count; ++i) {
        row[i] = colour;
    }
}

} // namespace

std::uint16_t depthValue(double z) {
    if (std::isnan(z)) {
        return 0xFFFF;
    }
    return static_cast<std::uint16_t>(depthFixed(z) >> 16);
}

void fillPixels(const PixelRect& target, PixelBounds area, std::uint32_t colour) {
    area = intersect(area, boundsOf(target.width, target.height));
    if (target.pixels == nullptr || isEmpty(area)) {
        return;
    }
    std::size_t width = static_cast<std::size_t>(area.right - area.left);
    if (area.left == 0 && area.right == target.width && target.pitchBytes == target.width * 4) {
        fillRow(target.pixels + static_cast<std::ptrdiff_t>(area.top) * target.width,
                width * static_cast<std::size_t>(area.bottom - area.top), colour);
        return;
    }
    for (int y = area.top; y < area.bottom; ++y) {
        fillRow(target.row(y) + area.left, width, colour);
    }
}

void fillDepth(const DepthRect& target, PixelBounds area, std::uint16_t value) {
    area = intersect(area, boundsOf(target.width, target.height));
    if (target.pixels == nullptr || isEmpty(area)) {
        return;
    }
    std::size_t width = static_cast<std::size_t>(area.right - area.left);
    bool bytesAlike = (value & 0xFF) == (value >> 8); // 0.0 and 1.0 are
    if (bytesAlike && area.left == 0 && area.right == target.width &&
        target.pitchBytes == target.width * 2) { // rows that follow each other: one long store
        std::memset(target.row(area.top), value & 0xFF,
                    width * 2 * static_cast<std::size_t>(area.bottom - area.top));
        return;
    }
    for (int y = area.top; y < area.bottom; ++y) {
        std::uint16_t* row = target.row(y);
        if (bytesAlike) {
            std::memset(row + area.left, value & 0xFF, width * 2);
        } else {
            std::fill_n(row + area.left, width, value);
        }
    }
}

namespace {

// Truncating toward the first endpoint keeps every step between the two depths; a first
// column before the start is extrapolated to (and kept inside the depth range when drawn).
// a: major coordinates in subpixels.
void planDepth(i64 a0, i64 a1, i64 first, PreparedLine* line) {
    const i64 direction = a1 > a0 ? 1 : -1;
    const i64 length = (a1 - a0) * direction, start = (first * ONE - a0) * direction;
    line->dz = quotientTruncated((line->z1 - line->z0) * ONE, length);
    line->zFirst = line->z0 + quotientTruncated(start * (line->z1 - line->z0), length);
}

} // namespace

bool prepareLine(const ScreenPoint& from, const ScreenPoint& to, std::uint32_t colour,
                 PreparedLine* line) {
    i64 x0, y0, x1, y1;
    if (!snap(from.x, &x0) || !snap(from.y, &y0) || !snap(to.x, &x1) || !snap(to.y, &y1) ||
        std::isnan(from.z) || std::isnan(to.z) || (x0 == x1 && y0 == y1)) {
        return false;
    }
    const bool xMajor = std::llabs(x1 - x0) >= std::llabs(y1 - y0);
    i64 first, past;
    if (xMajor) {
        litColumns(x0, x1, y0, y1, &first, &past);
    } else {
        litColumns(y0, y1, x0, x1, &first, &past);
    }
    if (first == past) {
        return false;
    }
    line->x0 = x0;
    line->y0 = y0;
    line->x1 = x1;
    line->y1 = y1;
    line->z0 = depthFixed(from.z);
    line->z1 = depthFixed(to.z);
    line->colour = 0xFF000000u | (colour & 0x00FFFFFFu);
    line->top = static_cast<int>(floorDiv(std::min(y0, y1), ONE));
    line->bottom = static_cast<int>(floorDiv(std::max(y0, y1), ONE) + 2);
    line->first = static_cast<std::int32_t>(first); // within the coordinate limit
    line->past = static_cast<std::int32_t>(past);
    planDepth(xMajor ? x0 : y0, xMajor ? x1 : y1, first, line);
    if (xMajor) {
        planFirstStep(x0, x1, y0, y1, first, line);
        line->lit = litBounds(y0, y1, first, past, true);
    } else {
        planFirstStep(y0, y1, x0, x1, first, line);
        line->lit = litBounds(x0, x1, first, past, false);
    }
    line->shaded = false;
    return true;
}

Rgb rgbOf(std::uint32_t colour) {
    return {double((colour >> 16) & 0xFF), double((colour >> 8) & 0xFF), double(colour & 0xFF)};
}

bool prepareShadedLine(const ScreenPoint& from, const ScreenPoint& to, Rgb colourFrom, Rgb colourTo,
                       PreparedLine* line) {
    auto packed = [](Rgb c, std::uint32_t* out) {
        auto channel = [](double v) { return v >= 0 && v <= 255 && v == std::floor(v); };
        if (!channel(c.r) || !channel(c.g) || !channel(c.b)) {
            return false;
        }
        *out = unsigned(c.r) << 16 | unsigned(c.g) << 8 | unsigned(c.b);
        return true;
    };
    std::uint32_t solid = 0, other = 0;
    bool same = packed(colourFrom, &solid) && packed(colourTo, &other) && solid == other;
    if (!prepareLine(from, to, solid, line)) {
        return false;
    }
    if (!same) {
        const double larger = std::max(from.rhw, to.rhw);
        line->shaded = true;
        line->shade = {{float(colourFrom.r), float(colourFrom.g), float(colourFrom.b)},
                       {float(colourTo.r), float(colourTo.g), float(colourTo.b)},
                       float(from.rhw / larger),
                       float(to.rhw / larger)};
    }
    return true;
}

namespace {

template <typename Paint>
void walkWith(const LineTarget& target, const PreparedLine& line, const Stepping& s,
              const Walk& walk, Walking walking, const Paint& paint) {
    if (!usesDepth(target)) {
        walkLine<DepthCompare::always, false, false>(s, walk, walking, 0, 0, paint);
        return;
    }
    const i64 zFirst =
        std::min(std::max(line.zFirst + walk.skipped * line.dz, DEPTH_FIXED_MIN), DEPTH_FIXED_MAX);
    walkWithDepth(target.depthMode.compare, s, walk, walking, zFirst, line.dz,
                  target.depthMode.write, paint);
}

void drawWalk(const LineTarget& target, const PreparedLine& line, const Walk& walk, bool xMajor,
              PixelBounds bounds) {
    std::ptrdiff_t row = target.colour.pitchBytes / 4;
    i64 x = xMajor ? walk.majorFirst : walk.minorFirst;
    i64 y = xMajor ? walk.minorFirst : walk.majorFirst;
    Stepping s;
    s.pixels = target.colour.pixels;
    s.depths = target.depth.pixels;
    s.index = static_cast<std::ptrdiff_t>(y * row + x);
    s.major = (xMajor ? 1 : row) * walk.majorDirection;
    s.minor = (xMajor ? row : 1) * walk.minorDirection;
    s.rowStart = static_cast<std::ptrdiff_t>(y * row);
    s.right = bounds.right;
    // A line walks a run at a time when its runs are long enough to pay for it: two steps
    // between carries along rows, where a run is drawn eight pixels at once; eight down a
    // column, where each pixel is still drawn alone and shorter runs only add each run's end.
    const bool inRuns = walk.count > 1 && (xMajor ? 2 : 8) * walk.increment <= walk.denominator;
    const Walking walking = !inRuns  ? Walking::steps
                            : xMajor ? Walking::rowRuns
                                     : Walking::columnRuns;
    if (line.shaded) {
        walkWith(target, line, s, walk, walking,
                 ShadedPaint{&line.shade, walk.start + walk.skipped * ONE, walk.length});
    } else {
        walkWith(target, line, s, walk, walking, line.colour);
    }
}

// The line's steps inside the bounds; prepareLine's walk when they cut none of them.
bool walkWithin(const PreparedLine& line, PixelBounds bounds, bool xMajor, Walk* walk) {
    const i64 x0 = line.x0, y0 = line.y0, x1 = line.x1, y1 = line.y1;
    if (covers(bounds, line.lit)) {
        *walk = xMajor ? wholeWalk(x0, x1, y0, y1, line) : wholeWalk(y0, y1, x0, x1, line);
        return true;
    }
    return xMajor ? planWalk(x0, x1, y0, y1, line.first, line.past, bounds.left, bounds.right - 1,
                             bounds.top, bounds.bottom - 1, walk)
                  : planWalk(y0, y1, x0, x1, line.first, line.past, bounds.top, bounds.bottom - 1,
                             bounds.left, bounds.right - 1, walk);
}

// The walk less its first step.
Walk pastFirstStep(Walk walk) {
    walk.majorFirst += walk.majorDirection;
    walk.remainder += walk.increment;
    if (walk.remainder >= walk.denominator) {
        walk.remainder -= walk.denominator;
        walk.minorFirst += walk.minorDirection;
    }
    --walk.count;
    ++walk.skipped;
    return walk;
}

} // namespace

bool drawPreparedLine(const LineTarget& target, const PreparedLine& line) {
    if (target.colour.pixels == nullptr || !rowsMatch(target)) {
        return false;
    }
    if (usesDepth(target) && target.depthMode.compare == DepthCompare::never) {
        return false;
    }
    PixelBounds bounds = drawableBounds(target);
    if (isEmpty(bounds)) {
        return false;
    }
    const bool xMajor = std::llabs(line.x1 - line.x0) >= std::llabs(line.y1 - line.y0);
    Walk walk;
    if (!walkWithin(line, bounds, xMajor, &walk)) {
        return false;
    }
    // A first column before the start is drawn on its own, its depth kept in range.
    if (walk.start < 0 && walk.skipped == 0) {
        Walk lead = walk;
        lead.count = 1;
        drawWalk(target, line, lead, xMajor, bounds);
        if (walk.count == 1) {
            return true;
        }
        walk = pastFirstStep(walk);
    }
    drawWalk(target, line, walk, xMajor, bounds);
    return true;
}

void drawLine(const LineTarget& target, ScreenPoint from, ScreenPoint to, std::uint32_t colour) {
    PreparedLine line;
    if (prepareLine(from, to, colour, &line)) {
        drawPreparedLine(target, line);
    }
}
