// How much an X11 desktop is scaled, as Windows scales a program that does not declare itself
// DPI-aware: its windows are enlarged by a whole factor and their pictures magnified, while
// the program keeps seeing the sizes it asked for.
#pragma once

#include <SDL.h>

// The factor: `override` (FSCENE_X11_SCALE) when a whole number of 1 or more, else GDK_SCALE
// (`gdkScale`) likewise, else Xft.dpi in `resources` (RESOURCE_MANAGER's text) over 96, when
// it is 192 or more. 1: not scaled.
int desktopScaleFrom(const char* resources, const char* gdkScale, const char* override);

// The factor for windows on the desktop `window` is on: 1 unless SDL runs on X11.
int desktopScale(SDL_Window* window);
