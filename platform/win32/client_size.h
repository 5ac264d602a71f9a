// The one answer to "how big is this window's client area". SDL's size events feed it; on X11
// the X server's answer settles it, since SDL believes a size it asked for before the window
// manager grants it.
#pragma once

#include <SDL.h>

struct WindowSize {
    int width = 0;
    int height = 0;
    bool operator==(const WindowSize& o) const { return width == o.width && height == o.height; }
    bool operator!=(const WindowSize& o) const { return !(*this == o); }
};

// One window's client size and the watch that keeps SDL's idea of it true.
struct ClientSize {
    SDL_Window* window = nullptr;
    int scale = 1;   // screen pixels to a pixel of the program's, on a scaled desktop
    WindowSize size; // the answer, in the program's pixels
    WindowSize lastReal;
    WindowSize lastBelieved;
    int checksFindingIt = 0; // checks in a row that found SDL's idea wrong in the same way
};

// Starts the answer with what the window system says now, its sizes divided by `scale`.
void clientSizeStart(ClientSize* client, SDL_Window* window, int scale);

// After an SDL size event (`reported` its size, {-1, -1} for none): on X11 the server is asked,
// elsewhere SDL's word is the answer.
void clientSizeHeard(ClientSize* client, WindowSize reported);

// Asks the window system again, where the size may have changed without an event.
void clientSizeRefresh(ClientSize* client);

// Now and then: asks the window system, and tells SDL a size it missed so that the pixels SDL
// sizes by its idea fill the client area. True when the answer changed.
bool clientSizeCheck(ClientSize* client);
