#include "d3d9/pipeline.h"

#include "d3d9/device_parameters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

bool isFinite(const ClipPoint& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(p.w);
}

ClipPoint lerp(const ClipPoint& a, const ClipPoint& b, double t) {
    return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z),
            a.w + t * (b.w - a.w)};
}

// How far past the band's centre a line may go, in pixels, before it is cut. It is far
// enough that it is never seen, near enough that the rasterizer takes every coordinate exactly.
constexpr double GUARD_BAND = 1 << 19;

// Where the band is centred on each axis: the viewport's centre, held within the largest
// back buffer. So a viewport reaching far past its target still has the target inside.
constexpr double BAND_CENTRE_LIMIT = MAX_BACK_BUFFER_SIDE;

// The guard band in x / w and y / w: low <= x / w <= high, half a million pixels each side
// of its centre. Lines are cut to the viewport's pixels by the rasterizer, exactly; the band
// only keeps screen coordinates inside what it takes.
struct GuardBand {
    double xLow, xHigh, yLow, yHigh;
};

GuardBand guardBandOf(const D3DVIEWPORT9& viewport) {
    const double width = std::max<DWORD>(viewport.Width, 1);
    const double height = std::max<DWORD>(viewport.Height, 1);
    const double centreX = viewport.X + width / 2, centreY = viewport.Y + height / 2;
    // 0 exactly for a viewport centred inside the limit, which keeps its band symmetric.
    const double shiftX = (std::min(centreX, BAND_CENTRE_LIMIT) - centreX) * 2 / width;
    const double shiftY = -(std::min(centreY, BAND_CENTRE_LIMIT) - centreY) * 2 / height;
    const double x = 2 * GUARD_BAND / width, y = 2 * GUARD_BAND / height;
    return {shiftX - x, shiftX + x, shiftY - y, shiftY + y};
}

// Signed distances to the near and far planes and to the guard band's four sides; inside
// when all are >= 0.
void planeDistances(const ClipPoint& p, const GuardBand& guard, double d[6]) {
    d[0] = p.z;
    d[1] = p.w - p.z;
    d[2] = p.x - guard.xLow * p.w;
    d[3] = guard.xHigh * p.w - p.x;
    d[4] = p.y - guard.yLow * p.w;
    d[5] = guard.yHigh * p.w - p.y;
}

struct LineVertex {
    float x, y, z;
    std::uint32_t colour;
};

static_assert(sizeof(LineVertex) == LINE_VERTEX_BYTES);

