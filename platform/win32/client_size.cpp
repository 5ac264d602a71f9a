#include "win32/client_size.h"

#include "win32/window_system.h"

#ifdef FSCENE_HAVE_X11
#include <X11/Xlib.h>
#endif

namespace {

// After a resize SDL learns the new size from an event within a frame or two. A difference
// that stays for STALE_CHECKS checks (a few hundred ms) means it missed one.
constexpr int STALE_CHECKS = 3;

// The X server's answer; false where SDL does not run on X11.
bool askX11Server(SDL_Window* window, WindowSize* size) {
#ifdef FSCENE_HAVE_X11
    SDL_SysWMinfo info;
    XWindowAttributes attributes;
    if (windowSystemInfo(window, SDL_SYSWM_X11, &info) &&
        XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) != 0) {
        *size = {attributes.width, attributes.height};
        return true;
    }
#endif
    (void)window;
    (void)size;
    return false;
}

WindowSize sdlIdea(SDL_Window* window) {
    WindowSize size;
    SDL_GetWindowSize(window, &size.width, &size.height);
    return size;
}

// SDL's idea wrong in the same way for long enough, neither moving, is a resize it missed.
void correctSdl(ClientSize* client, WindowSize real) {
    const WindowSize believed = sdlIdea(client->window);
    if (real == believed || real != client->lastReal || believed != client->lastBelieved) {
        client->lastReal = real;
        client->lastBelieved = believed;
        client->checksFindingIt = real == believed ? 0 : 1;
        return;
    }
    // The window already has this size: telling SDL asks the window manager for nothing.
    if (++client->checksFindingIt >= STALE_CHECKS) {
        SDL_SetWindowSize(client->window, real.width, real.height);
        client->checksFindingIt = 0;
    }
}

WindowSize inProgramPixels(const ClientSize& client, WindowSize screen) {
    return {screen.width / client.scale, screen.height / client.scale};
}

} // namespace

void clientSizeStart(ClientSize* client, SDL_Window* window, int scale) {
    *client = ClientSize();
    client->window = window;
    client->scale = scale;
    clientSizeRefresh(client);
}

void clientSizeHeard(ClientSize* client, WindowSize reported) {
    WindowSize screen;
    if (!askX11Server(client->window, &screen)) {
        screen = reported.width >= 0 ? reported : sdlIdea(client->window);
    }
    client->size = inProgramPixels(*client, screen);
}

void clientSizeRefresh(ClientSize* client) {
    clientSizeHeard(client, {-1, -1});
}

bool clientSizeCheck(ClientSize* client) {
    WindowSize real;
    if (!askX11Server(client->window, &real)) {
        return false;
    }
    correctSdl(client, real);
    const WindowSize size = inProgramPixels(*client, real);
    const bool changed = size != client->size;
    client->size = size;
    return changed;
}
