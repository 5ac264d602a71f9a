// PeekMessageW: SDL's events pumped and turned into messages for the window table's windows.
#include "win32/display_connection.h"
#include "win32/keys.h"
#include "win32/message_queue.h"
#include "win32/win32_state.h"

#include <chrono>

namespace {

// SDL_PumpEvents costs tens of microseconds even when nothing has come, cold again each frame.
// So it waits while the display has sent nothing. Every IDLE_PUMP_INTERVAL it pumps anyway,
// for what SDL does on its own clock (SDL_QUIT from a signal, a held-back focus change).
// That pump also asks each window's size, in case SDL missed one.
constexpr std::chrono::milliseconds IDLE_PUMP_INTERVAL(100);

// The pump's own state.
struct EventPump {
    std::chrono::steady_clock::time_point lastIdlePump;
};

EventPump& pump() {
    static EventPump state;
    return state;
}

// After these the window system may no longer show what was last presented.
bool losesShownPicture(Uint8 event) {
    return event == SDL_WINDOWEVENT_SIZE_CHANGED || event == SDL_WINDOWEVENT_RESIZED ||
           event == SDL_WINDOWEVENT_EXPOSED || event == SDL_WINDOWEVENT_RESTORED;
}

void onWindowEvent(const SDL_WindowEvent& event) {
    WindowRecord* record = findWindowBySdlId(event.windowID);
    if (record == nullptr) {
        return;
    }
    if (losesShownPicture(event.event)) {
        presentationLost(&record->presentation);
    }
    switch (event.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESIZED:
        windowResized(record, {event.data1, event.data2});
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        windowMinimised(record);
        break;
    case SDL_WINDOWEVENT_MAXIMIZED:
        windowMaximised(record);
        break;
    case SDL_WINDOWEVENT_RESTORED:
        windowRestored(record);
        break;
    case SDL_WINDOWEVENT_CLOSE:
        postInputMessage(record->handle, WM_CLOSE, 0, 0);
        break;
    default:
        break;
    }
}

void onKeyEvent(const SDL_KeyboardEvent& event) {
    WindowRecord* record = findWindowBySdlId(event.windowID);
    if (record == nullptr) {
        SDL_Window* focus = SDL_GetKeyboardFocus();
        record = focus != nullptr ? findWindowBySdlId(SDL_GetWindowID(focus)) : nullptr;
    }
    KeyMessage key;
    if (record == nullptr || !keyMessageFromEvent(event, &key)) {
        return;
    }
    postInputMessage(record->handle, key.message, key.virtualKey, key.lParam,
                     {event.keysym.scancode, event.keysym.mod});
}

void translateEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        onKeyEvent(event.key);
        break;
    case SDL_WINDOWEVENT:
        onWindowEvent(event.window);
        break;
    case SDL_QUIT:
        closeEveryWindow();
        break;
    default:
        break;
    }
}

bool isIdlePumpDue() {
    const auto now = std::chrono::steady_clock::now();
    if (now - pump().lastIdlePump < IDLE_PUMP_INTERVAL) {
        return false;
    }
    pump().lastIdlePump = now;
    return true;
}

void pumpSdlEvents() {
    if (!isVideoStarted()) {
        return;
    }
    const bool idlePump = isIdlePumpDue();
    if (idlePump || displayMayHaveSent()) {
        SDL_PumpEvents();
        checkDisplayConnection();
    }
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        translateEvent(event);
    }
    if (idlePump) {
        checkEveryClientSize();
    }
}

} // namespace

BOOL WINAPI PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax,
                         UINT wRemoveMsg) {
    if (lpMsg == nullptr) {
        return FALSE;
    }
    pumpSdlEvents();
    return takeMessage(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, (wRemoveMsg & PM_REMOVE) != 0);
}
