#include "scene/frame.h"
#include "tests/support/scene_fixture.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using Frame = RecordedSceneTest;

struct Point {
    double x, y, z;
};

// p * M under the row-vector rule, with w = 1.
Point transform(const D3DMATRIX& m, Point p) {
    double w = p.x * m._14 + p.y * m._24 + p.z * m._34 + m._44;
    return {(p.x * m._11 + p.y * m._21 + p.z * m._31 + m._41) / w,
            (p.x * m._12 + p.y * m._22 + p.z * m._32 + m._42) / w,
            (p.x * m._13 + p.y * m._23 + p.z * m._33 + m._43) / w};
}

void expectNear(Point actual, Point expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5);
    EXPECT_NEAR(actual.y, expected.y, 1e-5);
    EXPECT_NEAR(actual.z, expected.z, 1e-5);
}

std::vector<D3DMATRIX> worldsOfCubes(const RecordingDevice& recorder) {
    // The world in force at each cube's first draw call.
    std::vector<D3DMATRIX> worlds;
    D3DMATRIX world = {};
    for (std::size_t i = 0; i < recorder.calls.size(); ++i) {
        const RecordedCall& call = recorder.calls[i];
        if (call.name == "SetTransform" && call.arguments[0] == 256) {
            world = call.matrix;
        }
        if (call.name == "DrawPrimitive" &&
            call.arguments == std::vector<double>{D3DPT_LINESTRIP, 0, 5}) {
            worlds.push_back(world);
        }
    }
    return worlds;
}

TEST_F(Frame, CallsTheDeviceInOrder) {
    drawFrame();
    std::vector<std::string> cube = {"CreateVertexBuffer", "SetStreamSource", "DrawPrimitive",
                                     "DrawPrimitive", "DrawPrimitive"};
    std::vector<std::string> expected = {
        "Clear",        "Clear",         "BeginScene",         "SetFVF",
        "SetTransform", "SetTransform",  "CreateVertexBuffer", "SetStreamSource",
        "SetTransform", "DrawPrimitive", "SetTransform"};
    expected.insert(expected.end(), cube.begin(), cube.end());
    for (int i = 0; i < 8; ++i) {
        expected.push_back("SetTransform");
        expected.insert(expected.end(), cube.begin(), cube.end());
    }
    expected.push_back("EndScene");
    expected.push_back("Present");
    std::vector<std::string> actual;
    for (const RecordedCall& call : recorder.calls) {
        actual.push_back(call.name);
    }
    EXPECT_EQ(actual, expected);

    const std::vector<RecordedCall>& calls = recorder.calls;
    EXPECT_EQ(calls[0].arguments, (std::vector<double>{0, 0, 1, 0xFF000000u, 1.0, 0}));
    EXPECT_EQ(calls[1].arguments, (std::vector<double>{0, 0, 2, 0xFF000000u, 1.0, 0}));
    EXPECT_EQ(calls[3].arguments, (std::vector<double>{0x42}));
    EXPECT_EQ(calls[4].arguments[0], D3DTS_VIEW);
    EXPECT_EQ(calls[5].arguments[0], 256);
    EXPECT_EQ(calls[6].arguments.at(0), 40 * 64);
    EXPECT_EQ(calls[7].object, grassBuffer);
    EXPECT_EQ(calls[9].arguments, (std::vector<double>{D3DPT_LINELIST, 0, 80}));
    EXPECT_EQ(calls.back().arguments, (std::vector<double>{0, 0, 0, 0}));
}

TEST_F(Frame, GrassIsCentredAndTheWorldIsIdentityAgainAfterIt) {
    drawFrame();
    const std::vector<RecordedCall>& calls = recorder.calls;
    expectNear(transform(calls[8].matrix, {0, 0, 0}), {-10, 0, -10});
    expectNear(transform(calls[8].matrix, {20, 0, 20}), {10, 0, 10});
    expectNear(transform(calls[10].matrix, {1, 2, 3}), {1, 2, 3});
}

TEST_F(Frame, ViewLooksAtTheOriginFromTheShiftedEye) {
    cameraOffsetX = -3.0f;
    cameraOffsetY = 2.0f;
    cameraOffsetZ = 10.0f;
    drawFrame();
    const D3DMATRIX& view = recorder.calls[4].matrix;
    expectNear(transform(view, {0, 5, -10}), {0, 0, 0});              // the eye
    expectNear(transform(view, {0, 0, 0}), {0, 0, std::sqrt(125.0)}); // on the view axis
}

TEST_F(Frame, FigureAtAngleZeroIsAnUprightFWithArmsAlongX) {
    drawFrame();
    std::vector<D3DMATRIX> worlds = worldsOfCubes(recorder);
    ASSERT_EQ(worlds.size(), 9u);
    const Point centres[9] = {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {0, 3, 0}, {0, 4, 0},
                              {1, 2, 0}, {2, 2, 0}, {1, 4, 0}, {2, 4, 0}};
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i + 1);
        expectNear(transform(worlds[i], {0, 0, 0}), centres[i]);
        expectNear(transform(worlds[i], {0.5, 0.5, 0.5}),
                   {centres[i].x + 0.5, centres[i].y + 0.5, centres[i].z + 0.5});
    }
}

TEST_F(Frame, ArmsTurnOppositeWaysAtTwoAndOneDegreesPerFrame) {
    rotationAngle = 45.0f;
    drawFrame();
    std::vector<D3DMATRIX> worlds = worldsOfCubes(recorder);
    ASSERT_EQ(worlds.size(), 9u);
    // Middle arm carried 90 degrees about y: +x goes to -z (left-handed rotation).
    expectNear(transform(worlds[5], {0, 0, 0}), {0, 2, -1});
    expectNear(transform(worlds[6], {0, 0, 0}), {0, 2, -2});
    // Top arm carried -45 degrees.
    const double r = std::sqrt(0.5);
    expectNear(transform(worlds[7], {0, 0, 0}), {r, 4, r});
    expectNear(transform(worlds[8], {0, 0, 0}), {2 * r, 4, 2 * r});
    // The outer cube also spins 45 degrees about its own x axis, so its top face's centre
    // sits lower than an unturned cube's.
    Point tip = transform(worlds[6], {0, 0.5, 0});
    EXPECT_NEAR(tip.y, 2 + 0.5 * r, 1e-5);
}

TEST_F(Frame, AngleAdvancesOneDegreePerFrameAndWrapsAt360) {
    drawFrame();
    EXPECT_EQ(rotationAngle, 1.0f);
    rotationAngle = 359.0f;
    drawFrame();
    EXPECT_EQ(rotationAngle, 0.0f);
    for (int i = 0; i < 360; ++i) {
        drawFrame();
    }
    EXPECT_EQ(rotationAngle, 0.0f);
}

} // namespace
