// One way of getting pixels into a window: SDL's window surface, or a path of our own where SDL
// has none (an X11 image in a 10-bit visual, shared-memory buffers on Wayland).
#pragma once

#include "win32/client_size.h"
#include "win32/display_clock.h"
#include "win32/presentation.h"

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <vector>

class Presenter {
  public:
    virtual ~Presenter() = default;
    // Hands out pixels to fill for a client area of `size` (SDL's surface takes SDL's size), and
    // whether they still hold what the last end showed.
    virtual bool begin(WindowSize size, PixelRect* pixels, bool* keptShown) = 0;
    // Shows what was filled since begin: only `rects` when given (the rest holds what it
    // held), else all of it.
    virtual void end(const std::vector<PixelBounds>* rects) = 0;
    // The pixels the window was last given, for tests and tools; false when there are none.
    virtual bool shown(ConstPixelRect* pixels) const = 0;
    // The refresh clock its own commits bring (Wayland's frame callbacks); none by default.
    virtual DisplayClock* clock() { return nullptr; }
};

// presentation.cpp's and refresh.cpp's part of a window: the one record of what it shows, and
// the clock its presents keep.
struct WindowPresentation {
    bool chosen = false;
    std::unique_ptr<Presenter> presenter; // none: the window cannot be presented into
    // The picture the window shows; 0 once the window system may have lost it (a resize, an
    // expose, a restore).
    std::uint64_t shownPicture = 0;
    bool inRects = false;           // whether the last presentationEnd handed over just `rects`
    std::vector<PixelBounds> rects; // those, kept to save allocations
    bool clockChosen = false;
    std::unique_ptr<DisplayClock> clock; // X11's Present; none: a steady clock
};

// The window system may no longer show what was presented last (a resize, an expose, a restore).
void presentationLost(WindowPresentation* presentation);

struct WindowRecord;
// Whether what is presented can be seen: not minimised, and refreshes still come where the
// display's clock tells of them.
bool presentationShowing(WindowRecord* record);
// The clock presents keep: the presenter's own, else X11's Present extension; nullptr where the
// display has none.
DisplayClock* presentationClock(WindowRecord* record);

// Each returns nullptr when its path cannot present into the window.
std::unique_ptr<Presenter> makeSdlSurfacePresenter(SDL_Window* window);
std::unique_ptr<Presenter> makeX11ImagePresenter(SDL_Window* window);
std::unique_ptr<Presenter> makeWaylandPresenter(SDL_Window* window);
// The program's pixels magnified `scale` times into `screen`'s; `screen` itself at 1.
std::unique_ptr<Presenter> makeScaledPresenter(std::unique_ptr<Presenter> screen, int scale);
