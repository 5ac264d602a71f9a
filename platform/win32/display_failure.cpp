#include "win32/display_failure.h"

#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef FSCENE_HAVE_X11
#include <X11/Xlib.h>
#endif
#ifdef FSCENE_HAVE_WAYLAND
#include <wayland-client.h>
#endif

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// Connects to the default display and leaves at once: "" when it answers, else why not, as
// errno tells it, or `silence` where the failed connect set none.
template <typename Connect, typename Disconnect>
std::string connectAnswer(Connect connect, Disconnect disconnect, const char* silence) {
    errno = 0;
    if (auto* display = connect(nullptr)) {
        disconnect(display);
        return "";
    }
    return errno != 0 ? std::strerror(errno) : silence;
}

// SDL says only "x11 not available"; the window system, asked directly, says why.
std::string x11Answer() {
    if (environment("DISPLAY").empty()) {
        return "DISPLAY is not set";
    }
#ifdef FSCENE_HAVE_X11
    return connectAnswer(XOpenDisplay, XCloseDisplay, "no X server answers");
#else
    return "";
#endif
}

// libwayland's own default when WAYLAND_DISPLAY is unset.
std::string waylandSocket() {
    std::string name = environment("WAYLAND_DISPLAY");
    if (name.empty()) {
        name = "wayland-0";
    }
    const std::string runtime = environment("XDG_RUNTIME_DIR");
    return name[0] == '/' || runtime.empty() ? name : runtime + "/" + name;
}

std::string waylandAnswer() {
    // libwayland would complain on stderr itself.
    if (waylandSocket()[0] != '/') {
        return "XDG_RUNTIME_DIR is not set";
    }
#ifdef FSCENE_HAVE_WAYLAND
    return connectAnswer(wl_display_connect, wl_display_disconnect, "no compositor answers");
#else
    return "";
#endif
}

// "on X display ":1": Connection refused"; a display that is up is not asked again.
std::string tried(const std::string& driver, bool ask) {
    std::string target;
    std::string answer;
    if (driver == "x11") {
        target = "on X display " + quoted(environment("DISPLAY"));
        answer = ask ? x11Answer() : "";
    } else if (driver == "wayland") {
        target = "on Wayland display " + quoted(waylandSocket());
        answer = ask ? waylandAnswer() : "";
    } else {
        target = "with SDL's video driver " + quoted(driver);
    }
    return answer.empty() ? target : target + ": " + answer;
}

// The drivers SDL was told to try, as SDL_VIDEODRIVER lists them: "x11,wayland".
std::string everyTried(const std::string& drivers, bool ask) {
    std::string line;
    std::size_t start = 0;
    while (start <= drivers.size()) {
        std::size_t end = drivers.find(',', start);
        end = end == std::string::npos ? drivers.size() : end;
        line += (line.empty() ? "" : " or ") + tried(drivers.substr(start, end - start), ask);
        start = end + 1;
    }
    return line;
}

std::string noDisplayNamed() {
    const std::string wayland = environment("WAYLAND_DISPLAY");
    const std::string why = wayland.empty()
                                ? "neither WAYLAND_DISPLAY nor XDG_RUNTIME_DIR is set"
                                : "WAYLAND_DISPLAY " + quoted(wayland) + " needs XDG_RUNTIME_DIR";
    return ": no display to try (DISPLAY is not set; " + why + ")";
}

std::string failure() {
    const std::string sdlSaid = SDL_GetError(); // before SDL's next call replaces it
    // Once video is up, its driver is the one display tried.
    const char* current = SDL_GetCurrentVideoDriver();
    const char* hint = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    const std::string drivers = current != nullptr ? current : hint != nullptr ? hint : "";
    if (drivers.empty()) {
        return noDisplayNamed();
    }
    return " " + everyTried(drivers, current == nullptr) + " (SDL: " + sdlSaid + ")";
}

} // namespace

void endForWantOfWindow() {
    std::fprintf(stderr, "fscene: cannot open a window%s\n", failure().c_str());
    std::exit(1);
}
