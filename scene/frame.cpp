#include "scene/frame.h"

#include "graphics/graphics_handles.h"
#include "scene/line_figures.h"
#include "scene/scene_state.h"

namespace {

const float DEGREES_TO_RADIANS = 0.017453292f;

void setView() {
    D3DXVECTOR3 eye(cameraOffsetX + 3.0f, cameraOffsetY + 3.0f, cameraOffsetZ - 20.0f);
    D3DXVECTOR3 at(0.0f, 0.0f, 0.0f);
    D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
    D3DXMATRIX matView;
    D3DXMatrixLookAtLH(&matView, &eye, &at, &up);
    device->SetTransform(D3DTS_VIEW, &matView);
}

void drawGrass() {
    matrixStack->Push();
    buildGrassBuffer(20.0f, 40, 0x0000FF00);
    D3DXMATRIX translacija_trave;
    D3DXMatrixTranslation(&translacija_trave, -10.0f, 0.0f, -10.0f);
    matrixStack->MultMatrixLocal(&translacija_trave);
    if (grassBuffer != NULL) {
        device->SetStreamSource(0, grassBuffer, 0, sizeof(LineVertex));
    }
    device->SetTransform(D3DTS_WORLD, matrixStack->GetTop());
    if (grassBuffer != NULL) {
        device->DrawPrimitive(D3DPT_LINELIST, 0, 80);
    }
    matrixStack->Pop();
    device->SetTransform(D3DTS_WORLD, matrixStack->GetTop());
}

void drawUpright() {
    const float s = cubeSize;
    drawCube();
    D3DXMATRIX m;
    for (int level = 1; level <= 4; ++level) {
        D3DXMatrixTranslation(&m, 0.0f, static_cast<float>(level) * s, 0.0f);
        device->SetTransform(D3DTS_WORLD, &m);
        drawCube();
    }
}

void drawArmCube(const D3DXMATRIX& world) {
    device->SetTransform(D3DTS_WORLD, &world);
    drawCube();
}

void drawArms() {
    const float s = cubeSize;
    const float a = rotationAngle;
    D3DXMATRIX m, rotacijaX, rotacija1, rotacija2;
    D3DXMatrixRotationX(&rotacijaX, a * DEGREES_TO_RADIANS);
    D3DXMatrixRotationY(&rotacija1, (a * 2.0f) * DEGREES_TO_RADIANS);

    D3DXMatrixTranslation(&m, s, 2.0f * s, 0.0f);
    drawArmCube(m * rotacija1);
    D3DXMatrixTranslation(&m, 2.0f * s, 2.0f * s, 0.0f);
    drawArmCube((rotacijaX * m) * rotacija1);

    D3DXMatrixRotationY(&rotacija2, (-a) * DEGREES_TO_RADIANS);
    D3DXMatrixTranslation(&m, s, 4.0f * s, 0.0f);
    drawArmCube(m * rotacija2);
    D3DXMatrixTranslation(&m, 2.0f * s, 4.0f * s, 0.0f);
    drawArmCube((rotacijaX * m) * rotacija2);
}

void advanceAnimation() {
    rotationAngle = rotationAngle + 1.0f;
    if (rotationAngle == 360.0f) {
        rotationAngle = 0.0f;
    }
}

} // namespace

HRESULT drawFrame() {
    device->Clear(0, NULL, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device->Clear(0, NULL, D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device->BeginScene();
    device->SetFVF(LINE_VERTEX_FVF);
    setView();
    D3DXMATRIX matrica;
    D3DXMatrixIdentity(&matrica);
    device->SetTransform(D3DTS_WORLD, &matrica);
    drawGrass();
    drawUpright();
    drawArms();
    device->EndScene();
    HRESULT presented = device->Present(NULL, NULL, NULL, NULL);
    advanceAnimation();
    return presented;
}
