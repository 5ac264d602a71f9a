#include <d3dx9.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <ostream>
#include <string>

// Readable failure messages for matrix comparisons (found by argument-dependent lookup).
void PrintTo(const D3DXMATRIX& m, std::ostream* os) {
    for (int row = 0; row < 4; ++row) {
        *os << (row == 0 ? "{" : " ") << m(row, 0) << ", " << m(row, 1) << ", " << m(row, 2) << ", "
            << m(row, 3) << (row == 3 ? "}" : ";");
    }
}

namespace {

template <typename Case> void printCaseName(const Case& c, std::ostream* os) {
    *os << c.name;
}

struct Point {
    double x, y, z;
};

// p * M with w = 1, in double, divided by the resulting w.
Point transform(const Point& p, const D3DXMATRIX& m) {
    double out[4];
    for (int col = 0; col < 4; ++col) {
        out[col] = p.x * m.m[0][col] + p.y * m.m[1][col] + p.z * m.m[2][col] + m.m[3][col];
    }
    return {out[0] / out[3], out[1] / out[3], out[2] / out[3]};
}

void expectPointNear(const Point& actual, const Point& expected) {
    const double tolerance = 1e-5;
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

bool sameBits(const D3DXMATRIX& a, const D3DXMATRIX& b) {
    return std::memcmp(&a, &b, sizeof(D3DXMATRIX)) == 0;
}

D3DXMATRIX identity() {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

D3DXMATRIX translation(float x, float y, float z) {
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, x, y, z);
    return m;
}

D3DXMATRIX rotationX(float angle) {
    D3DXMATRIX m;
    D3DXMatrixRotationX(&m, angle);
    return m;
}

D3DXMATRIX rotationY(float angle) {
    D3DXMATRIX m;
    D3DXMatrixRotationY(&m, angle);
    return m;
}

// Dense, with entries that are not small integers, so any change in rounding shows in the bits.
D3DXMATRIX awkwardMatrix() {
    return D3DXMATRIX(0.1f, -1.3f, 2.7f, 0.01f, 3.3f, 0.7f, -0.9f, 1.1f, -2.2f, 5.9f, 0.3f, -0.6f,
                      7.1f, -3.7f, 0.2f, 1.9f);
}

D3DXMATRIX otherAwkwardMatrix() {
    return D3DXMATRIX(1.7f, 0.3f, -4.1f, 2.9f, -0.8f, 6.6f, 0.05f, -1.4f, 3.1f, -0.2f, 9.3f, 0.7f,
                      -5.3f, 1.2f, 0.9f, -2.6f);
}

const float quarterTurn = D3DX_PI / 2;

// ---- Single transforms ---------------------------------------------------------------------

struct PointCase {
    std::string name;
    std::function<D3DXMATRIX()> matrix;
    Point in;
    Point expected;
};
void PrintTo(const PointCase& c, std::ostream* os) {
    *os << c.name;
}

class MapsPoint : public testing::TestWithParam<PointCase> {};

TEST_P(MapsPoint, AsTheDefinitionSays) {
    const PointCase& c = GetParam();
    expectPointNear(transform(c.in, c.matrix()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    D3dx, MapsPoint,
    testing::Values(
        PointCase{"IdentityKeepsPoint", identity, {1, -2, 3}, {1, -2, 3}},
        PointCase{
            "TranslationMovesPoint", [] { return translation(1, 2, 3); }, {1, 1, 1}, {2, 3, 4}},
        PointCase{
            "RotationXTakesYToZ", [] { return rotationX(quarterTurn); }, {0, 1, 0}, {0, 0, 1}},
        PointCase{"RotationXTakesZToMinusY",
                  [] { return rotationX(quarterTurn); },
                  {0, 0, 1},
                  {0, -1, 0}},
        PointCase{"RotationXKeepsX", [] { return rotationX(quarterTurn); }, {2, 0, 0}, {2, 0, 0}},
        PointCase{
            "RotationYTakesZToX", [] { return rotationY(quarterTurn); }, {0, 0, 1}, {1, 0, 0}},
        PointCase{"RotationYTakesXToMinusZ",
                  [] { return rotationY(quarterTurn); },
                  {1, 0, 0},
                  {0, 0, -1}},
        PointCase{"RotationYKeepsY", [] { return rotationY(quarterTurn); }, {0, 2, 0}, {0, 2, 0}}),
    [](const testing::TestParamInfo<PointCase>& info) { return info.param.name; });

TEST(D3dxMatrix, FunctionsReturnTheirOutputAndNullForNullOutput) {
    const D3DXVECTOR3 eye(3, 3, -20), at(0, 0, 0), up(0, 1, 0);
    const std::function<D3DXMATRIX*(D3DXMATRIX*)> builders[] = {
        [](D3DXMATRIX* out) { return D3DXMatrixIdentity(out); },
        [](D3DXMATRIX* out) { return D3DXMatrixTranslation(out, 1, 2, 3); },
        [](D3DXMATRIX* out) { return D3DXMatrixRotationX(out, 1); },
        [](D3DXMATRIX* out) { return D3DXMatrixRotationY(out, 1); },
        [](D3DXMATRIX* out) {
            const D3DXMATRIX a = awkwardMatrix();
            return D3DXMatrixMultiply(out, &a, &a);
        },
        [&](D3DXMATRIX* out) { return D3DXMatrixLookAtLH(out, &eye, &at, &up); },
        [](D3DXMATRIX* out) { return D3DXMatrixPerspectiveFovLH(out, 0.8f, 1.5f, 1, 100); },
    };
    for (const auto& build : builders) {
        D3DXMATRIX out;
        EXPECT_EQ(build(&out), &out);
        EXPECT_EQ(build(nullptr), nullptr);
    }
    D3DXMATRIX out;
    EXPECT_EQ(D3DXMatrixMultiply(&out, nullptr, &out), nullptr);
    EXPECT_EQ(D3DXMatrixLookAtLH(&out, &eye, nullptr, &up), nullptr);
}

// ---- Products ------------------------------------------------------------------------------

TEST(D3dxMatrix, ProductOfTranslationAndRotationAppliesTheLeftFactorFirst) {
    const D3DXMATRIX move = translation(5, 0, 0);
    const D3DXMATRIX turn = rotationY(quarterTurn);
    const Point p{1, 0, 0};
    // Moved to (6, 0, 0), then turned onto -z.
    expectPointNear(transform(p, move * turn), {0, 0, -6});
    // Turned onto -z, then moved along x.
    expectPointNear(transform(p, turn * move), {5, 0, -1});
    EXPECT_NE(move * turn, turn * move);
}

TEST(D3dxMatrix, MultiplyIsTheRowByColumnProductOfTheConstructorsLayout) {
    const D3DXMATRIX a(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    const D3DXMATRIX b(17, -18, 19, 20, 21, 22, -23, 24, 25, 26, 27, -28, -29, 30, 31, 32);
    D3DXMATRIX product;
    D3DXMatrixMultiply(&product, &a, &b);
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            double expected = 0;
            for (int k = 0; k < 4; ++k) {
                expected += (4.0 * row + k + 1) * b(k, col);
            }
            EXPECT_EQ(product(row, col), expected) << "row " << row << " col " << col;
        }
    }
    EXPECT_EQ(a._11, 1);
    EXPECT_EQ(a._14, 4);
    EXPECT_EQ(a._41, 13);
    EXPECT_EQ(a.m[2][1], 10);
}

TEST(D3dxMatrix, MultiplyIntoOneOfItsInputsGivesTheSameBitsAsAFreshOutput) {
    const D3DXMATRIX a = awkwardMatrix();
    const D3DXMATRIX b = otherAwkwardMatrix();
    D3DXMATRIX fresh;
    D3DXMatrixMultiply(&fresh, &a, &b);

    D3DXMATRIX intoFirst = a;
    D3DXMatrixMultiply(&intoFirst, &intoFirst, &b);
    EXPECT_TRUE(sameBits(intoFirst, fresh));

    D3DXMATRIX intoSecond = b;
    D3DXMatrixMultiply(&intoSecond, &a, &intoSecond);
    EXPECT_TRUE(sameBits(intoSecond, fresh));

    D3DXMATRIX square = a, freshSquare;
    D3DXMatrixMultiply(&freshSquare, &a, &a);
    D3DXMatrixMultiply(&square, &square, &square);
    EXPECT_TRUE(sameBits(square, freshSquare));

    D3DXMATRIX assigned = a;
    assigned *= b;
    EXPECT_TRUE(sameBits(assigned, fresh));
}

TEST(D3dxMatrix, ProductOperatorMatchesMultiplyBitForBit) {
    const D3DXMATRIX a = awkwardMatrix();
    const D3DXMATRIX b = otherAwkwardMatrix();
    D3DXMATRIX viaFunction;
    D3DXMatrixMultiply(&viaFunction, &a, &b);
    EXPECT_TRUE(sameBits(a * b, viaFunction));
}

TEST(D3dxMatrix, EqualityLooksAtEveryEntry) {
    const D3DXMATRIX a = awkwardMatrix();
    EXPECT_TRUE(a == awkwardMatrix());
    EXPECT_FALSE(a != awkwardMatrix());
    for (int i = 0; i < 16; ++i) {
        D3DXMATRIX changed = a;
        changed.m[i / 4][i % 4] += 1.0f;
        EXPECT_FALSE(a == changed) << "entry " << i;
        EXPECT_TRUE(a != changed) << "entry " << i;
    }
}

// ---- View and projection -------------------------------------------------------------------

struct Vec {
    double x, y, z;
};

Vec minus(const Vec& a, const Vec& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
double dotOf(const Vec& a, const Vec& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec crossOf(const Vec& a, const Vec& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec unit(const Vec& v) {
    const double length = std::sqrt(dotOf(v, v));
    return {v.x / length, v.y / length, v.z / length};
}

TEST(D3dxLookAt, SceneCameraMatchesTheLeftHandedDefinition) {
    const D3DXVECTOR3 eye(3, 3, -20), at(0, 0, 0), up(0, 1, 0);
    D3DXMATRIX view;
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);

    const Vec e{3, 3, -20}, a{0, 0, 0}, u{0, 1, 0};
    const Vec zAxis = unit(minus(a, e));
    const Vec xAxis = unit(crossOf(u, zAxis));
    const Vec yAxis = crossOf(zAxis, xAxis);
    const double expected[4][4] = {
        {xAxis.x, yAxis.x, zAxis.x, 0},
        {xAxis.y, yAxis.y, zAxis.y, 0},
        {xAxis.z, yAxis.z, zAxis.z, 0},
        {-dotOf(xAxis, e), -dotOf(yAxis, e), -dotOf(zAxis, e), 1},
    };
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            EXPECT_NEAR(view(row, col), expected[row][col], 1e-5)
                << "row " << row << " col " << col;
        }
    }

    expectPointNear(transform({3, 3, -20}, view), {0, 0, 0});
    expectPointNear(transform({0, 0, 0}, view), {0, 0, std::sqrt(418.0)});
    // World up stays on the upper side of the view.
    EXPECT_GT(transform({0, 1, 0}, view).y, 0);
}

TEST(D3dxPerspective, SceneProjectionHasTheDefinedEntries) {
    D3DXMATRIX projection;
    D3DXMatrixPerspectiveFovLH(&projection, 0.7853982f, 800 / 600.f, 1.0f, 100.0f);

    const double yScale = 1 / std::tan(0.7853982 / 2); // 1 + sqrt(2)
    const double expected[4][4] = {
        {yScale * 600 / 800, 0, 0, 0},
        {0, yScale, 0, 0},
        {0, 0, 100.0 / 99, 1},
        {0, 0, -100.0 / 99, 0},
    };
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            const double tolerance = expected[row][col] == 0 || expected[row][col] == 1 ? 0 : 1e-6;
            EXPECT_NEAR(projection(row, col), expected[row][col], tolerance)
                << "row " << row << " col " << col;
        }
    }
    // Near and far planes land on depths 0 and 1.
    EXPECT_NEAR(transform({0, 0, 1}, projection).z, 0, 1e-6);
    EXPECT_NEAR(transform({0, 0, 100}, projection).z, 1, 1e-6);
}

struct LookAtCase {
    std::string name;
    D3DXVECTOR3 eye, at, up;
    D3DXMATRIX expected;
};
void PrintTo(const LookAtCase& c, std::ostream* os) {
    *os << c.name;
}

class DegenerateLookAt : public testing::TestWithParam<LookAtCase> {};

TEST_P(DegenerateLookAt, GivesTheFormulasZerosWithoutNaN) {
    const LookAtCase& c = GetParam();
    D3DXMATRIX view;
    ASSERT_EQ(D3DXMatrixLookAtLH(&view, &c.eye, &c.at, &c.up), &view);
    EXPECT_EQ(view, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    D3dx, DegenerateLookAt,
    testing::Values(
        // Zero view direction: every axis normalizes to zero.
        LookAtCase{"EyeOnTarget",
                   {3, 3, -20},
                   {3, 3, -20},
                   {0, 1, 0},
                   D3DXMATRIX(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1)},
        // Up along the view direction: only the z axis survives.
        LookAtCase{"UpAlongView",
                   {0, 0, 0},
                   {0, 5, 0},
                   {0, 1, 0},
                   D3DXMATRIX(0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1)},
        LookAtCase{"ZeroUp",
                   {0, 0, -2},
                   {0, 0, 0},
                   {0, 0, 0},
                   D3DXMATRIX(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 1)}),
    [](const testing::TestParamInfo<LookAtCase>& info) { return info.param.name; });

struct AspectCase {
    std::string name;
    float aspect;
    float expectedXScale; // NaN means NaN
};
void PrintTo(const AspectCase& c, std::ostream* os) {
    *os << c.name;
}

class DegenerateAspect : public testing::TestWithParam<AspectCase> {};

TEST_P(DegenerateAspect, OnlyTheXScaleFollowsTheDivision) {
    const AspectCase& c = GetParam();
    D3DXMATRIX normal, projection;
    D3DXMatrixPerspectiveFovLH(&normal, 0.7853982f, 1.0f, 1.0f, 100.0f);
    ASSERT_EQ(D3DXMatrixPerspectiveFovLH(&projection, 0.7853982f, c.aspect, 1.0f, 100.0f),
              &projection);
    if (std::isnan(c.expectedXScale)) {
        EXPECT_TRUE(std::isnan(projection._11));
    } else {
        EXPECT_EQ(projection._11, c.expectedXScale);
        EXPECT_EQ(std::signbit(projection._11), std::signbit(c.expectedXScale));
    }
    projection._11 = normal._11;
    EXPECT_EQ(projection, normal);
}

const float infinity = std::numeric_limits<float>::infinity();
const float notANumber = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(D3dx, DegenerateAspect,
                         testing::Values(AspectCase{"NaN", notANumber, notANumber},
                                         AspectCase{"PlusInfinity", infinity, 0.0f},
                                         AspectCase{"MinusInfinity", -infinity, -0.0f},
                                         AspectCase{"Zero", 0.0f, infinity}),
                         [](const testing::TestParamInfo<AspectCase>& info) {
                             return info.param.name;
                         });

// Within a relative 1e-4, the entries Wine's math.c (D3DXMatrixTest) records Windows giving
// for awkward inputs: an up vector that is not perpendicular, a negative near plane.
bool nearRecorded(const D3DXMATRIX& got, const float (&recorded)[16]) {
    for (int i = 0; i < 16; ++i) {
        const float want = recorded[i], have = got.m[i / 4][i % 4];
        const float error =
            std::fabs(want) < 1e-38f ? std::fabs(want - have) : std::fabs(1.0f - have / want);
        if (!(error < 1e-4f)) {
            return false;
        }
    }
    return true;
}

TEST(D3dxMatrix, AwkwardInputsGiveWhatWindowsGives) {
    D3DXMATRIX got;
    const D3DXVECTOR3 eye(8.0f, -5.0f, 5.75f), at(-2.0f, 13.0f, -9.0f), up(1.0f, -3.0f, 7.0f);
    D3DXMatrixLookAtLH(&got, &eye, &at, &up);
    const float lookAt[16] = {-0.822465f, -0.409489f, -0.394803f, 0,         -0.555856f, 0.431286f,
                              0.710645f,  0,          -0.120729f, 0.803935f, -0.582335f, 0,
                              4.494634f,  0.809719f,  10.060076f, 1};
    EXPECT_TRUE(nearRecorded(got, lookAt)) << testing::PrintToString(got);

    D3DXMatrixPerspectiveFovLH(&got, 0.2f, 0.75f, -2.4f, 8.7f);
    const float perspective[16] = {13.288858f, 0, 0,         0, 0, 9.966644f, 0,         0,
                                   0,          0, 0.783784f, 1, 0, 0,         1.881081f, 0};
    EXPECT_TRUE(nearRecorded(got, perspective)) << testing::PrintToString(got);

    const float half = std::sqrt(3.0f) / 2.0f;
    D3DXMatrixRotationX(&got, D3DX_PI / 3.0f);
    const float aboutX[16] = {1, 0, 0, 0, 0, 0.5f, half, 0, 0, -half, 0.5f, 0, 0, 0, 0, 1};
    EXPECT_TRUE(nearRecorded(got, aboutX)) << testing::PrintToString(got);
    D3DXMatrixRotationY(&got, D3DX_PI / 3.0f);
    const float aboutY[16] = {0.5f, 0, -half, 0, 0, 1, 0, 0, half, 0, 0.5f, 0, 0, 0, 0, 1};
    EXPECT_TRUE(nearRecorded(got, aboutY)) << testing::PrintToString(got);

    const D3DXMATRIX a(10, 5, 7, 8, 11, 20, 16, 33, 19, -21, 30, 43, 2, 3, -4, -40);
    const D3DXMATRIX b(1, 5, -8, -4, 2, 6, -7, -3, 3, 7, -6, -2, 4, 8, -5, -1);
    D3DXMatrixMultiply(&got, &a, &b);
    const float product[16] = {73,  193, -197, -77,  231,  551,  -489, -169,
                               239, 523, -400, -116, -164, -320, 187,  31};
    EXPECT_TRUE(nearRecorded(got, product)) << testing::PrintToString(got);
}

TEST(D3dxPerspective, EqualNearAndFarGiveInfiniteDepthTerms) {
    D3DXMATRIX projection;
    ASSERT_EQ(D3DXMatrixPerspectiveFovLH(&projection, 0.7853982f, 1.0f, 1.0f, 1.0f), &projection);
    EXPECT_EQ(projection._33, infinity);
    EXPECT_EQ(projection._43, -infinity);
    EXPECT_EQ(projection._34, 1.0f);
}

// ---- Matrix stack --------------------------------------------------------------------------

class MatrixStack : public testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(D3DXCreateMatrixStack(0, &stack), D3D_OK); }
    void TearDown() override {
        if (stack != nullptr) {
            EXPECT_EQ(stack->Release(), 0u);
        }
    }

