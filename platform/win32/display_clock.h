// The display's own refresh clock, where the window system offers one: X11's Present extension,
// Wayland's frame callbacks. Where there is none, presentation keeps a steady clock at the
// output's rate.
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include <time.h>

class DisplayClock {
  public:
    virtual ~DisplayClock() = default;
    // Waits for the window's next refresh; false when none came before `deadline` (a hidden
    // window, an output switched off).
    virtual bool waitForRefresh(std::chrono::steady_clock::time_point deadline) = 0;
    // The refresh counter (X11's MSC) at the last refresh waited for.
    virtual std::uint64_t lastRefresh() const = 0;
    // False once refreshes stopped coming for the window: Wayland tells nothing of hiding or
    // minimising, its frame callbacks just stop.
    virtual bool showing() { return true; }
};

// A span of the steady clock (CLOCK_MONOTONIC) as the kernel takes it, for ppoll and
// clock_nanosleep.
inline timespec timespecOf(std::chrono::steady_clock::duration span) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(span).count();
    return {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

// nullptr where the X server has no Present extension, or SDL does not run on X11.
std::unique_ptr<DisplayClock> makeX11PresentClock(SDL_Window* window);
