// SDL key events as Windows key messages, and the characters those keys type.
#pragma once

#include <windows.h>

#include "win32/message_queue.h"

#include <SDL.h>

struct KeyMessage {
    UINT message; // WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN or WM_SYSKEYUP
    WPARAM virtualKey;
    LPARAM lParam;
};

// False for keys that have no virtual-key code.
bool keyMessageFromEvent(const SDL_KeyboardEvent& event, KeyMessage* out);

// The character a key types with the modifiers that were down with it, 0 for none.
char32_t characterForKey(const KeyState& key);
