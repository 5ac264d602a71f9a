#include "d3d9/stretch.h"

#include "d3d9/block_marks.h"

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

using Span = StretchSpan;
using Run = StretchRun;

constexpr int GROUP = 16; // destination columns looked at together by restretchMarked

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

// The runs of each group of destination columns, a copy never reaching past its group.
void planColumns(const std::vector<Span>& spans, StretchPlan* plan) {
    std::vector<Run>& runs = plan->runs;
    for (int x = 0; x < static_cast<int>(spans.size()); ++x) {
        const Span s = spans[static_cast<std::size_t>(x)];
        if (x % GROUP == 0) {
            plan->groupRuns.push_back(runs.size());
            plan->groupColumns.push_back({s.first, 0});
        }
        StretchSpan& columns = plan->groupColumns.back();
        columns.count = s.first + s.count - columns.first;
        Run* last = runs.size() > plan->groupRuns.back() ? &runs.back() : nullptr;
        if (s.count > 1) {
            runs.push_back({x, s.first, s.count, false});
        } else if (last != nullptr && last->copy && last->from + last->length == s.first) {
            ++last->length;
        } else {
            runs.push_back({x, s.first, 1, true});
        }
    }
    plan->groupRuns.push_back(runs.size());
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

// Runs [first, past) of a row.
void stretchRow(const std::uint32_t* from, const Run* first, const Run* past, std::uint32_t* to) {
    for (const Run* r = first; r != past; ++r) {
        const Run& run = *r;
        if (run.copy) {
            // Copies split only where groups meet join up again: one call for the lot.
            int length = run.length;
            while (r + 1 != past && r[1].copy && r[1].to == run.to + length &&
                   r[1].from == run.from + length) {
                length += (++r)->length;
            }
            std::memcpy(to + run.to, from + run.from, static_cast<std::size_t>(length) * 4);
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

// The row of source pixels destination row y takes: the source row itself, or rows merged
// into `merged`.
const std::uint32_t* rowFor(const StretchPlan& plan, const ConstPixelRect& from, int y,
                            std::vector<std::uint32_t>* merged) {
    const Span span = plan.rows[static_cast<std::size_t>(y)];
    const std::uint32_t* row = sourceRow(from, span.first);
    if (span.count == 1) {
        return row;
    }
    merged->assign(row, row + from.width);
    for (int k = 1; k < span.count; ++k) {
        maxInto(merged->data(), sourceRow(from, span.first + k), from.width);
    }
    return merged->data();
}

// The marks of source row y by column block (columns [16 j, 16 j + 16)), with `bit` alone
// kept: the block marks themselves when rows start on a block, else gathered into `scratch`.
const std::uint8_t* columnMarks(const StretchPlan& plan, int y, const std::uint8_t* blockMarks,
                                std::uint8_t bit, std::vector<std::uint8_t>* scratch) {
    const std::size_t width = std::size_t(plan.fromWidth);
    const std::size_t rowStart = std::size_t(y) * width;
    const std::size_t columnBlocks = blocksFor(width);
    scratch->resize(columnBlocks);
    for (std::size_t j = 0; j < columnBlocks; ++j) {
        const std::size_t first = rowStart + (j << BLOCK_SHIFT);
        const std::size_t last = std::min(first + BLOCK_ELEMENTS, rowStart + width) - 1;
        (*scratch)[j] = (blockMarks[first >> BLOCK_SHIFT] | blockMarks[last >> BLOCK_SHIFT]) & bit;
    }
    return scratch->data();
}

// One bit per group of destination columns.
class GroupSet {
  public:
    explicit GroupSet(std::size_t groups) : words((groups + 63) / 64) {}
    void clear() { std::fill(words.begin(), words.end(), 0); }
    void addWord(std::size_t word, std::uint64_t bits) { words[word] |= bits; }
    bool has(std::size_t g) const { return (words[g >> 6] >> (g & 63)) & 1; }
    bool isEmpty() const {
        return std::all_of(words.begin(), words.end(), [](std::uint64_t w) { return w == 0; });
    }
    // The first group at or after g that is in the set (or, when `in` is false, not in it).
    std::size_t next(std::size_t g, bool in) const {
        for (std::size_t w = g >> 6; w < words.size(); ++w) {
            std::uint64_t bits = in ? words[w] : ~words[w];
            if (w == g >> 6) {
                bits &= ~std::uint64_t(0) << (g & 63);
            }
            if (bits != 0) {
                return (w << 6) + std::size_t(__builtin_ctzll(bits));
            }
        }
        return words.size() << 6;
    }

  private:
    std::vector<std::uint64_t> words;
};

// The groups that read marked pixels of the source rows destination row y takes.
void markedGroups(const StretchPlan& plan, int y, const std::uint8_t* blockMarks, std::uint8_t bit,
                  std::vector<std::uint8_t>* scratch, GroupSet* groups) {
    groups->clear();
    const Span rows = plan.rows[static_cast<std::size_t>(y)];
    const std::size_t columnBlocks = plan.blockGroups.size();
    const bool rowsOnBlocks = plan.fromWidth % int(BLOCK_ELEMENTS) == 0;
    for (int k = 0; k < rows.count; ++k) {
        const int r = rows.first + k;
        const std::uint8_t* marks =
            rowsOnBlocks
                ? blockMarks + ((std::size_t(r) * std::size_t(plan.fromWidth)) >> BLOCK_SHIFT)
                : columnMarks(plan, r, blockMarks, bit, scratch);
        // Marked blocks come in order and so do their groups: bits gather in a register
        // until the word changes.
        std::size_t word = 0;
        std::uint64_t bits = 0;
        forEachMarked(marks, columnBlocks, bit, [&](std::size_t j) {
            const Span reading = plan.blockGroups[j];
            for (int g = reading.first; g < reading.first + reading.count; ++g) {
                if (std::size_t(g) >> 6 != word) {
                    groups->addWord(word, bits);
                    word = std::size_t(g) >> 6;
                    bits = 0;
                }
                bits |= std::uint64_t(1) << (g & 63);
            }
        });
        groups->addWord(word, bits);
    }
}

} // namespace

StretchPlan planStretch(int fromWidth, int fromHeight, int toWidth, int toHeight) {
    StretchPlan plan;
    plan.fromWidth = fromWidth;
    plan.fromHeight = fromHeight;
    plan.toWidth = toWidth;
    plan.toHeight = toHeight;
    plan.rows = spansFor(fromHeight, toHeight);
    planColumns(spansFor(fromWidth, toWidth), &plan);
    plan.blockGroups.assign(blocksFor(std::size_t(fromWidth)), {0, 0});
    for (int g = 0; g < static_cast<int>(plan.groupColumns.size()); ++g) {
        const Span columns = plan.groupColumns[std::size_t(g)];
        const int firstBlock = columns.first >> BLOCK_SHIFT;
        const int lastBlock = (columns.first + columns.count - 1) >> BLOCK_SHIFT;
        for (int j = firstBlock; j <= lastBlock; ++j) {
            StretchSpan& reading = plan.blockGroups[std::size_t(j)];
            reading = reading.count == 0 ? StretchSpan{g, 1}
                                         : StretchSpan{reading.first, g - reading.first + 1};
        }
    }
    return plan;
}

void stretchWithPlan(const StretchPlan& plan, const ConstPixelRect& from, const PixelRect& to) {
    // Rows that share a destination row are merged first, so that the destination, the
    // window's memory, is only ever written, in order.
    std::vector<std::uint32_t> merged;
    const Run* first = plan.runs.data();
    const Run* past = first + plan.runs.size();
    for (int y = 0; y < to.height; ++y) {
        stretchRow(rowFor(plan, from, y, &merged), first, past, targetRow(to, y));
    }
}

void restretchMarked(const StretchPlan& plan, const ConstPixelRect& from, const PixelRect& to,
                     const std::uint8_t* blockMarks, std::uint8_t bit) {
    const std::size_t groupCount = plan.groupColumns.size();
    GroupSet groups(groupCount);
    std::vector<std::uint32_t> merged;
    std::vector<std::uint8_t> scratch;
    for (int y = 0; y < to.height; ++y) {
        markedGroups(plan, y, blockMarks, bit, &scratch, &groups);
        if (groups.isEmpty()) {
            continue;
        }
        const std::uint32_t* row = rowFor(plan, from, y, &merged);
        std::uint32_t* out = targetRow(to, y);
        for (std::size_t g = groups.next(0, true); g < groupCount;) {
            const std::size_t past = std::min(groups.next(g, false), groupCount);
            stretchRow(row, plan.runs.data() + plan.groupRuns[g],
                       plan.runs.data() + plan.groupRuns[past], out);
            g = groups.next(past, true);
        }
    }
}

void stretchToFit(const ConstPixelRect& from, const PixelRect& to) {
    if (isEmpty(from.width, from.height, from.pixels) || isEmpty(to.width, to.height, to.pixels)) {
        return;
    }
    stretchWithPlan(planStretch(from.width, from.height, to.width, to.height), from, to);
}
