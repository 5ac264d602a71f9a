#include "win32/desktop_scale.h"

#include "win32/window_system.h"

#ifdef FSCENE_HAVE_X11
#include <X11/Xlib.h>
#endif

#include <cstdlib>
#include <cstring>

namespace {

// Windows' own base: 96 dots per inch is a scale of 1.
constexpr long BASE_DPI = 96;
constexpr long LARGEST_SCALE = 8;

// A whole number from 1 to LARGEST_SCALE, else 0.
long wholeScale(const char* text) {
    if (text == nullptr || *text == '\0') {
        return 0;
    }
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return *end == '\0' && value >= 1 && value <= LARGEST_SCALE ? value : 0;
}

// The resource's value at the start of a line ("Xft.dpi:\t192"); 0 when missing or not a
// whole number.
long xftDpi(const char* resources) {
    static const char NAME[] = "Xft.dpi:";
    for (const char* line = resources; line != nullptr && *line != '\0';) {
        if (std::strncmp(line, NAME, sizeof NAME - 1) == 0) {
            return std::strtol(line + sizeof NAME - 1, nullptr, 10);
        }
        line = std::strchr(line, '\n');
        line = line != nullptr ? line + 1 : nullptr;
    }
    return 0;
}

} // namespace

int desktopScaleFrom(const char* resources, const char* gdkScale, const char* override) {
    if (const long forced = wholeScale(override)) {
        return static_cast<int>(forced);
    }
    if (const long gdk = wholeScale(gdkScale)) { // as GTK, whose windows' scale it sets
        return static_cast<int>(gdk);
    }
    const long dpi = xftDpi(resources);
    if (dpi < 2 * BASE_DPI) {
        return 1;
    }
    return static_cast<int>(dpi / BASE_DPI < LARGEST_SCALE ? dpi / BASE_DPI : LARGEST_SCALE);
}

int desktopScale(SDL_Window* window) {
#ifdef FSCENE_HAVE_X11
    SDL_SysWMinfo info;
    if (windowSystemInfo(window, SDL_SYSWM_X11, &info)) {
        return desktopScaleFrom(XResourceManagerString(info.info.x11.display),
                                std::getenv("GDK_SCALE"), std::getenv("FSCENE_X11_SCALE"));
    }
#endif
    (void)window;
    return 1;
}
