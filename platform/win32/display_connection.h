// The connection to the window system, which SDL opens and we watch. It knows the driver SDL
// runs on, ends the program when the connection is lost, and tells whether anything came.
//
// It knows the windows only as SDL windows that were handed to it, never the window table.
#pragma once

#include <SDL.h>

// Starts SDL's video on a window system the environment names: DISPLAY for X11,
// WAYLAND_DISPLAY or XDG_RUNTIME_DIR for Wayland. It never picks SDL's invisible offscreen or
// dummy drivers, but a non-empty SDL_VIDEODRIVER is respected. False when there is none.
bool startVideo();

// Whether startVideo has succeeded.
bool isVideoStarted();

// Whether SDL's video runs on the driver of this name ("x11", "wayland").
bool isSdlVideoDriver(const char* name);

// A window the connection serves, so that an X error about it is recognised as ours.
void adoptWindow(SDL_Window* window);
void forgetWindow(SDL_Window* window);

// Whether the window system may have sent something SDL has not yet made events of: false
// only for an X11 connection with nothing waiting, read or unread. Where it cannot tell, true.
bool displayMayHaveSent();

// After SDL has pumped events: a lost Wayland compositor ends the process as a lost X server
// does.
void checkDisplayConnection();
