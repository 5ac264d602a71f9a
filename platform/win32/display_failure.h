// What ends the program when no window can be opened.
#pragma once

// One line on stderr naming each display tried (from DISPLAY, WAYLAND_DISPLAY and
// XDG_RUNTIME_DIR, or SDL_VIDEODRIVER), what that display answered and what SDL said, then
// exit code 1, as a lost display ends it. With no display named, the line says so.
[[noreturn]] void endForWantOfWindow();
