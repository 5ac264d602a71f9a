// Keeps SDL's idea of a window's size true to the window system's without asking it every
// frame, for the presenters that size their pixels by SDL's idea.
#pragma once

#include <SDL.h>

struct WindowSize {
    int width = 0;
    int height = 0;
    bool operator==(const WindowSize& o) const { return width == o.width && height == o.height; }
    bool operator!=(const WindowSize& o) const { return !(*this == o); }
};

// Watches SDL's idea of a window's size against the window system's, so that pixels sized by
// SDL's idea always come to fill the real client area.
class SizeWatch {
  public:
    explicit SizeWatch(SDL_Window* window) : window_(window) {}

    // Once a present: now and then asks the window system, and tells SDL a size it missed.
    void check();

  private:
    SDL_Window* window_;
    WindowSize lastReal_;
    WindowSize lastBelieved_;
    int asksFindingIt_ = 0; // asks in a row that found this difference
    int presentsToCheck_ = 0;
};
