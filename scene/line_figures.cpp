#include "scene/line_figures.h"

#include "graphics/graphics_handles.h"
#include "scene/scene_state.h"

#include <cstring>
#include <new>

namespace {

const UINT CUBE_VERTEX_COUNT = 18;

// Replaces *buffer with a new one holding `bytes` copied from `data`. When the device
// cannot give a buffer, or it cannot be locked, *buffer is left NULL.
void replaceBuffer(IDirect3DVertexBuffer9** buffer, const void* data, UINT bytes) {
    if (*buffer != NULL) {
        (*buffer)->Release();
        *buffer = NULL;
    }
    if (FAILED(
            device->CreateVertexBuffer(bytes, 0, LINE_VERTEX_FVF, D3DPOOL_MANAGED, buffer, NULL)) ||
        *buffer == NULL) {
        *buffer = NULL;
        return;
    }
    VOID* pVoid = NULL;
    if (FAILED((*buffer)->Lock(0, 0, &pVoid, 0)) || pVoid == NULL) {
        (*buffer)->Release();
        *buffer = NULL;
        return;
    }
    std::memcpy(pVoid, data, bytes);
    (*buffer)->Unlock();
}

} // namespace

void buildCubeBuffer(float size, D3DCOLOR color) {
    const float h = size / 2;
    LineVertex vertices[CUBE_VERTEX_COUNT] = {
        {-h, -h, -h, color}, {h, -h, -h, color}, {h, -h, h, color},   {-h, -h, h, color},
        {-h, -h, -h, color}, {-h, h, -h, color}, {h, h, -h, color},   {h, h, h, color},
        {-h, h, h, color},   {-h, h, -h, color}, {-h, -h, -h, color}, {-h, h, -h, color},
        {h, -h, -h, color},  {h, h, -h, color},  {-h, -h, h, color},  {-h, h, h, color},
        {h, -h, h, color},   {h, h, h, color},
    };
    replaceBuffer(&cubeBuffer, vertices, sizeof(vertices));
}

void drawCube() {
    buildCubeBuffer(cubeSize, 0x00FFFF00);
    if (cubeBuffer == NULL) {
        return;
    }
    device->SetStreamSource(0, cubeBuffer, 0, sizeof(LineVertex));
    device->DrawPrimitive(D3DPT_LINESTRIP, 0, 5);
    device->DrawPrimitive(D3DPT_LINESTRIP, 5, 5);
    device->DrawPrimitive(D3DPT_LINELIST, 10, 4);
}

void buildGrassBuffer(float size, int count, D3DCOLOR color) {
    if (count <= 0) {
        return;
    }
    const float step = size / static_cast<float>(count);
    LineVertex* staging = new (std::nothrow) LineVertex[static_cast<std::size_t>(count) * 4];
    if (staging == NULL) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        const float offset = static_cast<float>(i) * step;
        staging[4 * i + 0] = {offset, 0.0f, 0.0f, color};
        staging[4 * i + 1] = {offset, 0.0f, size, color};
        staging[4 * i + 2] = {0.0f, 0.0f, offset, color};
        staging[4 * i + 3] = {size, 0.0f, offset, color};
    }
    replaceBuffer(&grassBuffer, staging, static_cast<UINT>(count) * sizeof(LineVertex) * 4);
    delete[] staging;
}
