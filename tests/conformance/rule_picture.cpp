#include "tests/conformance/rule_picture.h"

#include "tests/support/line_reference.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <set>

namespace {

struct ClipPoint {
    double x, y, z, w;
};

struct ScreenPoint3 {
    double x, y, z;
};

struct Rgb {
    double r, g, b;
};

// A line after clipping and the viewport: its screen endpoints and their colours.
struct ScreenSegment {
    ScreenPoint3 from, to;
    Rgb fromColour, toColour;
};

struct DepthState {
    bool test;
    bool write;
    int compare; // D3DCMP_*
};

const double SNAP = 1.0 / 256; // the rule snaps endpoints to 1/256 pixel
const int DEPTH_MARGIN = 2;    // D16 steps within which rounding may decide a depth test

void multiply(double p[4], const double m[4][4]) {
    double out[4];
    for (int c = 0; c < 4; ++c) {
        out[c] = p[0] * m[0][c] + p[1] * m[1][c] + p[2] * m[2][c] + p[3] * m[3][c];
    }
    std::copy(out, out + 4, p);
}

ClipPoint transform(const ProbeVertex& v, const CaseMatrices& m) {
    double p[4] = {v.x, v.y, v.z, 1.0};
    multiply(p, m.world);
    multiply(p, m.view);
    multiply(p, m.projection);
    return ClipPoint{p[0], p[1], p[2], p[3]};
}

ClipPoint lerp(const ClipPoint& a, const ClipPoint& b, double t) {
    return ClipPoint{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                     a.w + (b.w - a.w) * t};
}

Rgb lerp(const Rgb& a, const Rgb& b, double t) {
    return Rgb{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// The part [t0, t1] of a..b inside 0 <= z <= w; false when nothing is left.
bool clipToDepthRange(const ClipPoint& a, const ClipPoint& b, double* t0, double* t1) {
    *t0 = 0;
    *t1 = 1;
    const double distances[2][2] = {{a.z, b.z}, {a.w - a.z, b.w - b.z}};
    for (const auto& d : distances) {
        if (d[0] < 0 && d[1] < 0) {
            return false;
        }
        if (d[0] < 0) {
            *t0 = std::max(*t0, d[0] / (d[0] - d[1]));
        } else if (d[1] < 0) {
            *t1 = std::min(*t1, d[0] / (d[0] - d[1]));
        }
    }
    return *t0 <= *t1;
}

// Windows widens a depth range narrower than 0.001 to that (visual.c's test_viewport).
ScreenPoint3 toScreen(const ClipPoint& c, const ProbeViewport& v) {
    double x = c.x / c.w, y = c.y / c.w, z = c.z / c.w;
    const float maxZ = std::max(v.maxZ, v.minZ + 0.001f);
    return ScreenPoint3{v.x + (1 + x) * v.width / 2.0, v.y + (1 - y) * v.height / 2.0,
                        v.minZ + z * (double(maxZ) - v.minZ)};
}

Rgb rgbOf(std::uint32_t colour) {
    return Rgb{double((colour >> 16) & 0xff), double((colour >> 8) & 0xff), double(colour & 0xff)};
}

std::uint32_t packed(const Rgb& c) {
    auto channel = [](double v) {
        return static_cast<std::uint32_t>(std::lround(std::min(255.0, std::max(0.0, v))));
    };
    return (channel(c.r) << 16) | (channel(c.g) << 8) | channel(c.b);
}

bool screenSegment(const ProbeVertex& a, const ProbeVertex& b, const ProbeCase& probeCase,
                   const CaseMatrices& matrices, ScreenSegment* out) {
    ClipPoint ca = transform(a, matrices), cb = transform(b, matrices);
    double t0, t1;
    if (!clipToDepthRange(ca, cb, &t0, &t1)) {
        return false;
    }
    ClipPoint from = lerp(ca, cb, t0), to = lerp(ca, cb, t1);
    if (!(from.w > 0) || !(to.w > 0)) {
        return false;
    }
    Rgb colourA = rgbOf(a.colour), colourB = rgbOf(b.colour);
    out->from = toScreen(from, probeCase.viewport);
    out->to = toScreen(to, probeCase.viewport);
    out->fromColour = lerp(colourA, colourB, t0);
    out->toColour = lerp(colourA, colourB, t1);
    return true;
}

int depthValue(double z) {
    return static_cast<int>(std::lround(std::min(1.0, std::max(0.0, z)) * 65535));
}

class Painter {
  public:
    explicit Painter(const ProbeCase& probeCase)
        : probeCase_(probeCase), depth_(PIXELS, depthValue(probeCase.clearZ)) {
        picture_.colour.assign(PIXELS, probeCase.clearColour & 0xffffff);
        picture_.judged.assign(PIXELS, true);
        picture_.knownWineDeparture.assign(PIXELS, false);
        const ProbeViewport& v = probeCase.viewport;
        bounds_ = PixelBounds{int(v.x), int(v.y), std::min(PROBE_WIDTH, int(v.x + v.width)),
                              std::min(PROBE_HEIGHT, int(v.y + v.height))};
    }

    void draw(const ScreenSegment& s, const DepthState& depth, bool flat, bool black) {
        std::vector<Pixel> pixels =
            referenceLinePixels(s.from.x, s.from.y, s.to.x, s.to.y, bounds_);
        if (!probeCase_.exact) {
            leaveOutWhatRoundingDecides(s, pixels);
        }
        markWineHabits(s, pixels);
        double dx = s.to.x - s.from.x, dy = s.to.y - s.from.y;
        bool xMajor = std::fabs(dx) >= std::fabs(dy);
        for (const Pixel& p : pixels) {
            double t = xMajor ? (dx != 0 ? (p.x - s.from.x) / dx : 0) : (p.y - s.from.y) / dy;
            t = std::min(1.0, std::max(0.0, t));
            size_t at = index(p.x, p.y);
            int z = depthValue(s.from.z + (s.to.z - s.from.z) * t);
            if (depth.test) {
                if (!probeCase_.exact && std::abs(z - depth_[at]) <= DEPTH_MARGIN) {
                    picture_.judged[at] = false;
                }
                if (!referenceDepthPasses(depth.compare, z, depth_[at])) {
                    continue;
                }
                if (depth.write) {
                    depth_[at] = z;
                }
            }
            Rgb colour = black  ? Rgb{0, 0, 0}
                         : flat ? s.fromColour
                                : lerp(s.fromColour, s.toColour, t);
            picture_.colour[at] = packed(colour);
        }
    }

    RulePicture picture() const { return picture_; }

  private:
    static constexpr size_t PIXELS = size_t(PROBE_WIDTH) * PROBE_HEIGHT;

    static size_t index(int x, int y) { return size_t(y) * PROBE_WIDTH + x; }

    bool inside(int x, int y) const {
        return x >= bounds_.left && x < bounds_.right && y >= bounds_.top && y < bounds_.bottom;
    }

    // Endpoints that come out of a perspective transform are not exact: a pixel that one
    // snapping step of either endpoint lights or leaves dark is not judged.
    void leaveOutWhatRoundingDecides(const ScreenSegment& s, const std::vector<Pixel>& pixels) {
        std::set<Pixel> all(pixels.begin(), pixels.end());
        std::set<Pixel> every = all;
        for (int variant = 0; variant < 8; ++variant) {
            double shift = variant % 2 == 0 ? SNAP : -SNAP;
            double coordinates[4] = {s.from.x, s.from.y, s.to.x, s.to.y};
            coordinates[variant / 2] += shift;
            std::vector<Pixel> moved = referenceLinePixels(coordinates[0], coordinates[1],
                                                           coordinates[2], coordinates[3], bounds_);
            std::set<Pixel> movedSet(moved.begin(), moved.end());
            all.insert(moved.begin(), moved.end());
            std::set<Pixel> kept;
            std::set_intersection(every.begin(), every.end(), movedSet.begin(), movedSet.end(),
                                  std::inserter(kept, kept.begin()));
            every = kept;
        }
        for (const Pixel& p : all) {
            if (every.count(p) == 0) {
                picture_.judged[index(p.x, p.y)] = false;
            }
        }
    }

    void mark(int x, int y) {
        if (inside(x, y)) {
            picture_.knownWineDeparture[index(x, y)] = true;
        }
    }

    // The pixels whose diamonds hold the point: one, or two or four on a tie.
    void markPixelsAt(double x, double y) {
        for (int i : {int(std::floor(x + 0.5)), int(std::ceil(x - 0.5))}) {
            for (int j : {int(std::floor(y + 0.5)), int(std::ceil(y - 0.5))}) {
                mark(i, j);
            }
        }
    }

    void markWineHabits(const ScreenSegment& s, const std::vector<Pixel>& pixels) {
        double dx = s.to.x - s.from.x, dy = s.to.y - s.from.y;
        if (dx < 0 || dy < 0) { // its first pixel left out, its last drawn
            markPixelsAt(s.from.x, s.from.y);
            markPixelsAt(s.to.x, s.to.y);
        }
        if (dx * dy > 0 && std::fabs(dx) >= std::fabs(dy)) { // ties to the lower pixel
            for (const Pixel& p : pixels) {
                mark(p.x, p.y - 1);
                mark(p.x, p.y);
                mark(p.x, p.y + 1);
            }
        }
    }

    const ProbeCase& probeCase_;
    PixelBounds bounds_;
    std::vector<int> depth_;
    RulePicture picture_;
};

int orDefault(int value, int documentedDefault) {
    return value == PROBE_KEEP_DEFAULT ? documentedDefault : value;
}

} // namespace

RulePicture rulePicture(const ProbeCase& probeCase, const CaseMatrices& matrices) {
    Painter painter(probeCase);
    // Documented defaults: lighting on, Gouraud shading, depth test and writes on (the probe's
    // devices have a depth buffer).
    bool black = orDefault(probeCase.lighting, 1) != 0;
    bool flat = orDefault(probeCase.shadeMode, PROBE_SHADE_GOURAUD) == PROBE_SHADE_FLAT;
    for (const ProbeDraw& draw : probeCase.draws) {
        DepthState depth = {orDefault(probeCase.zEnable, 1) != 0,
                            orDefault(probeCase.zWriteEnable, 1) != 0, draw.zFunc};
        size_t step = draw.primitive == PROBE_LINELIST ? 2 : 1;
        for (size_t i = 0; i + 1 < draw.vertices.size(); i += step) {
            ScreenSegment segment;
            if (screenSegment(draw.vertices[i], draw.vertices[i + 1], probeCase, matrices,
                              &segment)) {
                painter.draw(segment, depth, flat, black);
            }
        }
    }
    return painter.picture();
}
