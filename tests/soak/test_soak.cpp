// The program's frame drawn headless 100,000 times with immediate presents: memory must stay
// flat after a warm-up, and only the last cube and grass buffers may be left alive.
#include "d3d9/buffer_census.h"
#include "graphics/device.h"
#include "graphics/graphics_handles.h"
#include "scene/frame.h"
#include "scene/scene_state.h"

#include <d3d9.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Each frame is many times slower, and AddressSanitizer holds freed memory back in its
// quarantine, so resident memory says nothing about leaks there (LeakSanitizer does).
const long FRAMES = 10000;
const bool CHECK_RESIDENT_MEMORY = false;
#else
const long FRAMES = 100000;
const bool CHECK_RESIDENT_MEMORY = true;
#endif
const long WARM_UP_FRAMES = 1000;
const long ONE_MEGABYTE = 1024 * 1024;
// Small, so that 100,000 frames take seconds; the scene's buffers do not depend on it.
const UINT WIDTH = 160, HEIGHT = 120;

long residentBytes() {
    long pages = 0, resident = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) {
        return -1;
    }
    int read = std::fscanf(statm, "%ld %ld", &pages, &resident);
    std::fclose(statm);
    return read == 2 ? resident * sysconf(_SC_PAGESIZE) : -1;
}

// setupDevice's device, reset to a small back buffer that presents without waiting, with the
// program's render states and projection set again.
bool setUpSmallImmediateDevice() {
    if (!setupDevice(NULL)) {
        return false;
    }
    D3DPRESENT_PARAMETERS p;
    std::memset(&p, 0, sizeof p);
    p.BackBufferWidth = WIDTH;
    p.BackBufferHeight = HEIGHT;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.Windowed = TRUE;
    p.EnableAutoDepthStencil = TRUE;
    p.AutoDepthStencilFormat = D3DFMT_D16;
    p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    if (FAILED(device->Reset(&p))) {
        return false;
    }
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    applyProjection(static_cast<int>(WIDTH), static_cast<int>(HEIGHT));
    return true;
}

long drawFrames(long count) {
    long failed = 0;
    for (long i = 0; i < count; ++i) {
        failed += FAILED(drawFrame()) ? 1 : 0;
    }
    return failed;
}

void releaseBuffer(IDirect3DVertexBuffer9** buffer) {
    if (*buffer != NULL) {
        (*buffer)->Release();
        *buffer = NULL;
    }
}

TEST(Soak, ManyFramesKeepMemoryFlatAndLeaveOneCubeAndOneGrassBuffer) {
    rotationAngle = 0.0f;
    cameraOffsetX = cameraOffsetY = cameraOffsetZ = 0.0f;
    const int buffersBefore = liveVertexBufferCount();
    ASSERT_TRUE(setUpSmallImmediateDevice());

    EXPECT_EQ(drawFrames(WARM_UP_FRAMES), 0);
    const long start = residentBytes();
    ASSERT_GT(start, 0);
    EXPECT_EQ(drawFrames(FRAMES - WARM_UP_FRAMES), 0) << "frames whose Present failed";
    const long end = residentBytes();
    const int buffersLeft = liveVertexBufferCount() - buffersBefore;

    std::printf("soak: %ld frames; resident memory %ld kB after %ld warm-up frames, %ld kB at "
                "the end (%+ld kB); %d vertex buffers alive\n",
                FRAMES, start / 1024, WARM_UP_FRAMES, end / 1024, (end - start) / 1024,
                buffersLeft);
    if (CHECK_RESIDENT_MEMORY) {
        EXPECT_LE(end - start, ONE_MEGABYTE) << "resident memory grew";
    }
    EXPECT_EQ(buffersLeft, 2);
    EXPECT_NE(cubeBuffer, nullptr);
    EXPECT_NE(grassBuffer, nullptr);

    releaseDevice();
    releaseBuffer(&cubeBuffer);
    releaseBuffer(&grassBuffer);
    EXPECT_EQ(liveVertexBufferCount(), buffersBefore) << "the two were the cube and the grass";
    matrixStack->Release();
    matrixStack = NULL;
}

} // namespace
