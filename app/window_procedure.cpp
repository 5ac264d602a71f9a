#include "app/window_procedure.h"

#include "graphics/device.h"
#include "graphics/graphics_handles.h"
#include "scene/scene_state.h"

namespace {

void moveCamera(WPARAM virtualKey) {
    switch (virtualKey) {
    case VK_PRIOR:
        cameraOffsetZ += 1.0f;
        break;
    case VK_NEXT:
        cameraOffsetZ -= 1.0f;
        break;
    case VK_LEFT:
        cameraOffsetX -= 1.0f;
        break;
    case VK_UP:
        cameraOffsetY += 1.0f;
        break;
    case VK_RIGHT:
        cameraOffsetX += 1.0f;
        break;
    case VK_DOWN:
        cameraOffsetY -= 1.0f;
        break;
    default:
        break;
    }
}

} // namespace

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_SIZE:
        if (device != NULL) {
            applyProjection(LOWORD(lParam), HIWORD(lParam));
        }
        return 0;
    case WM_KEYDOWN:
        moveCamera(wParam);
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