    D3DXMATRIX top() const { return *stack->GetTop(); }

    ID3DXMatrixStack* stack = nullptr;
    const D3DXMATRIX move = translation(-10, 0, -10);
    const D3DXMATRIX turn = rotationY(0.5f);
};

TEST_F(MatrixStack, StartsWithTheIdentityOnTop) {
    ASSERT_NE(stack->GetTop(), nullptr);
    EXPECT_EQ(top(), identity());
}

TEST_F(MatrixStack, MultMatrixLocalPutsTheNewFactorFirst) {
    ASSERT_EQ(stack->LoadMatrix(&move), D3D_OK);
    ASSERT_EQ(stack->MultMatrixLocal(&turn), D3D_OK);
    EXPECT_EQ(top(), turn * move);
    EXPECT_NE(top(), move * turn);
}

TEST_F(MatrixStack, MultMatrixPutsTheNewFactorLast) {
    ASSERT_EQ(stack->LoadMatrix(&move), D3D_OK);
    ASSERT_EQ(stack->MultMatrix(&turn), D3D_OK);
    EXPECT_EQ(top(), move * turn);
}

TEST_F(MatrixStack, PushDuplicatesTheTopAndPopRestoresWhatWasBelow) {
    ASSERT_EQ(stack->LoadMatrix(&move), D3D_OK);
    ASSERT_EQ(stack->Push(), D3D_OK);
    EXPECT_EQ(top(), move);
    ASSERT_EQ(stack->MultMatrixLocal(&turn), D3D_OK);
    ASSERT_EQ(stack->Push(), D3D_OK);
    ASSERT_EQ(stack->LoadIdentity(), D3D_OK);
    EXPECT_EQ(top(), identity());

    ASSERT_EQ(stack->Pop(), D3D_OK);
    EXPECT_EQ(top(), turn * move);
    ASSERT_EQ(stack->Pop(), D3D_OK);
    EXPECT_EQ(top(), move);
}

