// The window side of Present: all that the software device needs of a window.
#pragma once

#include <windows.h>

#include "common/canvas.h"

#include <cstdint>
#include <vector>

// A window's client-area pixels, X8R8G8B8. They keep what was last filled into them while
// the window keeps them; a new surface, a resize, an expose or a restore loses that.
struct PresentationTarget {
    PixelRect pixels;
    bool holdsPicture; // they still hold the picture asked about, as presentationEnd noted it
};

// Whether the window's pixels can be shown at all. False for a window that does not exist.
// False too on a screen that cannot be drawn on (8-bit palettes), or with no way to show
// pixels (a Wayland compositor without shared memory).
bool presentationAvailable(HWND window);

// Hands out the window's client-area pixels to be filled, and tells whether they still hold
// `picture` (0 never is). Returns false, with nothing to fill, when the window does not
// exist or is not shown (minimised, or the compositor stopped its frame callbacks).
bool presentationBegin(HWND window, std::uint64_t picture, PresentationTarget* target);

// Shows the pixels filled since presentationBegin, noting `picture` as what they hold now (0:
// not known). Only the rectangles of `rects` reach the screen; all of the window when rects
// is null.
void presentationEnd(HWND window, std::uint64_t picture, const std::vector<PixelBounds>* rects);

// For tests and tools: the pixels the window shows now. False when it has none.
bool presentationShown(HWND window, ConstPixelRect* shown);
// For tests: what the last presentationEnd handed the window system; false when it handed
// all of the window, else true with its rectangles in `rects`.
bool presentationLastRects(HWND window, std::vector<PixelBounds>* rects);

// Blocks until the next refresh of the display the window is on: X11's vblank where the
// Present extension tells of it, Wayland's frame callback, else a steady clock at the output's
// rate. It gives up after one and a half refreshes, and a window not shown waits for an event
// or 200 ms instead.
void presentationWaitForRefresh(HWND window);