LineVertex readVertex(const unsigned char* at) {
    LineVertex v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

Rgb lerp(const Rgb& a, const Rgb& b, double t) {
    return {a.r + t * (b.r - a.r), a.g + t * (b.g - a.g), a.b + t * (b.b - a.b)};
}

// Cuts the segment to 0 <= z <= w and to the guard band (Liang-Barsky in homogeneous
// coordinates). Returns false when nothing is left, or when a coordinate is not finite or the
// piece left has no positive w. A segment inside all planes is left untouched. `enterAt` and
// `leaveAt`, when both given, get where the piece left begins and ends along it.
bool clipInPlace(ClipPoint* from, ClipPoint* to, const GuardBand& guard, double* enterAt,
                 double* leaveAt) {
    if (!isFinite(*from) || !isFinite(*to)) {
        return false;
    }
    double d0[6], d1[6];
    planeDistances(*from, guard, d0);
    planeDistances(*to, guard, d1);
    double enter = 0.0, leave = 1.0;
    for (int i = 0; i < 6; ++i) {
        if (d0[i] < 0 && d1[i] < 0) {
            return false;
        }
        if (d0[i] < 0) {
            enter = std::fmax(enter, d0[i] / (d0[i] - d1[i]));
        } else if (d1[i] < 0) {
            leave = std::fmin(leave, d0[i] / (d0[i] - d1[i]));
        }
    }
    if (!(enter <= leave)) {
        return false;
    }
    if (enterAt != nullptr && leaveAt != nullptr) {
        *enterAt = enter;
        *leaveAt = leave;
    }
    ClipPoint a = *from, b = *to;
    *from = enter > 0 ? lerp(a, b, enter) : a;
    *to = leave < 1 ? lerp(a, b, leave) : b;
    return from->w > 0 && to->w > 0 && isFinite(*from) && isFinite(*to);
}

// Divides by w and maps by the viewport, rhw left alone; false when the result is not finite.
bool mapToScreen(const ClipPoint& p, const D3DVIEWPORT9& viewport, ScreenPoint* screen) {
    double x = p.x / p.w, y = p.y / p.w, z = p.z / p.w;
    screen->x = viewport.X + (1.0 + x) * viewport.Width * 0.5;
    screen->y = viewport.Y + (1.0 - y) * viewport.Height * 0.5;
    screen->z = viewport.MinZ + z * (static_cast<double>(viewport.MaxZ) - viewport.MinZ);
    return std::isfinite(screen->x) && std::isfinite(screen->y) && std::isfinite(screen->z);
}

bool prepareSolid(ClipPoint from, ClipPoint to, std::uint32_t colour, const D3DVIEWPORT9& viewport,
                  const GuardBand& guard, PreparedLine* line) {
    ScreenPoint a, b;
    return clipInPlace(&from, &to, guard, nullptr, nullptr) && mapToScreen(from, viewport, &a) &&
           mapToScreen(to, viewport, &b) && prepareLine(a, b, colour, line);
}

// A cut moves an end's colour with it: colours are linear in clip space.
bool prepareShaded(ClipPoint from, ClipPoint to, Rgb colourFrom, Rgb colourTo,
                   const D3DVIEWPORT9& viewport, const GuardBand& guard, PreparedLine* line) {
    ScreenPoint a, b;
    double enter, leave;
    if (!clipInPlace(&from, &to, guard, &enter, &leave) || !mapToScreen(from, viewport, &a) ||
        !mapToScreen(to, viewport, &b)) {
        return false;
    }
    a.rhw = 1.0 / from.w;
    b.rhw = 1.0 / to.w;
    return prepareShadedLine(a, b, lerp(colourFrom, colourTo, enter),
                             lerp(colourFrom, colourTo, leave), line);
}

// A line's colours as Direct3D's fixed-function stages give them: one for all of it, or one
// at each end. Alpha plays no part.
struct LineColours {
    bool shaded;
    std::uint32_t from, to; // `from` alone when not shaded
};

LineColours coloursOf(std::uint32_t colourFrom, std::uint32_t colourTo, Shading shading) {
    if (shading.lighting) {
        return {false, 0, 0}; // no lights, no ambient
    }
    if (shading.flat || ((colourFrom ^ colourTo) & 0x00FFFFFFu) == 0) {
        return {false, colourFrom, colourFrom};
    }
    return {true, colourFrom, colourTo};
}

bool prepareVisible(ClipPoint from, ClipPoint to, LineColours colours, const D3DVIEWPORT9& viewport,
                    const GuardBand& guard, PreparedLine* line) {
    if (!colours.shaded) {
        return prepareSolid(from, to, colours.from, viewport, guard, line);
    }
    return prepareShaded(from, to, rgbOf(colours.from), rgbOf(colours.to), viewport, guard, line);
}

// A vertex that no plane cuts, mapped once for every line it ends: what clipInPlace and
// mapToScreen give a line both of whose ends are such, it left untouched.
ProjectionScratch::Mapped mapIfInside(const ClipPoint& p, const D3DVIEWPORT9& viewport,
                                      const GuardBand& guard) {
    ProjectionScratch::Mapped v = {};
    if (!isFinite(p) || !(p.w > 0)) {
        return v;
    }
    double d[6];
    planeDistances(p, guard, d);
    for (double distance : d) {
        if (distance < 0) {
            return v;
        }
    }
    v.inside = mapToScreen(p, viewport, &v.screen);
    v.screen.rhw = 1.0 / p.w;
    return v;
}

// prepareVisible for a line whose ends are mapped and cut by no plane. Its colours are
// whole numbers, which prepareShaded's cut at 0 and 1 would leave as they are.
bool prepareMapped(const ScreenPoint& a, const ScreenPoint& b, LineColours colours,
                   PreparedLine* line) {
    if (!colours.shaded) {
        return prepareLine(a, b, colours.from, line);
    }
    return prepareShadedLine(a, b, rgbOf(colours.from), rgbOf(colours.to), line);
}

} // namespace

Matrix4 toMatrix4(const D3DMATRIX& matrix) {
    Matrix4 result;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            result.m[r][c] = matrix.m[r][c];
        }
    }
    return result;
}

Matrix4 multiply(const Matrix4& a, const Matrix4& b) {
    Matrix4 result;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            result.m[r][c] = a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c] +
                             a.m[r][3] * b.m[3][c];
        }
    }
    return result;
}

ClipPoint transformPoint(const Matrix4& m, float x, float y, float z) {
    double v[4];
    for (int c = 0; c < 4; ++c) {
        v[c] = x * m.m[0][c] + y * m.m[1][c] + z * m.m[2][c] + m.m[3][c];
    }
    return {v[0], v[1], v[2], v[3]};
}

void projectLines(const Matrix4& matrix, const unsigned char* first, std::size_t stride,
                  std::size_t count, bool list, const D3DVIEWPORT9& viewport,
                  ProjectionScratch* scratch, std::vector<PreparedLine>* lines, Shading shading) {
    std::vector<ClipPoint>& points = scratch->points;
    std::vector<ProjectionScratch::Mapped>& mapped = scratch->mapped;
    points.resize(count);
    mapped.resize(count);
    const GuardBand guard = guardBandOf(viewport);
    for (std::size_t i = 0; i < count; ++i) {
        LineVertex v = readVertex(first + i * stride);
        points[i] = transformPoint(matrix, v.x, v.y, v.z);
        mapped[i] = mapIfInside(points[i], viewport, guard);
    }
    std::size_t step = list ? 2 : 1;
    for (std::size_t i = 0; i + 1 < count; i += step) {
        const LineColours colours = coloursOf(readVertex(first + i * stride).colour,
                                              readVertex(first + (i + 1) * stride).colour, shading);
        PreparedLine line;
        const bool kept =
            mapped[i].inside && mapped[i + 1].inside
                ? prepareMapped(mapped[i].screen, mapped[i + 1].screen, colours, &line)
                : prepareVisible(points[i], points[i + 1], colours, viewport, guard, &line);
        if (kept) {
            lines->push_back(line);
        }
    }
}
