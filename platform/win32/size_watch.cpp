#include "win32/size_watch.h"

#include "win32/display_connection.h"

namespace {

// A window's real size is asked of the window system every CHECK_INTERVAL presents: each
// ask is a round trip, which cost a tenth of the program's time per frame. After a resize
// SDL learns the new size from an event within a frame or two, so a difference that stays
// STALE_CHECKS asks running (about half a second), with neither size moving, means SDL
// missed one.
constexpr int CHECK_INTERVAL = 10;
constexpr int STALE_CHECKS = 3;

} // namespace

void SizeWatch::check() {
    if (presentsToCheck_ > 0) {
        --presentsToCheck_;
        return;
    }
    presentsToCheck_ = CHECK_INTERVAL - 1;
    WindowSize real;
    if (!windowSystemClientSize(window_, &real.width, &real.height)) {
        return;
    }
    WindowSize believed;
    SDL_GetWindowSize(window_, &believed.width, &believed.height);
    if (real == believed || real != lastReal_ || believed != lastBelieved_) {
        lastReal_ = real;
        lastBelieved_ = believed;
        asksFindingIt_ = real == believed ? 0 : 1;
        return;
    }
    // The window already has this size: telling SDL asks the window manager for nothing.
    if (++asksFindingIt_ >= STALE_CHECKS) {
        SDL_SetWindowSize(window_, real.width, real.height);
        asksFindingIt_ = 0;
    }
}
