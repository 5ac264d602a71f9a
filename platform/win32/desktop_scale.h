// How much an X11 desktop is scaled, as Windows scales a program unaware of DPI. Its windows
// are enlarged by a whole factor and their pictures magnified. The program keeps seeing the
// sizes it asked for.
#pragma once

#include <SDL.h>

// The factor, 1 when not scaled. First `override` (FSCENE_X11_SCALE), then GDK_SCALE
// (`gdkScale`), each when a whole number of 1 or more. Else Xft.dpi in `resources`
// (RESOURCE_MANAGER's text) over 96, when it is 192 or more.
int desktopScaleFrom(const char* resources, const char* gdkScale, const char* override);

// The factor for windows on the desktop `window` is on: 1 unless SDL runs on X11.
int desktopScale(SDL_Window* window);
