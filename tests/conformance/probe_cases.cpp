#include "tests/conformance/probe_cases.h"

#include <cmath>

namespace {

const std::uint32_t CLEAR_COLOUR = 0xff203050;
const std::uint32_t PALETTE[] = {0xffff5050, 0xff50ff50, 0xff5090ff, 0xffffff50, 0xffff50ff,
                                 0xff50ffff, 0xffffffff, 0xffff9030, 0xff9050ff, 0xff30ff90};
const int PALETTE_SIZE = sizeof(PALETTE) / sizeof(PALETTE[0]);
const float MID_Z = 0.5f;

// splitmix64: the same sequence everywhere, unlike the standard library's distributions.
struct Random {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    int between(int low, int high) { return low + below(high - low + 1); } // inclusive
    // A coordinate in [low, high] on a 1/64 grid: integers, halves and sub-pixel offsets.
    float coordinate(int low, int high, int fractionKind) {
        float whole = static_cast<float>(between(low, high));
        switch (fractionKind) {
        case 0:
            return whole;
        case 1:
            return whole + 0.5f;
        default:
            return whole + static_cast<float>(below(64)) / 64.0f;
        }
    }
};

Random& random() {
    static Random generator = {PROBE_SEED};
    return generator;
}

std::uint32_t colourOf(int index) {
    return PALETTE[index % PALETTE_SIZE];
}

ProbeVertex vertex(float x, float y, std::uint32_t colour, float z = MID_Z) {
    return ProbeVertex{x, y, z, colour};
}

ProbeDraw lineList(std::vector<ProbeVertex> vertices, int zFunc = PROBE_CMP_LESSEQUAL) {
    return ProbeDraw{PROBE_LINELIST, zFunc, vertices};
}

ProbeDraw lineStrip(std::vector<ProbeVertex> vertices, int zFunc = PROBE_CMP_LESSEQUAL) {
    return ProbeDraw{PROBE_LINESTRIP, zFunc, vertices};
}

ProbeDraw oneLine(float x0, float y0, float x1, float y1, std::uint32_t colour) {
    return lineList({vertex(x0, y0, colour), vertex(x1, y1, colour)});
}

ProbeCase baseCase(const std::string& name, std::vector<ProbeDraw> draws) {
    ProbeCase c;
    c.name = name;
    c.viewport = ProbeViewport{0, 0, PROBE_WIDTH, PROBE_HEIGHT, 0.0f, 1.0f};
    c.camera = ProbeCamera::pixels;
    c.clearColour = CLEAR_COLOUR;
    c.clearZ = 1.0f;
    c.zEnable = 1;
    c.zWriteEnable = 1;
    c.shadeMode = PROBE_SHADE_GOURAUD;
    c.lighting = 0;
    c.exact = true;
    c.scene = ProbeSceneCamera{};
    c.draws = draws;
    return c;
}

std::vector<ProbeDraw> randomLines(int count, int low, int high, int fractionKind) {
    std::vector<ProbeDraw> draws;
    Random& r = random();
    for (int i = 0; i < count; ++i) {
        int kind = fractionKind < 0 ? r.below(3) : fractionKind;
        float x0 = r.coordinate(low, high, kind), y0 = r.coordinate(low, high, kind);
        float x1 = r.coordinate(low, high, kind), y1 = r.coordinate(low, high, kind);
        draws.push_back(oneLine(x0, y0, x1, y1, colourOf(i)));
    }
    return draws;
}

// Each octant's direction, with the minor axis at half the major one's length: every other
// step lands exactly halfway between two pixels.
void addTies(std::vector<ProbeCase>& cases) {
    const char* names[] = {"right-down", "right-up", "left-down", "left-up"};
    for (int direction = 0; direction < 4; ++direction) {
        float sx = direction < 2 ? 1.0f : -1.0f;
        float sy = direction % 2 == 0 ? 1.0f : -1.0f;
        cases.push_back(baseCase(std::string("ties-shallow-") + names[direction],
                                 {oneLine(128, 128, 128 + 41 * sx, 128 + 20.5f * sy, colourOf(0)),
                                  oneLine(128, 60, 128 + 60 * sx, 60 + 30 * sy, colourOf(1))}));
        cases.push_back(baseCase(std::string("ties-steep-") + names[direction],
                                 {oneLine(128, 128, 128 + 20.5f * sx, 128 + 41 * sy, colourOf(2)),
                                  oneLine(60, 128, 60 + 30 * sx, 128 + 60 * sy, colourOf(3))}));
    }
    cases.push_back(baseCase("ties-up-left-at-31.5", {oneLine(250, 30, 226, 39, colourOf(4))}));
    for (int n = 0; n < 6; ++n) {
        std::vector<ProbeDraw> draws;
        cases.push_back(
            baseCase("ties-integer-endpoints-" + std::to_string(n), randomLines(10, 8, 248, 0)));
    }
}

void addDiagonals(std::vector<ProbeCase>& cases) {
    cases.push_back(baseCase(
        "diagonal-45-through-centres",
        {oneLine(20, 20, 60, 60, colourOf(0)), oneLine(100, 60, 60, 100, colourOf(1)),
         oneLine(200, 200, 160, 160, colourOf(2)), oneLine(160, 40, 200, 0, colourOf(3))}));
    cases.push_back(
        baseCase("diagonal-45-through-corners", {oneLine(20.5f, 20, 60.5f, 60, colourOf(0)),
                                                 oneLine(100, 60.5f, 60, 100.5f, colourOf(1)),
                                                 oneLine(200.5f, 200, 160.5f, 160, colourOf(2)),
                                                 oneLine(160, 40.5f, 200, 0.5f, colourOf(3))}));
}

void addAxisLines(std::vector<ProbeCase>& cases) {
    cases.push_back(baseCase("vertical-at-x.5", {oneLine(120.5f, 10, 120.5f, 100, colourOf(0)),
                                                 oneLine(140.5f, 100, 140.5f, 10, colourOf(1))}));
    cases.push_back(baseCase("horizontal-at-y.5", {oneLine(10, 60.5f, 100, 60.5f, colourOf(2)),
                                                   oneLine(100, 80.5f, 10, 80.5f, colourOf(3))}));
    cases.push_back(baseCase("axis-at-centres", {oneLine(30, 150, 30, 200, colourOf(0)),
                                                 oneLine(40, 200, 40, 150, colourOf(1)),
                                                 oneLine(60, 150, 110, 150, colourOf(2)),
                                                 oneLine(110, 160, 60, 160, colourOf(3))}));
    cases.push_back(
        baseCase("axis-sub-pixel-ends", {oneLine(150.25f, 150.75f, 150.25f, 200.5f, colourOf(4)),
                                         oneLine(160.75f, 200.25f, 160.75f, 150.5f, colourOf(5)),
                                         oneLine(170.5f, 170.25f, 220.25f, 170.25f, colourOf(6)),
                                         oneLine(220.75f, 180.75f, 170.5f, 180.75f, colourOf(7))}));
}

// Short lines, each in its own 16x16 cell, so that each one's pixels stand alone.
std::vector<ProbeDraw> shortLines(int count, float maxLength, float nudge) {
    std::vector<ProbeDraw> draws;
    Random& r = random();
    for (int i = 0; i < count; ++i) {
        float cx = static_cast<float>(8 + 16 * (i % 15)),
              cy = static_cast<float>(8 + 16 * (i / 15));
        float x0 = cx + static_cast<float>(r.between(-64, 64)) / 64.0f;
        float y0 = cy + static_cast<float>(r.between(-64, 64)) / 64.0f;
        // Offsets on the 1/64 grid, no trigonometry: both builds must make the same table.
        int reach = static_cast<int>(maxLength * 64);
        float x1 = x0 + static_cast<float>(r.between(-reach, reach)) / 64.0f;
        float y1 = y0 + static_cast<float>(r.between(-reach, reach)) / 64.0f;
        if (nudge != 0) {
            x0 = std::round(x0) + nudge * static_cast<float>(r.between(-1, 1));
            y0 = std::round(y0) + nudge * static_cast<float>(r.between(-1, 1));
            x1 = std::round(x1) + nudge * static_cast<float>(r.between(-1, 1));
            y1 = std::round(y1) + nudge * static_cast<float>(r.between(-1, 1));
        }
        draws.push_back(oneLine(x0, y0, x1, y1, colourOf(i)));
    }
    return draws;
}

void addSubPixel(std::vector<ProbeCase>& cases) {
    for (int n = 0; n < 6; ++n) {
        cases.push_back(baseCase("sub-pixel-" + std::to_string(n), randomLines(12, 4, 251, 2)));
    }
    for (int n = 0; n < 3; ++n) {
        cases.push_back(baseCase("sub-pixel-short-" + std::to_string(n), shortLines(225, 1.5f, 0)));
    }
    cases.push_back(baseCase("sub-pixel-nudged-16th", shortLines(225, 6.0f, 1.0f / 16)));
    cases.push_back(baseCase("sub-pixel-nudged-64th", shortLines(225, 6.0f, 1.0f / 64)));
}

ProbeCase withViewport(ProbeCase c, ProbeViewport viewport) {
    c.viewport = viewport;
    return c;
}

void addEdges(std::vector<ProbeCase>& cases) {
    const float far = 300, nearEdge = -44;
    cases.push_back(
        baseCase("leave-left", {oneLine(40, 20, nearEdge, 60, colourOf(0)),
                                oneLine(10, 100, -3, 103.5f, colourOf(1)),
                                oneLine(20.25f, 150.5f, -0.75f, 170.25f, colourOf(2))}));
    cases.push_back(
        baseCase("leave-right", {oneLine(216, 20, far, 60, colourOf(0)),
                                 oneLine(246, 100, 259, 103.5f, colourOf(1)),
                                 oneLine(235.75f, 150.5f, 256.75f, 170.25f, colourOf(2))}));
    cases.push_back(baseCase("leave-top", {oneLine(20, 40, 60, nearEdge, colourOf(0)),
                                           oneLine(100, 10, 103.5f, -3, colourOf(1)),
                                           oneLine(150.5f, 20.25f, 170.25f, -0.75f, colourOf(2))}));
    cases.push_back(
        baseCase("leave-bottom", {oneLine(20, 216, 60, far, colourOf(0)),
                                  oneLine(100, 246, 103.5f, 259, colourOf(1)),
                                  oneLine(150.5f, 235.75f, 170.25f, 256.75f, colourOf(2))}));
    cases.push_back(baseCase("enter-from-outside", {oneLine(-30, 70, 90, 10, colourOf(3)),
                                                    oneLine(290, 70, 170, 130, colourOf(4)),
                                                    oneLine(70, -30, 10, 90, colourOf(5)),
                                                    oneLine(200, 290, 240, 170, colourOf(6))}));
    cases.push_back(baseCase("through-corners", {oneLine(-10, -10, 30, 30, colourOf(0)),
                                                 oneLine(266, -10, 226, 30, colourOf(1)),
                                                 oneLine(-10, 266, 30, 226, colourOf(2)),
                                                 oneLine(266, 266, 226, 226, colourOf(3))}));
    cases.push_back(baseCase("column-at-x-0.25", {oneLine(-0.25f, 10, -0.25f, 59, colourOf(0))}));
    cases.push_back(
        baseCase("columns-at-edge-halves", {oneLine(-0.5f, 10, -0.5f, 60, colourOf(0)),
                                            oneLine(255.5f, 10, 255.5f, 60, colourOf(1)),
                                            oneLine(255.75f, 80, 255.75f, 120, colourOf(2)),
                                            oneLine(255.25f, 120, 255.25f, 160, colourOf(3))}));
    cases.push_back(
        baseCase("rows-at-edge-halves", {oneLine(10, -0.25f, 60, -0.25f, colourOf(0)),
                                         oneLine(70, -0.5f, 120, -0.5f, colourOf(1)),
                                         oneLine(10, 255.5f, 60, 255.5f, colourOf(2)),
                                         oneLine(70, 255.25f, 120, 255.25f, colourOf(3))}));
    for (int n = 0; n < 4; ++n) {
        cases.push_back(
            baseCase("crossing-edges-" + std::to_string(n), randomLines(10, -60, 316, -1)));
    }
}

void addViewports(std::vector<ProbeCase>& cases) {
    ProbeViewport atOne = {1, 1, 128, 128, 0.0f, 1.0f};
    cases.push_back(withViewport(
        baseCase("viewport-at-1-1-lines-on-its-edges",
                 {oneLine(1, 10, 1, 60, colourOf(0)), oneLine(10, 1, 60, 1, colourOf(1)),
                  oneLine(0.75f, 70, 0.75f, 100, colourOf(2)),
                  oneLine(70, 0.5f, 100, 0.5f, colourOf(3)),
                  oneLine(128.5f, 10, 128.5f, 60, colourOf(4)),
                  oneLine(10, 128.75f, 60, 128.75f, colourOf(5))}),
        atOne));
    cases.push_back(withViewport(
        baseCase("viewport-at-1-1-leaving",
                 {oneLine(30, 20, -20, 60, colourOf(0)), oneLine(100, 30, 180, 50, colourOf(1)),
                  oneLine(40, 30, 60, -20, colourOf(2)), oneLine(80, 100, 90, 170, colourOf(3))}),
        atOne));
    ProbeViewport partial = {64, 32, 128, 64, 0.0f, 1.0f};
    cases.push_back(withViewport(
        baseCase("viewport-partial-edges", {oneLine(63.75f, 40, 63.75f, 90, colourOf(0)),
                                            oneLine(191.5f, 40, 191.5f, 90, colourOf(1)),
                                            oneLine(70, 31.5f, 180, 31.5f, colourOf(2)),
                                            oneLine(70, 95.5f, 180, 95.5f, colourOf(3)),
                                            oneLine(40, 20, 220, 110, colourOf(4))}),
        partial));
    for (int n = 0; n < 3; ++n) {
        cases.push_back(withViewport(
            baseCase("viewport-partial-" + std::to_string(n), randomLines(10, 0, 255, -1)),
            partial));
    }
    // Windows takes a viewport reaching past the target (Wine's test_reset); what lies
    // outside the target is not drawn.
    ProbeViewport past = {128, 64, 256, 256, 0.0f, 1.0f};
    cases.push_back(withViewport(
        baseCase("viewport-past-target-edges",
                 {oneLine(130, 100, 300, 120, colourOf(0)), oneLine(200, 70, 230, 330, colourOf(1)),
                  oneLine(255.5f, 80, 255.5f, 200, colourOf(2)),
                  oneLine(140, 255.5f, 250, 255.5f, colourOf(3)),
                  oneLine(380, 300, 129, 65, colourOf(4))}),
        past));
    cases.push_back(
        withViewport(baseCase("viewport-past-target-0", randomLines(12, 128, 384, -1)), past));
}

const char* compareName(int compare) {
    const char* names[] = {"never",   "less",      "equal",         "less-equal",
                           "greater", "not-equal", "greater-equal", "always"};
    return names[compare - 1];
}

// A line at depth 1/4 first, then one across it at `depth`.
ProbeCase crossingAQuarterDeep(const char* name, float depth) {
    return baseCase(
        name, {lineList({vertex(10, 40, colourOf(6), 0.25f), vertex(240, 40, colourOf(6), 0.25f)}),
               lineList({vertex(60, 20, colourOf(1), depth), vertex(70, 70, colourOf(1), depth)})});
}

// A line at depth 3/4 first, then lines at 1/4, 1/2, 3/4 and 1 across it and across the
// cleared depth of 1/2, with the compare under test.
void addDepthCompares(std::vector<ProbeCase>& cases) {
    for (int compare = 1; compare <= 8; ++compare) {
        std::vector<ProbeDraw> draws = {
            lineList({vertex(10, 40, colourOf(6), 0.75f), vertex(240, 40, colourOf(6), 0.75f)},
                     PROBE_CMP_ALWAYS)};
        const float depths[] = {0.25f, 0.5f, 0.75f, 1.0f};
        for (int i = 0; i < 4; ++i) {
            float x = static_cast<float>(40 + 50 * i);
            draws.push_back(lineList(
                {vertex(x, 20, colourOf(i), depths[i]), vertex(x + 10, 70, colourOf(i), depths[i])},
                compare));
        }
        ProbeCase c = baseCase(std::string("depth-") + compareName(compare), draws);
        c.clearZ = 0.5f;
        cases.push_back(c);
    }
    ProbeCase noWrite = crossingAQuarterDeep("depth-write-off", 0.5f);
    noWrite.zWriteEnable = 0;
    cases.push_back(noWrite);
    ProbeCase noTest = crossingAQuarterDeep("depth-test-off", 0.75f);
    noTest.zEnable = 0;
    cases.push_back(noTest);
    ProbeCase range = baseCase(
        "depth-viewport-range",
        {lineList({vertex(10, 40, colourOf(0), 0.25f), vertex(240, 40, colourOf(0), 0.25f)}),
         lineList({vertex(10, 80, colourOf(1), 0.0f), vertex(240, 80, colourOf(1), 0.0f)}),
         lineList({vertex(10, 120, colourOf(2), 1.0f), vertex(240, 120, colourOf(2), 1.0f)})});
    range.viewport.minZ = 0.5f;
    range.viewport.maxZ = 1.0f;
    range.clearZ = 0.6f;
    cases.push_back(range);
    // Windows widens an empty or inverted depth range to 0.001 (Wine's visual.c,
    // test_viewport): the far line lies behind the cleared depth, the near one in front.
    for (float maxZ : {0.5f, 0.25f}) {
        ProbeCase narrow = baseCase(
            maxZ == 0.5f ? "depth-viewport-empty-range" : "depth-viewport-inverted-range",
            {lineList({vertex(10, 40, colourOf(0), 0.0f), vertex(240, 40, colourOf(0), 0.0f)}),
             lineList({vertex(10, 80, colourOf(1), 1.0f), vertex(240, 80, colourOf(1), 1.0f)})});
        narrow.viewport.minZ = 0.5f;
        narrow.viewport.maxZ = maxZ;
        narrow.clearZ = 0.5005f;
        cases.push_back(narrow);
    }
}

// Lines of slope 1/2 whose depth runs from below 0 to above 1, cut by the near and far
// planes between two pixels' diamonds, so no pixel hangs on how the cut is made.
void addNearFar(std::vector<ProbeCase>& cases) {
    std::vector<ProbeDraw> draws;
    const float zLow = -0.5078125f, zHigh = 1.4921875f; // 0 and 1 at x = 42.5 and 106.5
    for (int i = 0; i < 4; ++i) {
        float y = static_cast<float>(20 + 50 * i);
        bool rising = i < 2; // depth rising to the right (else falling: 1 at 41.5, 0 at 105.5)
        ProbeVertex left = vertex(10, y, colourOf(i), rising ? zLow : zHigh);
        ProbeVertex right = vertex(138, y + 64, colourOf(i), rising ? zHigh : zLow);
        draws.push_back(i % 2 == 0 ? lineList({left, right}) : lineList({right, left}));
    }
    ProbeCase c = baseCase("near-and-far-planes", draws);
    c.zEnable = 0;
    cases.push_back(c);
    ProbeCase outside = baseCase(
        "beyond-near-and-far",
        {oneLine(10, 10, 100, 50, colourOf(0)),
         lineList({vertex(10, 100, colourOf(1), -0.25f), vertex(200, 120, colourOf(1), -0.5f)}),
         lineList({vertex(10, 150, colourOf(2), 1.25f), vertex(200, 170, colourOf(2), 2.0f)})});
    outside.zEnable = 0;
    cases.push_back(outside);
}

// Behind the eye: w = z. Lines wholly behind it vanish; lines that reach behind it are cut
// where depth (z - 1/2) / z reaches 0.
void addBehindTheEye(std::vector<ProbeCase>& cases) {
    ProbeCase behind = baseCase(
        "w-negative",
        {lineList({vertex(40, 40, colourOf(0), -1.0f), vertex(200, 60, colourOf(0), -1.0f)}),
         lineList({vertex(40, 100, colourOf(1), -0.5f), vertex(200, 140, colourOf(1), -2.0f)}),
         lineList({vertex(60, 200, colourOf(2), 1.0f), vertex(100, 160, colourOf(2), -1.0f)}),
         lineList({vertex(200, 200, colourOf(3), -1.0f), vertex(140, 180, colourOf(3), 1.0f)}),
         lineList({vertex(20, 230, colourOf(4), 1.0f), vertex(120, 250, colourOf(4), 1.0f)})});
    behind.camera = ProbeCamera::depthAsW;
    behind.zEnable = 0;
    cases.push_back(behind);
}

void addZeroLength(std::vector<ProbeCase>& cases) {
    cases.push_back(
        baseCase("zero-length",
                 {oneLine(20, 20, 20, 20, colourOf(0)), oneLine(40.5f, 20, 40.5f, 20, colourOf(1)),
                  oneLine(60.25f, 20.75f, 60.25f, 20.75f, colourOf(2)),
                  oneLine(80.5f, 20.5f, 80.5f, 20.5f, colourOf(3)),
                  lineStrip({vertex(20, 60, colourOf(4)), vertex(20, 60, colourOf(4)),
                             vertex(60, 80, colourOf(4)), vertex(60, 80, colourOf(4)),
                             vertex(100, 60, colourOf(4))})}));
}

void addColours(std::vector<ProbeCase>& cases) {
    std::vector<ProbeDraw> gradients = {
        lineList({vertex(10, 20, 0xffff0000), vertex(245, 20, 0xff0000ff)}),
        lineList({vertex(245, 40, 0xff00ff00), vertex(10, 40, 0xffff0000)}),
        lineList({vertex(20, 60, 0xffffffff), vertex(60, 240, 0xff000080)}),
        lineList({vertex(200, 240, 0xff00ffff), vertex(120, 70, 0xffff00ff)}),
        lineStrip({vertex(80, 120, 0xffff0000), vertex(180, 100, 0xff00ff00),
                   vertex(150, 200, 0xff0000ff), vertex(90, 180, 0xffffff00)})};
    cases.push_back(baseCase("colour-gouraud", gradients));
    ProbeCase flat = baseCase("colour-flat", gradients);
    flat.shadeMode = PROBE_SHADE_FLAT;
    cases.push_back(flat);
    ProbeCase defaultShade = baseCase("colour-default-shade-mode", gradients);
    defaultShade.shadeMode = PROBE_KEEP_DEFAULT;
    cases.push_back(defaultShade);
    ProbeCase defaultLighting = baseCase("colour-default-lighting", gradients);
    defaultLighting.lighting = PROBE_KEEP_DEFAULT;
    cases.push_back(defaultLighting);
    ProbeCase lit = baseCase("colour-lighting-on", gradients);
    lit.lighting = 1;
    cases.push_back(lit);
}

void addStrips(std::vector<ProbeCase>& cases) {
    cases.push_back(
        baseCase("strip-closed-square",
                 {lineStrip({vertex(40, 40, colourOf(0)), vertex(200, 40, colourOf(1)),
                             vertex(200, 200, colourOf(2)), vertex(40, 200, colourOf(3)),
                             vertex(40, 40, colourOf(0))})}));
    cases.push_back(
        baseCase("strip-zigzag-ties",
                 {lineStrip({vertex(10, 100, colourOf(4)), vertex(50, 120, colourOf(5)),
                             vertex(90, 100, colourOf(6)), vertex(110, 140, colourOf(7)),
                             vertex(130, 100, colourOf(8)), vertex(170, 80, colourOf(9)),
                             vertex(150, 40, colourOf(0))})}));
    for (int n = 0; n < 4; ++n) {
        std::vector<ProbeVertex> vertices;
        Random& r = random();
        for (int i = 0; i < 9; ++i) {
            int kind = r.below(3);
            float x = r.coordinate(-20, 275, kind);
            float y = r.coordinate(-20, 275, kind);
            vertices.push_back(vertex(x, y, colourOf(i)));
        }
        cases.push_back(baseCase("strip-" + std::to_string(n), {lineStrip(vertices)}));
    }
}

void addRandom(std::vector<ProbeCase>& cases) {
    for (int n = 0; n < 16; ++n) {
        ProbeCase c = baseCase("random-" + std::to_string(n), randomLines(10, -20, 275, -1));
        c.zEnable = n % 2; // both the depth-tested and the untested paths
        cases.push_back(c);
    }
}

// A ground grid and a box, seen by a perspective camera: endpoints come out of the matrices,
// so they are not exact in float, and the judge leaves out pixels that hang on rounding.
void addSceneCameras(std::vector<ProbeCase>& cases) {
    for (int n = 0; n < 4; ++n) {
        std::vector<ProbeVertex> grid;
        for (int i = -5; i <= 5; ++i) {
            float f = static_cast<float>(i);
            grid.push_back(vertex(f, 0, colourOf(1), -5));
            grid.push_back(vertex(f, 0, colourOf(1), 5));
            grid.push_back(vertex(-5, 0, colourOf(1), f));
            grid.push_back(vertex(5, 0, colourOf(1), f));
        }
        std::vector<ProbeVertex> box;
        // Off the grid's lines, so that no two lines share depths.
        const float corners[8][3] = {
            {-1.5f, 0.25f, -1.5f}, {1.5f, 0.25f, -1.5f}, {1.5f, 2.0f, -1.5f}, {-1.5f, 2.0f, -1.5f},
            {-1.5f, 0.25f, 1.5f},  {1.5f, 0.25f, 1.5f},  {1.5f, 2.0f, 1.5f},  {-1.5f, 2.0f, 1.5f}};
        const int edges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                  {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
        for (const auto& edge : edges) {
            for (int end = 0; end < 2; ++end) {
                const float* p = corners[edge[end]];
                box.push_back(vertex(p[0], p[1], colourOf(3), p[2]));
            }
        }
        ProbeCase c =
            baseCase("scene-camera-" + std::to_string(n), {lineList(grid), lineList(box)});
        c.camera = ProbeCamera::sceneCamera;
        c.exact = false;
        float turn = 0.35f * static_cast<float>(n);
        c.scene = ProbeSceneCamera{{0.0f, 4.0f + static_cast<float>(n), -9.0f},
                                   {0.0f, 0.5f, 0.0f},
                                   {0.0f, 1.0f, 0.0f},
                                   0.7853982f,
                                   1.0f,
                                   1.0f,
                                   100.0f,
                                   turn};
        cases.push_back(c);
    }
}

std::vector<ProbeCase> makeCases() {
    std::vector<ProbeCase> cases;
    addTies(cases);
    addDiagonals(cases);
    addAxisLines(cases);
    addSubPixel(cases);
    addEdges(cases);
    addViewports(cases);
    addDepthCompares(cases);
    addNearFar(cases);
    addBehindTheEye(cases);
    addZeroLength(cases);
    addColours(cases);
    addStrips(cases);
    addRandom(cases);
    addSceneCameras(cases);
    return cases;
}

} // namespace

const std::vector<ProbeCase>& probeCases() {
    static const std::vector<ProbeCase> cases = makeCases();
    return cases;
}

namespace {

struct Fingerprint {
    std::uint64_t hash = 0xcbf29ce484222325ull; // FNV-1a
    void add(const void* data, size_t size) {
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) {
            hash = (hash ^ bytes[i]) * 0x100000001b3ull;
        }
    }
    template <typename T> void add(const T& value) { add(&value, sizeof(value)); }
};

} // namespace

