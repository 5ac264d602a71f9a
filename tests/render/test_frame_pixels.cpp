// The first frame's pixels on the software device, against where an independent
// double-precision projection of the scene puts its lines.
#include "graphics/device.h"
#include "graphics/graphics_handles.h"
#include "scene/frame.h"
#include "scene/scene_state.h"
#include "tests/support/image_compare.h"
#include "tests/support/scene_fixture.h"

#include <cmath>
#include <vector>

namespace {

const std::uint32_t BLACK = 0x000000, GREEN = 0x00FF00, YELLOW = 0xFFFF00;

struct Vec {
    double x, y, z;
};
Vec operator-(Vec a, Vec b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec operator+(Vec a, Vec b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec operator*(Vec a, double s) {
    return {a.x * s, a.y * s, a.z * s};
}
double dot(Vec a, Vec b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec cross(Vec a, Vec b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec normal(Vec a) {
    return a * (1.0 / std::sqrt(dot(a, a)));
}

struct ScreenPoint {
    double x, y;
};

// Eye at (3, 3, -20) looking at the origin, 45-degree vertical field, 800 x 600.
class Camera {
  public:
    Camera(Vec eye, double aspect) : eye(eye), aspect(aspect) {
        zAxis = normal(Vec{0, 0, 0} - eye);
        xAxis = normal(cross({0, 1, 0}, zAxis));
        yAxis = cross(zAxis, xAxis);
    }
    ScreenPoint project(Vec world) const {
        Vec v = world - eye;
        double x = dot(v, xAxis), y = dot(v, yAxis), z = dot(v, zAxis);
        double yScale = 1.0 / std::tan(M_PI / 8);
        double xScale = yScale / aspect;
        return {(1 + x * xScale / z) * 400, (1 - y * yScale / z) * 300};
    }

  private:
    Vec eye, xAxis, yAxis, zAxis;
    double aspect;
};

struct Segment {
    Vec from, to;
    std::uint32_t colour;
};

std::vector<Segment> sceneSegments() {
    std::vector<Segment> segments;
    for (int i = 0; i < 40; ++i) {
        double at = -10 + 0.5 * i;
        segments.push_back({{at, 0, -10}, {at, 0, 10}, GREEN});
        segments.push_back({{-10, 0, at}, {10, 0, at}, GREEN});
    }
    const Vec centres[9] = {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {0, 3, 0}, {0, 4, 0},
                            {1, 2, 0}, {2, 2, 0}, {1, 4, 0}, {2, 4, 0}};
    for (const Vec& c : centres) {
        for (int axis = 0; axis < 3; ++axis) {
            for (int a = -1; a <= 1; a += 2) {
                for (int b = -1; b <= 1; b += 2) {
                    double u[3] = {0, 0, 0}, w[3] = {0, 0, 0};
                    u[(axis + 1) % 3] = 0.5 * a;
                    u[(axis + 2) % 3] = 0.5 * b;
                    w[0] = u[0], w[1] = u[1], w[2] = u[2];
                    u[axis] = -0.5;
                    w[axis] = 0.5;
                    segments.push_back(
                        {c + Vec{u[0], u[1], u[2]}, c + Vec{w[0], w[1], w[2]}, YELLOW});
                }
            }
        }
    }
    return segments;
}

double distanceToSegment(ScreenPoint p, ScreenPoint a, ScreenPoint b) {
    double dx = b.x - a.x, dy = b.y - a.y;
    double length2 = dx * dx + dy * dy;
    double t = length2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0;
    t = std::fmax(0, std::fmin(1, t));
    double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return std::sqrt(ex * ex + ey * ey);
}

bool inside(const Image& image, int x, int y) {
    return x >= 0 && y >= 0 && x < image.width && y < image.height;
}

bool colourNear(const Image& image, ScreenPoint p, std::uint32_t colour) {
    int cx = static_cast<int>(std::floor(p.x + 0.5)), cy = static_cast<int>(std::floor(p.y + 0.5));
    for (int y = cy - 1; y <= cy + 1; ++y) {
        for (int x = cx - 1; x <= cx + 1; ++x) {
            if (inside(image, x, y) && image.at(x, y) == colour) {
                return true;
            }
        }
    }
    return false;
}

using FramePixels = HeadlessSceneTest;

TEST_F(FramePixels, FirstFrameShowsTheGridAndTheFigureWhereTheMatricesPutThem) {
    drawFrame();
    Image image = readBackBuffer(device);
    ASSERT_EQ(image.width, 800);
    ASSERT_EQ(image.height, 600);

    Camera camera({3, 3, -20}, 800.0 / 600.0);
    std::vector<Segment> segments = sceneSegments();
    std::vector<std::pair<ScreenPoint, ScreenPoint>> projected;
    for (const Segment& s : segments) {
        projected.push_back({camera.project(s.from), camera.project(s.to)});
    }

    Image diff = image;
    int misplaced = 0, missing = 0, lit = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            std::uint32_t pixel = image.at(x, y);
            diff.pixels[y * 800 + x] = 0;
            if (pixel == BLACK) {
                continue;
            }
            ++lit;
            bool nearLine = false;
            for (std::size_t i = 0; i < segments.size() && !nearLine; ++i) {
                nearLine = segments[i].colour == pixel &&
                           distanceToSegment({double(x), double(y)}, projected[i].first,
                                             projected[i].second) <= 1.0;
            }
            if (!nearLine) {
                ++misplaced;
                diff.pixels[y * 800 + x] = 0xFF0000;
            }
        }
    }
    // Every line is drawn along its length: sample each, skipping where others cross it.
    for (std::size_t i = 0; i < segments.size(); ++i) {
        for (int k = 1; k < 20; ++k) {
            double t = k / 20.0;
            ScreenPoint p = {
                projected[i].first.x + t * (projected[i].second.x - projected[i].first.x),
                projected[i].first.y + t * (projected[i].second.y - projected[i].first.y)};
            if (p.x < 1 || p.y < 1 || p.x > image.width - 2 || p.y > image.height - 2) {
                continue;
            }
            bool crossed = false;
            for (std::size_t j = 0; j < segments.size() && !crossed; ++j) {
                crossed = segments[j].colour != segments[i].colour &&
                          distanceToSegment(p, projected[j].first, projected[j].second) < 2.5;
            }
            if (!crossed && !colourNear(image, p, segments[i].colour)) {
                ++missing;
                int px = int(std::floor(p.x + 0.5)), py = int(std::floor(p.y + 0.5));
                if (inside(image, px, py)) {
                    diff.pixels[py * 800 + px] = 0x0000FF;
                }
            }
        }
    }
    EXPECT_GT(lit, 5000);
    EXPECT_EQ(misplaced, 0) << "lit pixels away from every line of their colour";
    EXPECT_EQ(missing, 0) << "line samples with no pixel of the line's colour nearby";
    if (misplaced || missing) {
        saveFailureImages("first_frame", image, diff);
    }
    EXPECT_EQ(image.at(0, 0), BLACK);
    EXPECT_EQ(image.at(799, 599), BLACK);
}

TEST_F(FramePixels, DegenerateViewAndProjectionsNeitherCrashNorStickAfterARealSize) {
    drawFrame();
    rotationAngle = 0.0f;
    Image normal = readBackBuffer(device);

    cameraOffsetX = -3.0f; // eye straight above the origin: the view is degenerate
    cameraOffsetZ = 20.0f;
    drawFrame();
    cameraOffsetX = cameraOffsetY = cameraOffsetZ = -3.0f; // eye at the origin itself
    drawFrame();
    cameraOffsetX = cameraOffsetY = cameraOffsetZ = 0.0f;
    applyProjection(800, 0); // infinite aspect
    drawFrame();
    applyProjection(0, 0); // minimised: NaN aspect
    drawFrame();
    for (std::uint32_t pixel : readBackBuffer(device).pixels) {
        ASSERT_TRUE(pixel == BLACK || pixel == GREEN || pixel == YELLOW) << std::hex << pixel;
    }

    applyProjection(800, 600);
    rotationAngle = 0.0f;
    drawFrame();
    EXPECT_EQ(readBackBuffer(device).pixels, normal.pixels);
}

} // namespace
