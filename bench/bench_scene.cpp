#include "bench/bench_scene.h"

#include "graphics/device.h"
#include "graphics/graphics_handles.h"
#include "scene/scene_state.h"

#include <cstring>

namespace {

void releaseBuffer(IDirect3DVertexBuffer9** buffer) {
    if (*buffer != NULL) {
        (*buffer)->Release();
        *buffer = NULL;
    }
}

// setupDevice's back buffer is 800 x 600, not lockable, and its presents wait for the display.
// A reset changes all three. It restores the default render states, so the program's are set again.
bool reset(int width, int height, HWND window) {
    D3DPRESENT_PARAMETERS p;
    std::memset(&p, 0, sizeof p);
    p.BackBufferWidth = static_cast<UINT>(width);
    p.BackBufferHeight = static_cast<UINT>(height);
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.Windowed = TRUE;
    p.EnableAutoDepthStencil = TRUE;
    p.AutoDepthStencilFormat = D3DFMT_D16;
    p.hDeviceWindow = window;
    p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER; // for lookAtBackBuffer
    if (FAILED(device->Reset(&p))) {
        return false;
    }
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    return true;
}

} // namespace

BenchScene::BenchScene(int width, int height, HWND window) {
    rotationAngle = 0.0f;
    cameraOffsetX = cameraOffsetY = cameraOffsetZ = 0.0f;
    if (!setupDevice(window)) {
        return;
    }
    if (!reset(width, height, window)) {
        return;
    }
    applyProjection(width, height);
    isReady = true;
}

BenchScene::~BenchScene() {
    if (device != NULL) {
        releaseDevice();
    }
    if (matrixStack != NULL) {
        matrixStack->Release();
        matrixStack = NULL;
    }
    releaseBuffer(&cubeBuffer);
    releaseBuffer(&grassBuffer);
}

void lookAtBackBuffer() {
    IDirect3DSurface9* surface = NULL;
    if (FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface))) {
        return;
    }
    D3DLOCKED_RECT locked;
    if (SUCCEEDED(surface->LockRect(&locked, NULL, D3DLOCK_READONLY))) {
        surface->UnlockRect();
    }
    surface->Release();
}
