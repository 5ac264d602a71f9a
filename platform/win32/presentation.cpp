/*
 * Lets a window's pixels be drawn and shown through whichever presenter suits the video driver.
 * The presenter and the fallback clock are made on first need and kept in the window's record. A
 * frame runs from presentationBegin, which hands out the pixels, to presentationEnd, which shows
 * them and records the picture and its changed rectangles for later queries.
 */
#include "win32/presentation.h"

#include "win32/display_connection.h"
#include "win32/win32_state.h"

namespace {

// SDL's window surface where it has one (it has none on Wayland without a GL renderer behind
// it, nor for 10-bit X11 visuals); otherwise a path of our own.
std::unique_ptr<Presenter> choosePresenter(SDL_Window* window) {
    // There is no fallback on Wayland: if this presenter is null, the window has none.
    if (isSdlVideoDriver("wayland")) {
        return makeWaylandPresenter(window);
    }
    if (std::unique_ptr<Presenter> sdl = makeSdlSurfacePresenter(window)) {
        return sdl;
    }
    return isSdlVideoDriver("x11") ? makeX11ImagePresenter(window) : nullptr;
}

Presenter* presenterOf(WindowRecord* record) {
    WindowPresentation& p = record->presentation;
    if (!p.chosen) {
        // Set even when no presenter can be made, so that a failure is remembered and not retried
        // on every call.
        p.chosen = true;
        p.presenter = makeScaledPresenter(choosePresenter(record->sdl), record->client.scale);
    }
    return p.presenter.get();
}

} // namespace

bool presentationShowing(WindowRecord* record) {
    if (record->minimised || (SDL_GetWindowFlags(record->sdl) & SDL_WINDOW_MINIMIZED) != 0) {
        return false;
    }
    DisplayClock* clock = presentationClock(record);
    // With no clock to say otherwise, a window that is not minimised counts as showing.
    return clock == nullptr || clock->showing();
}

DisplayClock* presentationClock(WindowRecord* record) {
    Presenter* presenter = presenterOf(record);
    // The presenter's own clock wins; the X11 one is tried once, and a null result is kept.
    if (DisplayClock* own = presenter != nullptr ? presenter->clock() : nullptr) {
        return own;
    }
    WindowPresentation& p = record->presentation;
    if (!p.clockChosen) {
        p.clockChosen = true;
        p.clock = makeX11PresentClock(record->sdl);
    }
    return p.clock.get();
}

bool presentationAvailable(HWND window) {
    WindowRecord* record = findWindow(window);
    return record != nullptr && presenterOf(record) != nullptr;
}

void presentationLost(WindowPresentation* presentation) {
    // 0 stands for no picture, so the next presentationBegin reports holdsPicture as false.
    presentation->shownPicture = 0;
}

bool presentationBegin(HWND window, std::uint64_t picture, PresentationTarget* target) {
    WindowRecord* record = findWindow(window);
    if (record == nullptr || target == nullptr || !presentationShowing(record)) {
        return false;
    }
    Presenter* presenter = presenterOf(record);
    bool keptShown = false;
    if (presenter == nullptr ||
        !presenter->begin(record->client.size, &target->pixels, &keptShown)) {
        return false;
    }
    // The pixels can be reused only if the presenter kept them and they are of the same picture:
    // after picture 7 was shown, beginning 7 again may give true, beginning 8 gives false.
    target->holdsPicture =
        picture != 0 && keptShown && picture == record->presentation.shownPicture;
    return true;
}

void presentationEnd(HWND window, std::uint64_t picture, const std::vector<PixelBounds>* rects) {
    WindowRecord* record = findWindow(window);
    if (record == nullptr || record->presentation.presenter == nullptr) {
        return;
    }
    WindowPresentation& p = record->presentation;
    p.shownPicture = picture;
    p.inRects = rects != nullptr;
    // Null rects differ from an empty list: null gives the presenter no list at all, while a list
    // whose rectangles are all empty still reaches it as a list of none.
    if (rects == nullptr) {
        p.presenter->end(nullptr);
        return;
    }
    p.rects.clear();
    for (const PixelBounds& r : *rects) {
        if (r.left < r.right && r.top < r.bottom) {
            p.rects.push_back(r);
        }
    }
    p.presenter->end(&p.rects);
}

bool presentationShown(HWND window, ConstPixelRect* shown) {
    const WindowRecord* record = findWindow(window);
    return record != nullptr && record->presentation.presenter != nullptr &&
           record->presentation.presenter->shown(shown);
}

bool presentationLastRects(HWND window, std::vector<PixelBounds>* rects) {
    const WindowRecord* record = findWindow(window);
    // Cleared first, so the caller gets an empty list on false. True can come with an empty list
    // too.
    rects->clear();
    if (record == nullptr || !record->presentation.inRects) {
        return false;
    }
    *rects = record->presentation.rects;
    return true;
}
