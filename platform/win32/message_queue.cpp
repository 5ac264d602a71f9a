#include "win32/message_queue.h"

#include "win32/display_connection.h"

#include <deque>

namespace {

struct QueuedMessage {
    MSG msg;
    KeyState key;
};

// The queue's own state; all on the program's one thread, as SDL's video is.
struct MessageQueue {
    std::deque<QueuedMessage> posted; // retrieved before input messages
    std::deque<QueuedMessage> input;  // made from SDL events, in arrival order
    bool quitPending = false;
    int quitCode = 0;
    KeyState lastKey;
};

MessageQueue& queue() {
    static MessageQueue state;
    return state;
}

MSG makeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG msg;
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = SDL_GetTicks();
    msg.pt = {0, 0};
    if (isVideoStarted()) {
        int x = 0;
        int y = 0;
        SDL_GetGlobalMouseState(&x, &y);
        msg.pt = {x, y};
    }
    return msg;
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

bool takeFrom(std::deque<QueuedMessage>* from, const Filter& filter, bool remove, MSG* out) {
    for (auto it = from->begin(); it != from->end(); ++it) {
        if (filter.matches(it->msg)) {
            *out = it->msg;
            if (isKeyMessage(it->msg.message)) {
                queue().lastKey = it->key;
            }
            if (remove) {
                from->erase(it);
            }
            return true;
        }
    }
    return false;
}

} // namespace

void postMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    queue().posted.push_back({makeMessage(window, message, wParam, lParam), KeyState()});
}

void postInputMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, KeyState key) {
    queue().input.push_back({makeMessage(window, message, wParam, lParam), key});
}

bool isCloseQueued(HWND window) {
    for (const QueuedMessage& m : queue().input) {
        if (m.msg.hwnd == window && m.msg.message == WM_CLOSE) {
            return true;
        }
    }
    return false;
}

void forgetMessagesFor(HWND window) {
    MessageQueue& q = queue();
    auto addressedTo = [window](const QueuedMessage& m) { return m.msg.hwnd == window; };
    for (std::deque<QueuedMessage>* messages : {&q.posted, &q.input}) {
        for (auto it = messages->begin(); it != messages->end();) {
            it = addressedTo(*it) ? messages->erase(it) : it + 1;
        }
    }
}

BOOL takeMessage(MSG* out, HWND window, UINT first, UINT last, bool remove) {
    MessageQueue& q = queue();
    const Filter filter{window, first, last};
    if (takeFrom(&q.posted, filter, remove, out) || takeFrom(&q.input, filter, remove, out)) {
        return TRUE;
    }
    // The quit message comes only once no other message the filter lets through is waiting.
    if (q.quitPending) {
        *out = makeMessage(nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0);
        if (remove) {
            q.quitPending = false;
        }
        return TRUE;
    }
    return FALSE;
}

KeyState lastKeyTaken() {
    return queue().lastKey;
}

VOID WINAPI PostQuitMessage(int nExitCode) {
    MessageQueue& q = queue();
    q.quitPending = true;
    q.quitCode = nExitCode;
}
