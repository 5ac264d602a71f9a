// Puts the scene's globals into a known state around each test and restores them after.
#pragma once

#include "graphics/graphics_handles.h"
#include "scene/scene_state.h"
#include "tests/support/recording_device.h"

#include <gtest/gtest.h>

// The scene code drawing through a RecordingDevice, with a real matrix stack.
class RecordedSceneTest : public ::testing::Test {
  protected:
    RecordingDevice recorder;

    void SetUp() override {
        rotationAngle = 0.0f;
        cameraOffsetX = cameraOffsetY = cameraOffsetZ = 0.0f;
        cubeBuffer = grassBuffer = NULL;
        device = &recorder;
        ASSERT_EQ(D3DXCreateMatrixStack(0, &matrixStack), D3D_OK);
    }

    void TearDown() override {
        if (cubeBuffer != NULL) {
            cubeBuffer->Release();
        }
        if (grassBuffer != NULL) {
            grassBuffer->Release();
        }
        cubeBuffer = grassBuffer = NULL;
        matrixStack->Release();
        matrixStack = NULL;
        device = NULL;
        rotationAngle = 0.0f;
    }
};
