// Present's own cost: the 800 x 600 back buffer stretched into a window's client area and
// handed to SDL, with no wait for the refresh. Runs on SDL's "dummy" video driver, which
// keeps a window surface in memory, unless SDL_VIDEODRIVER names another.
#include "bench/benchmarks.h"

#include "graphics/graphics_handles.h"

#include <SDL.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr int CLIENT_WIDTH = 784, CLIENT_HEIGHT = 561;

LRESULT CALLBACK benchWindowProcedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    return DefWindowProcW(window, message, w, l);
}

HWND openWindow() {
    WNDCLASSEXW wc;
    std::memset(&wc, 0, sizeof wc);
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = benchWindowProcedure;
    wc.lpszClassName = L"BenchWindow";
    RegisterClassExW(&wc);
    HWND window = CreateWindowExW(0, L"BenchWindow", L"bench", WS_OVERLAPPEDWINDOW, 0, 0,
                                  CLIENT_WIDTH, CLIENT_HEIGHT, NULL, NULL, NULL, NULL);
    if (window != NULL) {
        ShowWindow(window, SW_SHOWNORMAL);
    }
    return window;
}

IDirect3DDevice9* presentingDevice(IDirect3D9* d3d, HWND window) {
    D3DPRESENT_PARAMETERS p;
    std::memset(&p, 0, sizeof p);
    p.BackBufferWidth = 800;
    p.BackBufferHeight = 600;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.hDeviceWindow = window;
    p.Windowed = TRUE;
    p.EnableAutoDepthStencil = TRUE;
    p.AutoDepthStencilFormat = D3DFMT_D16;
    p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    IDirect3DDevice9* result = NULL;
    if (FAILED(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                 D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &result))) {
        return NULL;
    }
    return result;
}

void present(benchmark::State& state, HWND window) {
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    IDirect3DDevice9* presenting = d3d != NULL ? presentingDevice(d3d, window) : NULL;
    if (presenting == NULL) {
        state.SkipWithError("no device presenting to a window");
    } else {
        presenting->Clear(0, NULL, D3DCLEAR_TARGET, 0xFF204080, 1.0f, 0);
        presenting->Present(NULL, NULL, NULL, NULL);
        for (auto _ : state) {
            presenting->Present(NULL, NULL, NULL, NULL);
        }
        presenting->Release();
    }
    if (d3d != NULL) {
        d3d->Release();
    }
}

} // namespace

void registerPresentBenchmark(SummaryFacts* facts) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    static HWND window = openWindow();
    RECT client = {0, 0, 0, 0};
    if (window == NULL || !GetClientRect(window, &client)) {
        return;
    }
    facts->presentWidth = client.right - client.left;
    facts->presentHeight = client.bottom - client.top;
    const char* driver = SDL_GetCurrentVideoDriver();
    facts->presentDriver = driver != NULL ? driver : "?";
    configure(benchmark::RegisterBenchmark(names::PRESENT, present, window));
}
