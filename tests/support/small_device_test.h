// A test with an IDirect3D9 and a 16 x 8 windowed device made by it. At the end each must be
// freed by its last Release: nothing the test did may leave a reference behind.
#pragma once

#include "tests/support/device_helpers.h"

#include <d3d9.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

class SmallDeviceTest : public ::testing::Test {
  protected:
    IDirect3D9* direct3d = nullptr;
    IDirect3DDevice9* device = nullptr;

    void SetUp() override {
        direct3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(direct3d, nullptr);
        D3DPRESENT_PARAMETERS pp = windowedParameters(16, 8);
        ASSERT_EQ(create(&pp, &device), D3D_OK);
    }
    void TearDown() override {
        if (device != nullptr) {
            EXPECT_EQ(device->Release(), 0u);
        }
        EXPECT_EQ(direct3d->Release(), 0u);
    }
    HRESULT create(D3DPRESENT_PARAMETERS* pp, IDirect3DDevice9** out) {
        return direct3d->CreateDevice(0, D3DDEVTYPE_HAL, NULL, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                      pp, out);
    }
    // The back buffer's pixels, rows after one another.
    std::vector<std::uint32_t> pixels() {
        IDirect3DSurface9* surface = nullptr;
        EXPECT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface), D3D_OK);
        D3DSURFACE_DESC desc;
        surface->GetDesc(&desc);
        D3DLOCKED_RECT locked;
        EXPECT_EQ(surface->LockRect(&locked, NULL, D3DLOCK_READONLY), D3D_OK);
        std::vector<std::uint32_t> result;
        for (UINT y = 0; y < desc.Height; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(
                static_cast<const unsigned char*>(locked.pBits) + y * locked.Pitch);
            result.insert(result.end(), row, row + desc.Width);
        }
        surface->UnlockRect();
        surface->Release();
        return result;
    }
};
