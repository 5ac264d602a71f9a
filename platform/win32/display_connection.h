// Which window system SDL may use, and what happens when the connection to it is lost.
#pragma once

#include <SDL.h>

// Names the video drivers SDL may try: those of a window system the environment points at
// (DISPLAY for X11, WAYLAND_DISPLAY or XDG_RUNTIME_DIR for Wayland), never SDL's invisible
// offscreen or dummy drivers, so that a program with no display fails instead of drawing
// into nothing. A non-empty SDL_VIDEODRIVER is respected as it is. False when no window
// system is named at all.
bool chooseVideoDrivers();

// Whether SDL's video runs on the driver of this name ("x11", "wayland").
bool isSdlVideoDriver(const char* name);

// The size of the window's client area as the window system has it, which SDL learns only
// from events; false where the video driver cannot tell.
bool windowSystemClientSize(SDL_Window* window, int* width, int* height);

// Once SDL's video is up: a lost X server connection, or our window destroyed by another
// program, ends the process at once with one line on stderr and exit code 1, in place of
// Xlib's several lines.
void watchDisplayConnection();

// Whether the window system may have sent something SDL has not yet made events of: false
// only for an X11 connection with nothing waiting, read or unread. Where it cannot tell, true.
bool displayMayHaveSent();

// After SDL has pumped events: a lost Wayland compositor ends the process as a lost X server
// does.
void checkDisplayConnection();
