#include "app/window_procedure.h"
#include "graphics/device.h"
#include "scene/frame.h"

#include <d3d9.h>
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

bool registerWindowClass(HINSTANCE instance) {
    WNDCLASSEXW wc;
    std::memset(&wc, 0, sizeof(wc));
    wc.cbSize = sizeof(WNDCLASSEXW);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = windowProcedure;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(NULL, IDC_ARROW);
    wc.lpszClassName = L"WindowClass";
    return RegisterClassExW(&wc) != 0;
}

HWND createWindow(HINSTANCE instance) {
    return CreateWindowExW(0, L"WindowClass", L"Our Direct3D Program", WS_OVERLAPPEDWINDOW, 0, 0,
                           800, 600, NULL, NULL, instance, NULL);
}

// Drains the queue, drawing a frame whenever it is empty, until WM_QUIT; returns its code.
// While the device is lost it polls for its recovery instead of drawing.
int runMainLoop() {
    MSG msg;
    std::memset(&msg, 0, sizeof(msg));
    bool deviceLost = false;
    for (;;) {
        while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (msg.message == WM_QUIT) {
            break;
        }
        if (deviceLost) {
            deviceLost = !recoverLostDevice();
        } else {
            deviceLost = drawFrame() == D3DERR_DEVICELOST;
        }
    }
    return static_cast<int>(msg.wParam);
}

int fail(const char* what) {
    std::fprintf(stderr, "fscene: %s\n", what);
    return 1;
}

} // namespace

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE /*hPrevInstance*/, LPSTR /*lpCmdLine*/,
                   int nCmdShow) {
    if (!registerWindowClass(hInstance)) {
        return fail("RegisterClassExW failed: cannot register the window class");
    }
    HWND window = createWindow(hInstance);
    if (window == NULL) {
        return fail("CreateWindowExW failed: cannot open the window (is there a display?)");
    }
    ShowWindow(window, nCmdShow);
    if (!setupDevice(window)) {
        DestroyWindow(window);
        return 1;
    }
    applyProjection(800, 600);
    int exitCode = runMainLoop();
    releaseDevice();
    return exitCode;
}
