#include "win32/keys.h"

#include "win32/message_queue.h"

namespace {

// A key as Windows names it: virtual-key code and PC (set 1) scan code.
struct KeyCode {
    BYTE virtualKey;
    BYTE scanCode;
    bool extended;
};

// Scan codes of the letters a..z.
const BYTE letterScanCodes[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                  0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                  0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
const BYTE functionKeyScanCodes[24] = {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42,
                                       0x43, 0x44, 0x57, 0x58, 0x64, 0x65, 0x66, 0x67,
                                       0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x76};

struct KeypadKey {
    SDL_Scancode scancode;
    BYTE withNumLock;
    BYTE withoutNumLock;
    BYTE scanCode;
    char character; // typed with Num Lock on
};

const KeypadKey keypadKeys[] = {
    {SDL_SCANCODE_KP_0, VK_NUMPAD0, VK_INSERT, 0x52, '0'},
    {SDL_SCANCODE_KP_1, VK_NUMPAD1, VK_END, 0x4F, '1'},
    {SDL_SCANCODE_KP_2, VK_NUMPAD2, VK_DOWN, 0x50, '2'},
    {SDL_SCANCODE_KP_3, VK_NUMPAD3, VK_NEXT, 0x51, '3'},
    {SDL_SCANCODE_KP_4, VK_NUMPAD4, VK_LEFT, 0x4B, '4'},
    {SDL_SCANCODE_KP_5, VK_NUMPAD5, VK_CLEAR, 0x4C, '5'},
    {SDL_SCANCODE_KP_6, VK_NUMPAD6, VK_RIGHT, 0x4D, '6'},
    {SDL_SCANCODE_KP_7, VK_NUMPAD7, VK_HOME, 0x47, '7'},
    {SDL_SCANCODE_KP_8, VK_NUMPAD8, VK_UP, 0x48, '8'},
    {SDL_SCANCODE_KP_9, VK_NUMPAD9, VK_PRIOR, 0x49, '9'},
    {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL, VK_DELETE, 0x53, '.'},
};

struct OtherKey {
    SDL_Scancode scancode;
    KeyCode code;
};

const OtherKey otherKeys[] = {
    {SDL_SCANCODE_ESCAPE, {VK_ESCAPE, 0x01, false}},
    {SDL_SCANCODE_MINUS, {VK_OEM_MINUS, 0x0C, false}},
    {SDL_SCANCODE_EQUALS, {VK_OEM_PLUS, 0x0D, false}},
    {SDL_SCANCODE_BACKSPACE, {VK_BACK, 0x0E, false}},
    {SDL_SCANCODE_TAB, {VK_TAB, 0x0F, false}},
    {SDL_SCANCODE_LEFTBRACKET, {VK_OEM_4, 0x1A, false}},
    {SDL_SCANCODE_RIGHTBRACKET, {VK_OEM_6, 0x1B, false}},
    {SDL_SCANCODE_RETURN, {VK_RETURN, 0x1C, false}},
    {SDL_SCANCODE_LCTRL, {VK_CONTROL, 0x1D, false}},
    {SDL_SCANCODE_SEMICOLON, {VK_OEM_1, 0x27, false}},
    {SDL_SCANCODE_APOSTROPHE, {VK_OEM_7, 0x28, false}},
    {SDL_SCANCODE_GRAVE, {VK_OEM_3, 0x29, false}},
    {SDL_SCANCODE_LSHIFT, {VK_SHIFT, 0x2A, false}},
    {SDL_SCANCODE_BACKSLASH, {VK_OEM_5, 0x2B, false}},
    {SDL_SCANCODE_NONUSHASH, {VK_OEM_5, 0x2B, false}},
    {SDL_SCANCODE_COMMA, {VK_OEM_COMMA, 0x33, false}},
    {SDL_SCANCODE_PERIOD, {VK_OEM_PERIOD, 0x34, false}},
    {SDL_SCANCODE_SLASH, {VK_OEM_2, 0x35, false}},
    {SDL_SCANCODE_RSHIFT, {VK_SHIFT, 0x36, false}},
    {SDL_SCANCODE_KP_MULTIPLY, {VK_MULTIPLY, 0x37, false}},
    {SDL_SCANCODE_LALT, {VK_MENU, 0x38, false}},
    {SDL_SCANCODE_SPACE, {VK_SPACE, 0x39, false}},
    {SDL_SCANCODE_CAPSLOCK, {VK_CAPITAL, 0x3A, false}},
    {SDL_SCANCODE_PAUSE, {VK_PAUSE, 0x45, false}},
    {SDL_SCANCODE_SCROLLLOCK, {VK_SCROLL, 0x46, false}},
    {SDL_SCANCODE_KP_MINUS, {VK_SUBTRACT, 0x4A, false}},
    {SDL_SCANCODE_KP_PLUS, {VK_ADD, 0x4E, false}},
    {SDL_SCANCODE_NONUSBACKSLASH, {VK_OEM_102, 0x56, false}},
    {SDL_SCANCODE_KP_COMMA, {VK_SEPARATOR, 0x7E, false}},
    {SDL_SCANCODE_KP_ENTER, {VK_RETURN, 0x1C, true}},
    {SDL_SCANCODE_RCTRL, {VK_CONTROL, 0x1D, true}},
    {SDL_SCANCODE_KP_DIVIDE, {VK_DIVIDE, 0x35, true}},
    {SDL_SCANCODE_PRINTSCREEN, {VK_SNAPSHOT, 0x37, true}},
    {SDL_SCANCODE_RALT, {VK_MENU, 0x38, true}},
    {SDL_SCANCODE_NUMLOCKCLEAR, {VK_NUMLOCK, 0x45, true}},
    {SDL_SCANCODE_HOME, {VK_HOME, 0x47, true}},
    {SDL_SCANCODE_UP, {VK_UP, 0x48, true}},
    {SDL_SCANCODE_PAGEUP, {VK_PRIOR, 0x49, true}},
    {SDL_SCANCODE_LEFT, {VK_LEFT, 0x4B, true}},
    {SDL_SCANCODE_RIGHT, {VK_RIGHT, 0x4D, true}},
    {SDL_SCANCODE_END, {VK_END, 0x4F, true}},
    {SDL_SCANCODE_DOWN, {VK_DOWN, 0x50, true}},
    {SDL_SCANCODE_PAGEDOWN, {VK_NEXT, 0x51, true}},
    {SDL_SCANCODE_INSERT, {VK_INSERT, 0x52, true}},
    {SDL_SCANCODE_DELETE, {VK_DELETE, 0x53, true}},
    {SDL_SCANCODE_LGUI, {VK_LWIN, 0x5B, true}},
    {SDL_SCANCODE_RGUI, {VK_RWIN, 0x5C, true}},
    {SDL_SCANCODE_APPLICATION, {VK_APPS, 0x5D, true}},
};

const KeypadKey* findKeypadKey(SDL_Scancode scancode) {
    for (const KeypadKey& key : keypadKeys) {
        if (key.scancode == scancode) {
            return &key;
        }
    }
    return nullptr;
}

// Letter VKs follow the layout (the key that types 'a' is VK 'A'); other keys their position.
bool findKeyCode(SDL_Scancode scancode, SDL_Keycode symbol, Uint16 modifiers, KeyCode* out) {
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
        const int letter =
            (symbol >= 'a' && symbol <= 'z') ? symbol - 'a' : scancode - SDL_SCANCODE_A;
        *out = {static_cast<BYTE>('A' + letter), letterScanCodes[scancode - SDL_SCANCODE_A], false};
        return true;
    }
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_0) {
        const int index = scancode - SDL_SCANCODE_1; // 1..9, then 0
        *out = {static_cast<BYTE>(index == 9 ? '0' : '1' + index), static_cast<BYTE>(0x02 + index),
                false};
        return true;
    }
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) {
        const int index = scancode - SDL_SCANCODE_F1;
        *out = {static_cast<BYTE>(VK_F1 + index), functionKeyScanCodes[index], false};
        return true;
    }
    if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F24) {
        const int index = 12 + scancode - SDL_SCANCODE_F13;
        *out = {static_cast<BYTE>(VK_F1 + index), functionKeyScanCodes[index], false};
        return true;
    }
    if (const KeypadKey* key = findKeypadKey(scancode)) {
        const bool numLock = (modifiers & KMOD_NUM) != 0;
        *out = {numLock ? key->withNumLock : key->withoutNumLock, key->scanCode, false};
        return true;
    }
    for (const OtherKey& key : otherKeys) {
        if (key.scancode == scancode) {
            *out = key.code;
            return true;
        }
    }
    return false;
}

