// The window's icon: fscene's own picture, which window managers show in place of a generic one.
#pragma once

#include <SDL.h>

// Sets the icon embedded at build time (packaging/fscene-64.png, the menu's icon too); on a
// window system without window icons, such as Wayland, SDL does nothing.
void setWindowIcon(SDL_Window* window);
