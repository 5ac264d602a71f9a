// What ends the program when no window can be opened.
#pragma once

// One line on stderr names each display tried, what it answered and what SDL said. The
// displays come from DISPLAY, WAYLAND_DISPLAY and XDG_RUNTIME_DIR, or SDL_VIDEODRIVER.
// Then exit code 1, as a lost display ends it. With no display named, the line says so.
[[noreturn]] void endForWantOfWindow();