TEST_F(MatrixStack, PopOnASingleEntryKeepsItsTop) {
    ASSERT_EQ(stack->LoadMatrix(&move), D3D_OK);
    ASSERT_EQ(stack->Pop(), D3D_OK);
    ASSERT_EQ(stack->Pop(), D3D_OK);
    EXPECT_EQ(top(), move);

    ASSERT_EQ(stack->Push(), D3D_OK);
    ASSERT_EQ(stack->MultMatrixLocal(&turn), D3D_OK);
    ASSERT_EQ(stack->Pop(), D3D_OK);
    EXPECT_EQ(top(), move) << "the one entry under the pushed one is still there";
}

TEST_F(MatrixStack, NullMatricesAreRejectedAndLeaveTheTopAlone) {
    ASSERT_EQ(stack->LoadMatrix(&move), D3D_OK);
    EXPECT_EQ(stack->LoadMatrix(nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(stack->MultMatrix(nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(stack->MultMatrixLocal(nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(top(), move);
    EXPECT_EQ(D3DXCreateMatrixStack(0, nullptr), D3DERR_INVALIDCALL);
}

TEST_F(MatrixStack, CountsReferencesAndAnswersForIUnknownAndItself) {
    const IID unknownId = {0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    const IID stackId = {
        0xC7885BA7, 0xF990, 0x4FE7, {0x92, 0x2D, 0x85, 0x15, 0xE4, 0x77, 0xDD, 0x85}};
    IID almostUnknownId = unknownId;
    almostUnknownId.Data4[7] = 0x47;

    for (const IID& id : {unknownId, stackId}) {
        void* object = nullptr;
        ASSERT_EQ(stack->QueryInterface(id, &object), S_OK);
        EXPECT_EQ(object, static_cast<IUnknown*>(stack));
        EXPECT_EQ(stack->AddRef(), 3u);
        EXPECT_EQ(stack->Release(), 2u);
        EXPECT_EQ(static_cast<IUnknown*>(object)->Release(), 1u);
    }
    void* object = stack;
    EXPECT_EQ(stack->QueryInterface(almostUnknownId, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(stack->QueryInterface(unknownId, nullptr), E_POINTER);
}

} // namespace
