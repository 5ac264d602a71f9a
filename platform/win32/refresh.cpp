// Presents in step with the display: the display's own clock where it has one, else a steady
// clock at the rate of the output the window is on now.
#include "win32/presentation.h"

#include "win32/display_clock.h"
#include "win32/win32_state.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Sleeping stops this much short of a deadline and the rest is waited out by yielding: a
// sleep may overshoot by the kernel's timer slack (50 us by default).
constexpr std::chrono::microseconds PRECISION_MARGIN(60);

// A window not shown is woken this often, and sooner by any event for it (a restore, a key).
constexpr int HIDDEN_WAIT_MS = 200;

// For tests, with FSCENE_REFRESH_LOG=<new file>: waits on the display's clock, those that ended
// on the refresh right after the last one, those that timed out, and waits while hidden.
enum LogCounter { DISPLAY_WAITS, NEXT_REFRESHES, TIMEOUTS, HIDDEN_WAITS, LOG_COUNTERS };

// The pacing's own state: the steady schedule, used where the display has no clock.
struct Refresh {
    bool started = false;
    Clock::time_point nextRefresh;
    std::uint64_t* log = nullptr;
    bool logOpened = false;
};

Refresh& refresh() {
    static Refresh state;
    return state;
}

// A new file only, as the device's present log: a measuring hook never overwrites a file.
std::uint64_t* openLog() {
    const char* path = std::getenv("FSCENE_REFRESH_LOG");
    const int file = path == nullptr ? -1 : open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (file < 0) {
        return nullptr;
    }
    const std::size_t bytes = LOG_COUNTERS * sizeof(std::uint64_t);
    void* mapped = MAP_FAILED;
    if (ftruncate(file, static_cast<off_t>(bytes)) == 0) {
        mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    }
    close(file);
    return mapped == MAP_FAILED ? nullptr : static_cast<std::uint64_t*>(mapped);
}

void count(LogCounter counter) {
    Refresh& r = refresh();
    if (!r.logOpened) {
        r.logOpened = true;
        r.log = openLog();
    }
    if (r.log != nullptr) {
        ++r.log[counter];
    }
}

// Re-read every time: the output's mode may change under the window, or the window may move.
Clock::duration refreshPeriod(const WindowRecord* record) {
    int rate = 60;
    SDL_DisplayMode mode;
    const int display = record != nullptr ? SDL_GetWindowDisplayIndex(record->sdl) : -1;
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0 &&
        mode.refresh_rate <= 1000) {
        rate = mode.refresh_rate;
    }
    return std::chrono::nanoseconds(1000000000 / rate);
}

bool isHidden(WindowRecord* record) {
    return (SDL_GetWindowFlags(record->sdl) & SDL_WINDOW_HIDDEN) != 0 ||
           !presentationShowing(record);
}

// An absolute sleep on the monotonic clock (steady_clock's), so that a late wake-up never
// moves the deadlines after it.
void sleepUntil(Clock::time_point wake) {
    const timespec at = timespecOf(wake.time_since_epoch());
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

void waitUntil(Clock::time_point deadline) {
    const Clock::time_point sleepEnd = deadline - PRECISION_MARGIN;
    if (Clock::now() < sleepEnd) {
        sleepUntil(sleepEnd);
    }
    while (Clock::now() < deadline) {
        std::this_thread::yield();
    }
}

// A fixed schedule, one tick per period; a caller more than a period behind starts a new
// schedule from now rather than rushing to catch up.
void waitOnSteadyClock(Clock::duration period) {
    Refresh& r = refresh();
    const Clock::time_point now = Clock::now();
    if (!r.started) {
        r.started = true;
        r.nextRefresh = now;
    }
    r.nextRefresh += period;
    if (now - r.nextRefresh > period) {
        r.nextRefresh = now;
    }
    waitUntil(r.nextRefresh);
}

// Half a period more than one refresh before giving up: the message loop must keep running.
void waitOnDisplayClock(DisplayClock* clock, Clock::duration period) {
    const std::uint64_t before = clock->lastRefresh();
    count(DISPLAY_WAITS);
    if (!clock->waitForRefresh(Clock::now() + period + period / 2)) {
        count(TIMEOUTS);
    } else if (clock->lastRefresh() == before + 1) {
        count(NEXT_REFRESHES);
    }
    refresh().started = false; // a later steady schedule starts from where this left off
}

} // namespace

void presentationWaitForRefresh(HWND window) {
    WindowRecord* record = findWindow(window);
    if (record != nullptr && isHidden(record)) {
        count(HIDDEN_WAITS);
        SDL_WaitEventTimeout(nullptr, HIDDEN_WAIT_MS);
        return;
    }
    const Clock::duration period = refreshPeriod(record);
    DisplayClock* clock = record != nullptr ? presentationClock(record) : nullptr;
    if (clock != nullptr) {
        waitOnDisplayClock(clock, period);
    } else {
        waitOnSteadyClock(period);
    }
}
