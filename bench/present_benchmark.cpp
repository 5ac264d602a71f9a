// Present's own cost: the 800 x 600 back buffer stretched into windows' client areas and
// handed to SDL, with no wait for the refresh.
// It is timed for a whole new picture and for the scene's frame after frame.
// Runs on SDL's "dummy" video driver, which keeps a window surface in memory, unless
// SDL_VIDEODRIVER names another. Only the Present calls are timed.
#include "bench/bench_scene.h"
#include "bench/benchmarks.h"
#include "bench/forwarding_device.h"

#include "graphics/graphics_handles.h"
#include "scene/frame.h"

#include <SDL.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

LRESULT CALLBACK benchWindowProcedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    return DefWindowProcW(window, message, w, l);
}

// The dummy driver has no frame: the window's size is its client's.
HWND openWindow(ClientSize size) {
    WNDCLASSEXW wc;
    std::memset(&wc, 0, sizeof wc);
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = benchWindowProcedure;
    wc.lpszClassName = L"BenchWindow";
    static ATOM registered = RegisterClassExW(&wc);
    (void)registered;
    HWND window = CreateWindowExW(0, L"BenchWindow", L"bench", WS_OVERLAPPEDWINDOW, 0, 0,
                                  size.width, size.height, NULL, NULL, NULL, NULL);
    if (window != NULL) {
        ShowWindow(window, SW_SHOWNORMAL);
    }
    return window;
}

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Every picture new as a whole: a clear to another colour each time, untimed.
void presentWholePicture(benchmark::State& state, HWND window) {
    BenchScene scene(800, 600, window);
    if (!scene.ready()) {
        state.SkipWithError("no device presenting to a window");
        return;
    }
    D3DCOLOR colours[] = {0xFF204080, 0xFF804020};
    int next = 0;
    for (auto _ : state) {
        device->Clear(0, NULL, D3DCLEAR_TARGET, colours[next ^= 1], 1.0f, 0);
        const Clock::time_point start = Clock::now();
        device->Present(NULL, NULL, NULL, NULL);
        state.SetIterationTime(secondsSince(start));
    }
}

// Passes every call on, and keeps the time spent in Present.
class PresentTimer final : public ForwardingDevice {
  public:
    explicit PresentTimer(IDirect3DDevice9* target) : ForwardingDevice(target) {}
    double seconds = 0;

    HRESULT STDMETHODCALLTYPE Present(const RECT* a, const RECT* b, HWND w,
                                      const RGNDATA* r) override {
        const Clock::time_point start = Clock::now();
        HRESULT result = target->Present(a, b, w, r);
        seconds += secondsSince(start);
        return result;
    }
};

// The scene's frames as the program draws them, into a window.
void presentFrames(benchmark::State& state, HWND window) {
    BenchScene scene(800, 600, window);
    if (!scene.ready()) {
        state.SkipWithError("no device presenting to a window");
        return;
    }
    IDirect3DDevice9* real = device;
    PresentTimer timer(real);
    device = &timer;
    for (auto _ : state) {
        timer.seconds = 0;
        drawFrame();
        state.SetIterationTime(timer.seconds);
    }
    device = real;
}

} // namespace

void registerPresentBenchmark(SummaryFacts* facts) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    static std::vector<HWND> windows;
    for (const ClientSize& size : CLIENT_SIZES) {
        HWND window = openWindow(size);
        RECT client = {0, 0, 0, 0};
        if (window == NULL || !GetClientRect(window, &client)) {
            return;
        }
        windows.push_back(window);
        facts->presentClients.push_back(std::to_string(client.right - client.left) + "x" +
                                        std::to_string(client.bottom - client.top));
        const std::string name = std::to_string(size.width) + "x" + std::to_string(size.height);
        configure(benchmark::RegisterBenchmark((names::PRESENT_PREFIX + name).c_str(),
                                               presentWholePicture, window))
            ->UseManualTime();
        configure(benchmark::RegisterBenchmark((names::PRESENT_FRAMES_PREFIX + name).c_str(),
                                               presentFrames, window))
            ->UseManualTime();
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    facts->presentDriver = driver != NULL ? driver : "?";
}