std::uint64_t probeTableFingerprint() {
    Fingerprint f;
    for (const ProbeCase& c : probeCases()) {
        f.add(c.name.data(), c.name.size());
        f.add(c.viewport);
        f.add(c.camera);
        f.add(c.clearColour);
        f.add(c.clearZ);
        const int states[] = {c.zEnable, c.zWriteEnable, c.shadeMode, c.lighting};
        f.add(states);
        f.add(c.scene);
        for (const ProbeDraw& d : c.draws) {
            f.add(d.primitive);
            f.add(d.zFunc);
            f.add(d.vertices.data(), d.vertices.size() * sizeof(ProbeVertex));
        }
    }
    return f.hash;
}

ProbeMatrix probeIdentity() {
    ProbeMatrix m = {};
    for (int i = 0; i < 4; ++i) {
        m.m[i][i] = 1;
    }
    return m;
}

// Direct3D maps x_ndc to X + (x_ndc + 1) * Width / 2 and y_ndc to Y + (1 - y_ndc) * Height / 2;
// this inverts that so that x and y are screen pixels. With power-of-two sizes and vertices on
// a 1/64 grid every step is exact in float.
ProbeMatrix probeProjection(const ProbeCase& probeCase) {
    const ProbeViewport& v = probeCase.viewport;
    float width = static_cast<float>(v.width), height = static_cast<float>(v.height);
    ProbeMatrix m = {};
    m.m[0][0] = 2.0f / width;
    m.m[3][0] = -(1.0f + 2.0f * static_cast<float>(v.x) / width);
    m.m[1][1] = -2.0f / height;
    m.m[3][1] = 1.0f + 2.0f * static_cast<float>(v.y) / height;
    m.m[2][2] = 1;
    if (probeCase.camera == ProbeCamera::depthAsW) {
        m.m[3][2] = -0.5f;
        m.m[2][3] = 1;
    } else {
        m.m[3][3] = 1;
    }
    return m;
}