// What Shift makes of the unshifted ASCII characters of a US keyboard.
char32_t shiftedAscii(char32_t c) {
    static const char unshifted[] = "`1234567890-=[]\\;',./";
    static const char shifted[] = "~!@#$%^&*()_+{}|:\"<>?";
    for (int i = 0; unshifted[i] != '\0'; ++i) {
        if (c == static_cast<char32_t>(unshifted[i])) {
            return static_cast<char32_t>(shifted[i]);
        }
    }
    return c;
}

char32_t controlCharacter(char32_t c) {
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 1;
    }
    switch (c) {
    case '[':
        return 0x1B;
    case '\\':
        return 0x1C;
    case ']':
        return 0x1D;
    default:
        return 0;
    }
}

char32_t keypadCharacter(SDL_Scancode scancode, Uint16 modifiers) {
    switch (scancode) {
    case SDL_SCANCODE_KP_DIVIDE:
        return '/';
    case SDL_SCANCODE_KP_MULTIPLY:
        return '*';
    case SDL_SCANCODE_KP_MINUS:
        return '-';
    case SDL_SCANCODE_KP_PLUS:
        return '+';
    case SDL_SCANCODE_KP_ENTER:
        return '\r';
    default:
        break;
    }
    const KeypadKey* key = findKeypadKey(scancode);
    return (key != nullptr && (modifiers & KMOD_NUM) != 0) ? key->character : 0;
}

