#include "win32/display_connection.h"

#include "win32/window_system.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#ifdef FSCENE_HAVE_X11
#include <X11/Xlib.h>
#endif
#ifdef FSCENE_HAVE_WAYLAND
#include <wayland-client.h>
#endif

namespace {

// The connection's own state. SDL's connection lasts as long as its video does.
struct DisplayConnection {
    bool videoStarted = false;
    std::vector<SDL_Window*> windows; // those adopted, still alive
#ifdef FSCENE_HAVE_X11
    Display* x11 = nullptr; // nullptr on other drivers
#endif
#ifdef FSCENE_HAVE_WAYLAND
    wl_display* wayland = nullptr; // nullptr on other drivers
#endif
};

DisplayConnection& connection() {
    static DisplayConnection state;
    return state;
}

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
    for (SDL_Window* window : connection().windows) {
        SDL_SysWMinfo info;
        if (windowSystemInfo(window, SDL_SYSWM_X11, &info) && info.info.x11.window == resource) {
            return true;
        }
    }
    return false;
}

// In place of Xlib's, which prints six lines and exits. The commonest cause is another program
// destroying our window (as xdotool windowclose does): the next request on it fails. SDL sets
// handlers of its own around the requests it expects to fail.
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
// gone, and the heap may be inconsistent if it broke in the middle of a call.
int onDisplayConnectionLost(Display*) {
    endWithLine(CONNECTION_LOST);
}
#endif

// Without a runtime directory a relative WAYLAND_DISPLAY names no socket, and libwayland
// would say so on stderr.
bool chooseVideoDrivers() {
    if (isSet("SDL_VIDEODRIVER")) {
        return true;
    }
    std::string drivers;
    if (isSet("DISPLAY")) {
        drivers = "x11";
    }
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

void watchDisplayConnection() {
#ifdef FSCENE_HAVE_X11
    if (isSdlVideoDriver("x11")) {
        XSetIOErrorHandler(onDisplayConnectionLost);
        XSetErrorHandler(onRequestFailed);
    }
#endif
}

// The connection's handles, read from the first window: SDL has no call that gives them alone.
void learnConnection(SDL_Window* window) {
    SDL_SysWMinfo info;
#ifdef FSCENE_HAVE_X11
    if (connection().x11 == nullptr && windowSystemInfo(window, SDL_SYSWM_X11, &info)) {
        connection().x11 = info.info.x11.display;
    }
#endif
#ifdef FSCENE_HAVE_WAYLAND
    if (connection().wayland == nullptr && windowSystemInfo(window, SDL_SYSWM_WAYLAND, &info)) {
        connection().wayland = info.info.wl.display;
    }
#endif
    (void)window;
    (void)info;
}

} // namespace

bool startVideo() {
    DisplayConnection& c = connection();
    if (c.videoStarted) {
        return true;
    }
    // Presentation writes plain pixels; without this SDL may put a GL renderer behind the
    // window surface, costing threads and CPU on software GL. The environment still overrides.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!chooseVideoDrivers() || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return false;
    }
    watchDisplayConnection();
    // Characters come from TranslateMessage, so SDL's input-method handling is not wanted.
    SDL_StopTextInput();
    c.videoStarted = true;
    return true;
}

bool isVideoStarted() {
    return connection().videoStarted;
}

bool isSdlVideoDriver(const char* name) {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && std::strcmp(driver, name) == 0;
}

bool windowSystemInfo(SDL_Window* window, SDL_SYSWM_TYPE subsystem, SDL_SysWMinfo* info) {
    SDL_VERSION(&info->version);
    return SDL_GetWindowWMInfo(window, info) == SDL_TRUE && info->subsystem == subsystem;
}

void adoptWindow(SDL_Window* window) {
    connection().windows.push_back(window);
    learnConnection(window);
}

void forgetWindow(SDL_Window* window) {
    std::vector<SDL_Window*>& windows = connection().windows;
    windows.erase(std::remove(windows.begin(), windows.end(), window), windows.end());
}

bool displayMayHaveSent() {
#ifdef FSCENE_HAVE_X11
    Display* display = connection().x11;
    // After reading what the socket holds, so that events read in during a round trip count.
    return display == nullptr || XEventsQueued(display, QueuedAfterReading) > 0;
#else
    return true;
#endif
}

// SDL reads a broken Wayland connection as a request to quit; it is a lost display, as on X11.
void checkDisplayConnection() {
#ifdef FSCENE_HAVE_WAYLAND
    wl_display* display = connection().wayland;
    if (display != nullptr && wl_display_get_error(display) != 0) {
        endWithLine(CONNECTION_LOST);
    }
#endif
}
