/*
 * Colours lines that vary along their length. prepareShadedLine lets prepareLine plan the
 * geometry, then attaches both end colours and their perspective weights, unless the ends match
 * and the line stays solid. While drawing a shaded line, the rasterizer calls shadeAt for each
 * pixel it writes.
 */
#include "d3d9/line_shading.h"

#include <algorithm>
#include <cmath>

std::uint32_t shadeAt(const LineShade& shade, double along, double length) {
    // A first column before the start has a negative `along`, which extrapolates past `from`; the
    // channel clamp bounds the result.
    const double before = length - along;
    // Perspective-correct weights; with equal w they are the plain distances, which keeps
    // an exact half exact.
    double weightFrom = before, weightTo = along, total = length;
    // With weights 1 and 0.5, halfway from 0 to 255 gives 85, not 127.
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
    // Must run before the shade is set, since prepareLine clears `shaded`.
    if (!prepareLine(from, to, solid, line)) {
        return false;
    }
    if (!same) {
        // Only the weights' ratio matters to shadeAt, so the larger is scaled to 1 to fit a float.
        const double larger = std::max(from.rhw, to.rhw);
        line->shaded = true;
        line->shade = {{float(colourFrom.r), float(colourFrom.g), float(colourFrom.b)},
                       {float(colourTo.r), float(colourTo.g), float(colourTo.b)},
                       float(from.rhw / larger),
                       float(to.rhw / larger)};
    }
    return true;
}