char32_t editingCharacter(SDL_Scancode scancode) {
    switch (scancode) {
    case SDL_SCANCODE_RETURN:
        return '\r';
    case SDL_SCANCODE_BACKSPACE:
        return '\b';
    case SDL_SCANCODE_TAB:
        return '\t';
    case SDL_SCANCODE_ESCAPE:
        return 0x1B;
    case SDL_SCANCODE_SPACE:
        return ' ';
    default:
        return 0;
    }
}

} // namespace

bool keyMessageFromEvent(const SDL_KeyboardEvent& event, KeyMessage* out) {
    KeyCode code;
    if (!findKeyCode(event.keysym.scancode, event.keysym.sym, event.keysym.mod, &code)) {
        return false;
    }
    const bool released = event.type == SDL_KEYUP;
    const bool isAlt = code.virtualKey == VK_MENU;
    // The Alt key's own event may or may not already count it among the modifiers.
    const bool altDown = isAlt ? !released : (event.keysym.mod & KMOD_ALT) != 0;
    const bool ctrlDown = (event.keysym.mod & KMOD_CTRL) != 0;
    const bool system = !ctrlDown && (altDown || isAlt || code.virtualKey == VK_F10);
    const bool wasDown = released || event.repeat != 0;

    DWORD lParam = 1;
    lParam |= static_cast<DWORD>(code.scanCode) << 16;
    lParam |= static_cast<DWORD>(code.extended) << 24;
    lParam |= static_cast<DWORD>(system && altDown) << 29;
    lParam |= static_cast<DWORD>(wasDown) << 30;
    lParam |= static_cast<DWORD>(released) << 31;

    if (system) {
        out->message = released ? WM_SYSKEYUP : WM_SYSKEYDOWN;
    } else {
        out->message = released ? WM_KEYUP : WM_KEYDOWN;
    }
    out->virtualKey = code.virtualKey;
    out->lParam = static_cast<LPARAM>(lParam);
    return true;
}

// Layout-aware through SDL's keymap for the unshifted character; Shift follows a US keyboard.
char32_t characterForKey(const KeyState& key) {
    const SDL_Scancode scancode = key.scancode;
    const Uint16 modifiers = key.modifiers;
    if (scancode == SDL_SCANCODE_UNKNOWN) {
        return 0;
    }
    if (const char32_t c = keypadCharacter(scancode, modifiers)) {
        return c;
    }
    if (const char32_t c = editingCharacter(scancode)) {
        return c;
    }
    const SDL_Keycode symbol = SDL_GetKeyFromScancode(scancode);
    if ((symbol & SDLK_SCANCODE_MASK) != 0 || symbol < 0x20 || symbol == 0x7F ||
        symbol > 0x10FFFF) {
        return 0;
    }
    const char32_t base = static_cast<char32_t>(symbol);
    const bool ctrl = (modifiers & KMOD_CTRL) != 0;
    const bool alt = (modifiers & KMOD_ALT) != 0;
    if (ctrl) {
        return alt ? 0 : controlCharacter(base);
    }
    const bool shift = (modifiers & KMOD_SHIFT) != 0;
    if (base >= 'a' && base <= 'z') {
        const bool capital = shift != ((modifiers & KMOD_CAPS) != 0);
        return capital ? base - 'a' + 'A' : base;
    }
    return shift ? shiftedAscii(base) : base;
}

BOOL WINAPI TranslateMessage(const MSG* lpMsg) {
    if (lpMsg == nullptr) {
        return FALSE;
    }
    const UINT message = lpMsg->message;
    if (message == WM_KEYUP || message == WM_SYSKEYUP) {
        return TRUE; // Windows reports key messages as translated whether or not a character came
    }
    if (message != WM_KEYDOWN && message != WM_SYSKEYDOWN) {
        return FALSE;
    }
    const char32_t c = characterForKey(lastKeyTaken());
    const UINT charMessage = message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    if (c > 0xFFFF) {
        const char32_t v = c - 0x10000;
        PostMessageW(lpMsg->hwnd, charMessage, 0xD800 + (v >> 10), lpMsg->lParam);
        PostMessageW(lpMsg->hwnd, charMessage, 0xDC00 + (v & 0x3FF), lpMsg->lParam);
    } else if (c != 0) {
        PostMessageW(lpMsg->hwnd, charMessage, c, lpMsg->lParam);
    }
    return TRUE;
}
