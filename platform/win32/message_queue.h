// The thread's message queue: posted messages, messages made from window-system input, and the
// quit message. It knows nothing of windows beyond their handles.
#pragma once

#include <windows.h>

#include <SDL.h>

// For a key message: the SDL key it came from and the modifier keys that were down with it.
struct KeyState {
    SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN;
    Uint16 modifiers = 0;
};

// Queues a message of PostMessageW or TranslateMessage; these come before input messages.
void postMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Queues a message made from window-system input, in arrival order.
void postInputMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                      KeyState key = KeyState());

// Whether a WM_CLOSE for the window waits among the input messages.
bool isCloseQueued(HWND window);

// Drops every message addressed to a window that is gone.
void forgetMessagesFor(HWND window);

// PeekMessageW's half after the pump: the first message the filter lets through, else the
// quit message once one was asked for.
BOOL takeMessage(MSG* out, HWND window, UINT first, UINT last, bool remove);

// The key state of the key message retrieved last, which TranslateMessage works with.
KeyState lastKeyTaken();
