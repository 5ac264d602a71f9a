// The program bringing back a lost device: Present reports the loss, recoverLostDevice polls
// until the device can be reset, and the next frames look as they did before.
#include "d3d9/device_loss.h"
#include "graphics/device.h"
#include "graphics/graphics_handles.h"
#include "scene/frame.h"
#include "scene/scene_state.h"
#include "tests/support/image_compare.h"
#include "tests/support/scene_fixture.h"

#include <d3d9.h>
#include <d3dx9.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>

namespace {

const std::uint32_t BLACK = 0x000000u; // readBackBuffer leaves alpha out

class DeviceRecovery : public HeadlessSceneTest {
  protected:
    void SetUp() override {
        HeadlessSceneTest::SetUp();
        applyProjection(1000, 400); // a resize before the loss: the size to come back with
    }

    Image frameAtTurnZero() {
        rotationAngle = 0.0f;
        EXPECT_EQ(drawFrame(), D3D_OK);
        return readBackBuffer(device);
    }

    DWORD renderState(D3DRENDERSTATETYPE state) {
        DWORD value = 0xDEADBEEF;
        device->GetRenderState(state, &value);
        return value;
    }
};

TEST_F(DeviceRecovery, ALostDeviceIsResetAndDrawsThePictureAgainWithItsStatesAndProjection) {
    Image before = frameAtTurnZero();
    ASSERT_TRUE(std::any_of(before.pixels.begin(), before.pixels.end(),
                            [](std::uint32_t p) { return p != BLACK; }));

    markDeviceLost(device, 2);
    EXPECT_EQ(drawFrame(), D3DERR_DEVICELOST);
    int polls = 1;
    while (!recoverLostDevice() && polls < 10) {
        ++polls;
    }
    EXPECT_EQ(polls, 3) << "two polls while lost, the third resets";
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);

    EXPECT_EQ(renderState(D3DRS_LIGHTING), DWORD(FALSE));
    EXPECT_EQ(renderState(D3DRS_CULLMODE), DWORD(D3DCULL_NONE));
    EXPECT_EQ(renderState(D3DRS_ZENABLE), DWORD(D3DZB_TRUE));
    D3DXMATRIX expected, projection;
    D3DXMatrixPerspectiveFovLH(&expected, 0.7853982f, 1000.0f / 400.0f, 1.0f, 100.0f);
    device->GetTransform(D3DTS_PROJECTION, &projection);
    EXPECT_EQ(std::memcmp(&projection, &expected, sizeof expected), 0)
        << "the projection of the last size, not the identity Reset leaves";

    Image after = frameAtTurnZero();
    ASSERT_EQ(after.width, before.width);
    ASSERT_EQ(after.height, before.height);
    EXPECT_TRUE(after.pixels == before.pixels) << "the picture did not come back as it was";
}

TEST_F(DeviceRecovery, PollingALostDeviceWaitsInsteadOfSpinning) {
    markDeviceLost(device, 3);
    ASSERT_EQ(drawFrame(), D3DERR_DEVICELOST);
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(recoverLostDevice());
    EXPECT_FALSE(recoverLostDevice());
    auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, std::chrono::milliseconds(20)) << "two polls of a lost device";
    EXPECT_LT(waited, std::chrono::milliseconds(500));
}

TEST_F(DeviceRecovery, AWorkingDeviceIsLeftAlone) {
    device->SetRenderState(D3DRS_ZENABLE, FALSE); // a Reset would restore the default
    auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(recoverLostDevice());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(5));
    EXPECT_EQ(renderState(D3DRS_ZENABLE), DWORD(FALSE));
}

} // namespace
