#include "win32/presentation.h"

#include "win32/display_connection.h"
#include "win32/win32_state.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include <time.h>

namespace {

using Clock = std::chrono::steady_clock;

// Sleeping stops this much short of a deadline and the rest is waited out by yielding: a
// sleep may overshoot by the kernel's timer slack (50 us by default).
constexpr std::chrono::microseconds precisionMargin(60);

// The steady schedule presents are paced by: presentation's own state.
struct RefreshClock {
    bool started = false;
    Clock::time_point nextRefresh;
};

RefreshClock& refreshClock() {
    static RefreshClock state;
    return state;
}

bool isMinimised(const WindowRecord& record) {
    return record.minimised || (SDL_GetWindowFlags(record.sdl) & SDL_WINDOW_MINIMIZED) != 0;
}

int refreshRate(HWND window) {
    const WindowRecord* record = findWindow(window);
    if (record == nullptr) {
        return 60;
    }
    const int display = SDL_GetWindowDisplayIndex(record->sdl);
    SDL_DisplayMode mode;
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0 || mode.refresh_rate <= 0 ||
        mode.refresh_rate > 1000) {
        return 60;
    }
    return mode.refresh_rate;
}

// An absolute sleep on the monotonic clock (steady_clock's), so that a late wake-up never
// moves the deadlines after it.
void sleepUntil(Clock::time_point wake) {
    const auto since =
        std::chrono::duration_cast<std::chrono::nanoseconds>(wake.time_since_epoch());
    timespec at;
    at.tv_sec = static_cast<time_t>(since.count() / 1000000000);
    at.tv_nsec = static_cast<long>(since.count() % 1000000000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

void waitUntil(Clock::time_point deadline) {
    const Clock::time_point sleepEnd = deadline - precisionMargin;
    if (Clock::now() < sleepEnd) {
        sleepUntil(sleepEnd);
    }
    while (Clock::now() < deadline) {
        std::this_thread::yield();
    }
}

// SDL's window surface where it has one (it has none on Wayland without a GL renderer behind
// it, nor for 10-bit X11 visuals); otherwise a path of our own.
std::unique_ptr<Presenter> choosePresenter(SDL_Window* window) {
    if (isSdlVideoDriver("wayland")) {
        return makeWaylandPresenter(window);
    }
    if (std::unique_ptr<Presenter> sdl = makeSdlSurfacePresenter(window)) {
        return sdl;
    }
    return isSdlVideoDriver("x11") ? makeX11ImagePresenter(window) : nullptr;
}

Presenter* presenterOf(WindowRecord* record) {
    WindowPresentation& p = record->presentation;
    if (!p.chosen) {
        p.chosen = true;
        p.presenter = choosePresenter(record->sdl);
    }
    return p.presenter.get();
}

} // namespace

bool presentationAvailable(HWND window) {
    WindowRecord* record = findWindow(window);
    return record != nullptr && presenterOf(record) != nullptr;
}

void presentationLost(WindowPresentation* presentation) {
    presentation->shownPicture = 0;
}

bool presentationBegin(HWND window, std::uint64_t picture, PresentationTarget* target) {
    WindowRecord* record = findWindow(window);
    if (record == nullptr || target == nullptr || isMinimised(*record)) {
        return false;
    }
    Presenter* presenter = presenterOf(record);
    bool keptShown = false;
    if (presenter == nullptr ||
        !presenter->begin(record->client.size, &target->pixels, &keptShown)) {
        return false;
    }
    target->holdsPicture =
        picture != 0 && keptShown && picture == record->presentation.shownPicture;
    return true;
}

void presentationEnd(HWND window, std::uint64_t picture, const std::vector<PixelBounds>* rects) {
    WindowRecord* record = findWindow(window);
    if (record == nullptr || record->presentation.presenter == nullptr) {
        return;
    }
    WindowPresentation& p = record->presentation;
    p.shownPicture = picture;
    p.inRects = rects != nullptr;
    if (rects == nullptr) {
        p.presenter->end(nullptr);
        return;
    }
    p.rects.clear();
    for (const PixelBounds& r : *rects) {
        if (r.left < r.right && r.top < r.bottom) {
            p.rects.push_back(r);
        }
    }
    p.presenter->end(&p.rects);
}

bool presentationShown(HWND window, ConstPixelRect* shown) {
    const WindowRecord* record = findWindow(window);
    return record != nullptr && record->presentation.presenter != nullptr &&
           record->presentation.presenter->shown(shown);
}

bool presentationLastRects(HWND window, std::vector<PixelBounds>* rects) {
    const WindowRecord* record = findWindow(window);
    rects->clear();
    if (record == nullptr || !record->presentation.inRects) {
        return false;
    }
    *rects = record->presentation.rects;
    return true;
}

// A fixed schedule, one tick per refresh period; a caller more than a period behind starts a
// new schedule from now rather than rushing to catch up.
void presentationWaitForRefresh(HWND window) {
    RefreshClock& clock = refreshClock();
    const Clock::duration period = std::chrono::nanoseconds(1000000000 / refreshRate(window));
    const Clock::time_point now = Clock::now();
    if (!clock.started) {
        clock.started = true;
        clock.nextRefresh = now;
    }
    clock.nextRefresh += period;
    if (now - clock.nextRefresh > period) {
        clock.nextRefresh = now;
    }
    waitUntil(clock.nextRefresh);
}
