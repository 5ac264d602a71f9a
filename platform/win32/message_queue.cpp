#include "win32/display_connection.h"
#include "win32/keys.h"
#include "win32/win32_state.h"

#include <chrono>

namespace {

MSG makeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG msg;
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = SDL_GetTicks();
    msg.pt = {0, 0};
    if (win32State().videoStarted) {
        int x = 0;
        int y = 0;
        SDL_GetGlobalMouseState(&x, &y);
        msg.pt = {x, y};
    }
    return msg;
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
        record->presentation.shownPicture = 0;
    }
    switch (event.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESIZED:
        if (!record->minimised) {
            postSizeIfChanged(record, record->maximised ? SIZE_MAXIMIZED : SIZE_RESTORED,
                              event.data1, event.data2);
        }
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        record->minimised = true;
        postSizeIfChanged(record, SIZE_MINIMIZED, 0, 0);
        break;
    case SDL_WINDOWEVENT_MAXIMIZED:
        record->minimised = false;
        record->maximised = true;
        postCurrentSize(record);
        break;
    case SDL_WINDOWEVENT_RESTORED:
        // Un-minimising keeps a maximised window maximised; otherwise RESTORED ends maximising.
        if (record->minimised) {
            record->minimised = false;
        } else {
            record->maximised = false;
        }
        postCurrentSize(record);
        break;
    case SDL_WINDOWEVENT_CLOSE:
        postInputMessage(record->handle, WM_CLOSE, 0, 0);
        break;
    default:
        break;
    }
}

bool closeIsQueued(HWND window) {
    for (const QueuedMessage& m : win32State().input) {
        if (m.msg.hwnd == window && m.msg.message == WM_CLOSE) {
            return true;
        }
    }
    return false;
}

// A quit request (last window closed, SIGINT, session end) closes every window.
void onQuitEvent() {
    for (auto& entry : win32State().windows) {
        if (!closeIsQueued(entry.first)) {
            postInputMessage(entry.first, WM_CLOSE, 0, 0);
        }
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
        onQuitEvent();
        break;
    default:
        break;
    }
}

// SDL_PumpEvents costs tens of microseconds even when nothing has come, running through SDL's
// and Xlib's event code, cold again each frame. So it waits while the display has sent
// nothing, but for a pump every IDLE_PUMP_INTERVAL for what SDL does on its own clock (a
// signal made SDL_QUIT, a focus change it holds back).
constexpr std::chrono::milliseconds IDLE_PUMP_INTERVAL(100);

bool isPumpDue() {
    Win32State& s = win32State();
    const auto now = std::chrono::steady_clock::now();
    if (now - s.lastPump < IDLE_PUMP_INTERVAL && !displayMayHaveSent()) {
        return false;
    }
    s.lastPump = now;
    return true;
}

void pumpSdlEvents() {
    if (!win32State().videoStarted) {
        return;
    }
    if (isPumpDue()) {
        SDL_PumpEvents();
        checkDisplayConnection();
    }
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        translateEvent(event);
    }
}

bool isKeyMessage(UINT message) {
    return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN ||
           message == WM_SYSKEYUP;
}

struct Filter {
    HWND window;
    UINT first;
    UINT last;

    bool matches(const MSG& msg) const {
        const bool anyMessage = first == 0 && last == 0;
        if (!anyMessage && (msg.message < first || msg.message > last)) {
            return false;
        }
        if (window == reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1))) {
            return msg.hwnd == nullptr;
        }
        return window == nullptr || msg.hwnd == window;
    }
};

bool takeFrom(std::deque<QueuedMessage>* queue, const Filter& filter, bool remove, MSG* out) {
    for (auto it = queue->begin(); it != queue->end(); ++it) {
        if (filter.matches(it->msg)) {
            *out = it->msg;
            if (isKeyMessage(it->msg.message)) {
                win32State().lastKey = it->key;
            }
            if (remove) {
                queue->erase(it);
            }
            return true;
        }
    }
    return false;
}

} // namespace

void postInputMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, KeyState key) {
    win32State().input.push_back({makeMessage(window, message, wParam, lParam), key});
}

BOOL WINAPI PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax,
                         UINT wRemoveMsg) {
    if (lpMsg == nullptr) {
        return FALSE;
    }
    pumpSdlEvents();
    Win32State& s = win32State();
    const Filter filter{hWnd, wMsgFilterMin, wMsgFilterMax};
    const bool remove = (wRemoveMsg & PM_REMOVE) != 0;
    if (takeFrom(&s.posted, filter, remove, lpMsg) || takeFrom(&s.input, filter, remove, lpMsg)) {
        return TRUE;
    }
    // The quit message comes only once no other message the filter lets through is waiting.
    if (s.quitPending) {
        *lpMsg = makeMessage(nullptr, WM_QUIT, static_cast<WPARAM>(s.quitCode), 0);
        if (remove) {
            s.quitPending = false;
        }
        return TRUE;
    }
    return FALSE;
}

BOOL WINAPI PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (hWnd != nullptr && findWindow(hWnd) == nullptr) {
        return FALSE;
    }
    win32State().posted.push_back({makeMessage(hWnd, Msg, wParam, lParam), KeyState()});
    return TRUE;
}

VOID WINAPI PostQuitMessage(int nExitCode) {
    Win32State& s = win32State();
    s.quitPending = true;
    s.quitCode = nExitCode;
}

LRESULT WINAPI DispatchMessageW(const MSG* lpMsg) {
    if (lpMsg == nullptr || lpMsg->hwnd == nullptr) {
        return 0;
    }
    return sendToWindow(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}
