#include "win32/display_connection.h"

#include "win32/win32_state.h"
#include "win32/window_system.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#ifdef FSCENE_HAVE_X11
#include <X11/Xlib.h>
#endif
#ifdef FSCENE_HAVE_WAYLAND
#include <wayland-client.h>
#endif

namespace {

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

[[noreturn]] void endWithLine(const char* line) {
    ssize_t written = write(STDERR_FILENO, line, std::strlen(line));
    (void)written;
    _exit(1);
}

const char CONNECTION_LOST[] = "fscene: lost the connection to the display\n";

#ifdef FSCENE_HAVE_X11
bool isOurWindow(XID resource) {
    for (const auto& entry : win32State().windows) {
        SDL_SysWMinfo info;
        if (windowSystemInfo(entry.second.sdl, SDL_SYSWM_X11, &info) &&
            info.info.x11.window == resource) {
            return true;
        }
    }
    return false;
}

// In place of Xlib's, which prints six lines and exits. The commonest cause is another program
// destroying our window (XDestroyWindow, as xdotool windowclose does): the next request on it
// fails. SDL sets handlers of its own around the requests it expects to fail.
int onRequestFailed(Display*, XErrorEvent* error) {
    if ((error->error_code == BadWindow || error->error_code == BadDrawable) &&
        isOurWindow(error->resourceid)) {
        endWithLine("fscene: the window was destroyed by another program\n");
    }
    static char line[96];
    std::snprintf(line, sizeof(line), "fscene: the display refused a request (X error %d)\n",
                  error->error_code);
    endWithLine(line);
}

// Xlib's IO error handler must not return. Only async-signal-safe calls: the connection is
// gone, and so may be the heap's consistency if it broke in the middle of a call.
int onDisplayConnectionLost(Display*) {
    endWithLine(CONNECTION_LOST);
}
#endif

} // namespace

bool chooseVideoDrivers() {
    if (isSet("SDL_VIDEODRIVER")) {
        return true;
    }
    std::string drivers;
    if (isSet("DISPLAY")) {
        drivers = "x11";
    }
    // Without a runtime directory a relative WAYLAND_DISPLAY names no socket, and libwayland
    // would say so on stderr.
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (isSet("XDG_RUNTIME_DIR") || (wayland != nullptr && wayland[0] == '/')) {
        drivers += drivers.empty() ? "wayland" : ",wayland";
    }
    if (drivers.empty()) {
        return false;
    }
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, drivers.c_str(), SDL_HINT_OVERRIDE);
    return true;
}

bool isSdlVideoDriver(const char* name) {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && std::strcmp(driver, name) == 0;
}

bool windowSystemInfo(SDL_Window* window, SDL_SYSWM_TYPE subsystem, SDL_SysWMinfo* info) {
    SDL_VERSION(&info->version);
    return SDL_GetWindowWMInfo(window, info) == SDL_TRUE && info->subsystem == subsystem;
}

bool windowSystemClientSize(SDL_Window* window, int* width, int* height) {
#ifdef FSCENE_HAVE_X11
    SDL_SysWMinfo info;
    XWindowAttributes attributes;
    if (windowSystemInfo(window, SDL_SYSWM_X11, &info) &&
        XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) != 0) {
        *width = attributes.width;
        *height = attributes.height;
        return true;
    }
#endif
    (void)window;
    (void)width;
    (void)height;
    return false;
}

#ifdef FSCENE_HAVE_X11
namespace {

// SDL's X11 connection, which lasts as long as its video does, found from our first window;
// nullptr on other drivers, and before there is a window.
Display* sdlX11Display() {
    static bool looked = false;
    static Display* display = nullptr;
    const auto& windows = win32State().windows;
    if (!looked && !windows.empty()) {
        looked = true;
        SDL_SysWMinfo info;
        if (windowSystemInfo(windows.begin()->second.sdl, SDL_SYSWM_X11, &info)) {
            display = info.info.x11.display;
        }
    }
    return display;
}

} // namespace
#endif

bool displayMayHaveSent() {
#ifdef FSCENE_HAVE_X11
    Display* display = sdlX11Display();
    // After reading what the socket holds, so that events read in during a round trip count.
    return display == nullptr || XEventsQueued(display, QueuedAfterReading) > 0;
#else
    return true;
#endif
}

void watchDisplayConnection() {
#ifdef FSCENE_HAVE_X11
    if (isSdlVideoDriver("x11")) {
        XSetIOErrorHandler(onDisplayConnectionLost);
        XSetErrorHandler(onRequestFailed);
    }
#endif
}

// SDL reads a broken Wayland connection as a request to quit; it is a lost display, as on X11.
void checkDisplayConnection() {
#ifdef FSCENE_HAVE_WAYLAND
    const auto& windows = win32State().windows;
    SDL_SysWMinfo info;
    if (!windows.empty() &&
        windowSystemInfo(windows.begin()->second.sdl, SDL_SYSWM_WAYLAND, &info) &&
        wl_display_get_error(info.info.wl.display) != 0) {
        endWithLine(CONNECTION_LOST);
    }
#endif
}
