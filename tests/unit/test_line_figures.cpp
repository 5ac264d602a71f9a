#include "scene/line_figures.h"
#include "tests/support/scene_fixture.h"

#include <cstring>
#include <vector>

namespace {

std::vector<LineVertex> verticesOf(const RecordingDevice& recorder, const void* buffer) {
    std::vector<unsigned char> bytes = recorder.contentsOf(buffer);
    std::vector<LineVertex> vertices(bytes.size() / sizeof(LineVertex));
    std::memcpy(vertices.data(), bytes.data(), vertices.size() * sizeof(LineVertex));
    return vertices;
}

using LineFigures = RecordedSceneTest;

TEST_F(LineFigures, CubeOfEdgeOneHasTheEighteenVerticesOfItsEdges) {
    const float h = 0.5f;
    const float expected[18][3] = {
        {-h, -h, -h}, {h, -h, -h}, {h, -h, h},  {-h, -h, h}, {-h, -h, -h}, {-h, h, -h},
        {h, h, -h},   {h, h, h},   {-h, h, h},  {-h, h, -h}, {-h, -h, -h}, {-h, h, -h},
        {h, -h, -h},  {h, h, -h},  {-h, -h, h}, {-h, h, h},  {h, -h, h},   {h, h, h},
    };
    buildCubeBuffer(1.0f, 0x00FFFF00);
    ASSERT_NE(cubeBuffer, nullptr);
    std::vector<LineVertex> vertices = verticesOf(recorder, cubeBuffer);
    ASSERT_EQ(vertices.size(), 18u);
    for (int i = 0; i < 18; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(vertices[i].x, expected[i][0]);
        EXPECT_EQ(vertices[i].y, expected[i][1]);
        EXPECT_EQ(vertices[i].z, expected[i][2]);
        EXPECT_EQ(vertices[i].color, 0x00FFFF00u);
    }
    RecordedCall create = recorder.named("CreateVertexBuffer").at(0);
    EXPECT_EQ(create.arguments, (std::vector<double>{288, 0, 0x42, D3DPOOL_MANAGED, 0}));
}

TEST_F(LineFigures, DrawCubeBindsTheCubeAndDrawsAllTwelveEdges) {
    drawCube();
    std::vector<RecordedCall> binds = recorder.named("SetStreamSource");
    ASSERT_EQ(binds.size(), 1u);
    EXPECT_EQ(binds[0].object, cubeBuffer);
    EXPECT_EQ(binds[0].arguments, (std::vector<double>{0, 1, 0, 16}));
    std::vector<RecordedCall> draws = recorder.named("DrawPrimitive");
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0].arguments, (std::vector<double>{D3DPT_LINESTRIP, 0, 5}));
    EXPECT_EQ(draws[1].arguments, (std::vector<double>{D3DPT_LINESTRIP, 5, 5}));
    EXPECT_EQ(draws[2].arguments, (std::vector<double>{D3DPT_LINELIST, 10, 4}));
}

TEST_F(LineFigures, GrassLinesLieEveryHalfUnitAndNoneAtTheFarEdge) {
    buildGrassBuffer(20.0f, 40, 0x0000FF00);
    ASSERT_NE(grassBuffer, nullptr);
    std::vector<LineVertex> v = verticesOf(recorder, grassBuffer);
    ASSERT_EQ(v.size(), 160u);
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        const float at = 0.5f * static_cast<float>(i);
        // One line along z at x = at, one along x at z = at, both spanning 0..20 on y = 0.
        EXPECT_EQ(v[4 * i].x, at);
        EXPECT_EQ(v[4 * i + 1].x, at);
        EXPECT_EQ(v[4 * i].z, 0.0f);
        EXPECT_EQ(v[4 * i + 1].z, 20.0f);
        EXPECT_EQ(v[4 * i + 2].z, at);
        EXPECT_EQ(v[4 * i + 3].z, at);
        EXPECT_EQ(v[4 * i + 2].x, 0.0f);
        EXPECT_EQ(v[4 * i + 3].x, 20.0f);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(v[4 * i + k].y, 0.0f);
            EXPECT_EQ(v[4 * i + k].color, 0x0000FF00u);
        }
    }
    EXPECT_EQ(recorder.named("CreateVertexBuffer").at(0).arguments.at(0), 160 * 16);
}

TEST_F(LineFigures, RebuildingKeepsExactlyOneBufferOfEach) {
    for (int i = 0; i < 100; ++i) {
        drawCube();
        buildGrassBuffer(20.0f, 40, 0x0000FF00);
    }
    EXPECT_EQ(recorder.createdBuffers, 200);
    EXPECT_EQ(recorder.liveBuffers, 2);
}

TEST_F(LineFigures, NothingIsBoundOrDrawnThroughABufferThatWasNotObtained) {
    recorder.failBufferCreation = true;
    drawCube();
    buildGrassBuffer(20.0f, 40, 0x0000FF00);
    EXPECT_EQ(cubeBuffer, nullptr);
    EXPECT_EQ(grassBuffer, nullptr);
    EXPECT_TRUE(recorder.named("SetStreamSource").empty());
    EXPECT_TRUE(recorder.named("DrawPrimitive").empty());

    recorder.failBufferCreation = false;
    recorder.failBufferLock = true;
    drawCube();
    EXPECT_EQ(cubeBuffer, nullptr);
    EXPECT_EQ(recorder.liveBuffers, 0);
    EXPECT_TRUE(recorder.named("DrawPrimitive").empty());
}

TEST_F(LineFigures, GridOfNoStepsBuildsNothing) {
    buildGrassBuffer(20.0f, 0, 0x0000FF00);
    buildGrassBuffer(20.0f, -5, 0x0000FF00);
    EXPECT_EQ(grassBuffer, nullptr);
    EXPECT_TRUE(recorder.named("CreateVertexBuffer").empty());
}

} // namespace
