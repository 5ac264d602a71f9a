#include "d3d9/stretch.h"

#include <cstddef>
#include <cstring>
#include <vector>

// Destination pixel x takes source pixel floor((x + 1/2) * from.width / to.width): the source
// pixel under the destination pixel's centre. Walked with an exact integer quotient and
// remainder, so there are no divisions per pixel; the columns are worked out once per call,
// as runs of consecutive source pixels. Rows
// likewise; a repeated source row is a copy of the destination row before it.

namespace {

using i64 = std::int64_t;

// Source index of destination index i, stepped one destination index at a time.
class NearestStep {
  public:
    NearestStep(int fromSize, int toSize)
        : denominator(2 * static_cast<i64>(toSize)),
          stepQuotient(2 * static_cast<i64>(fromSize) / denominator),
          stepRemainder(2 * static_cast<i64>(fromSize) % denominator),
          quotient(fromSize / denominator), remainder(fromSize % denominator) {}

    int index() const { return static_cast<int>(quotient); }

    void next() {
        quotient += stepQuotient;
        remainder += stepRemainder;
        if (remainder >= denominator) {
            remainder -= denominator;
            ++quotient;
        }
    }

  private:
    i64 denominator, stepQuotient, stepRemainder, quotient, remainder;
};

const std::uint32_t* sourceRow(const ConstPixelRect& from, int y) {
    return reinterpret_cast<const std::uint32_t*>(
        reinterpret_cast<const unsigned char*>(from.pixels) +
        static_cast<std::ptrdiff_t>(y) * from.pitchBytes);
}

std::uint32_t* targetRow(const PixelRect& to, int y) {
    return reinterpret_cast<std::uint32_t*>(reinterpret_cast<unsigned char*>(to.pixels) +
                                            static_cast<std::ptrdiff_t>(y) * to.pitchBytes);
}

// Destination columns [to, to + length) take source columns [from, from + length).
struct Run {
    int to, from, length;
};

// The columns as runs of consecutive source columns, worked out once for every row. When
// shrinking a little, as Present mostly does, rows are a few long copies.
std::vector<Run> columnRuns(int fromWidth, int toWidth) {
    std::vector<Run> runs;
    NearestStep column(fromWidth, toWidth);
    for (int x = 0; x < toWidth; ++x, column.next()) {
        Run* last = runs.empty() ? nullptr : &runs.back();
        if (last != nullptr && last->from + last->length == column.index()) {
            ++last->length;
        } else {
            runs.push_back({x, column.index(), 1});
        }
    }
    return runs;
}

void stretchRow(const std::uint32_t* from, const std::vector<Run>& runs, std::uint32_t* to) {
    for (const Run& run : runs) {
        if (run.length == 1) {
            to[run.to] = from[run.from];
        } else {
            std::memcpy(to + run.to, from + run.from, static_cast<std::size_t>(run.length) * 4);
        }
    }
}

bool isEmpty(int width, int height, const void* pixels) {
    return width <= 0 || height <= 0 || pixels == nullptr;
}

} // namespace

void stretchNearest(const ConstPixelRect& from, const PixelRect& to) {
    if (isEmpty(from.width, from.height, from.pixels) || isEmpty(to.width, to.height, to.pixels)) {
        return;
    }
    const std::vector<Run> runs = columnRuns(from.width, to.width);
    NearestStep row(from.height, to.height);
    int previous = -1;
    for (int y = 0; y < to.height; ++y, row.next()) {
        std::uint32_t* out = targetRow(to, y);
        if (row.index() == previous) {
            std::memcpy(out, targetRow(to, y - 1), static_cast<std::size_t>(to.width) * 4);
        } else {
            stretchRow(sourceRow(from, row.index()), runs, out);
        }
        previous = row.index();
    }
}
