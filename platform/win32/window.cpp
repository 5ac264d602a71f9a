#include "win32/desktop_scale.h"
#include "win32/display_connection.h"
#include "win32/display_failure.h"
#include "win32/message_queue.h"
#include "win32/win32_state.h"
#include "win32/window_icon.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

namespace {

struct WindowClass {
    std::wstring name;
    WNDCLASSEXW wc;
};

// The window table's own state.
struct WindowTable {
    std::vector<WindowClass> classes;
    std::map<HWND, WindowRecord> windows;
    std::uintptr_t nextHandle = 0x10000;
    SDL_Cursor* arrowCursor = nullptr;
};

WindowTable& table() {
    static WindowTable state;
    return state;
}

// LoadCursorW's arrow: a token until a window exists, since SDL cursors need SDL's video.
HCURSOR arrowCursorHandle() {
    return reinterpret_cast<HCURSOR>(static_cast<std::uintptr_t>(32512));
}

const WindowClass* findClass(LPCWSTR name) {
    if (name == nullptr) {
        return nullptr;
    }
    for (const WindowClass& c : table().classes) {
        if (c.name == name) {
            return &c;
        }
    }
    return nullptr;
}

void useArrowCursor() {
    WindowTable& t = table();
    if (t.arrowCursor == nullptr) {
        t.arrowCursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    }
    if (t.arrowCursor != nullptr) {
        SDL_SetCursor(t.arrowCursor);
    }
}

void appendUtf8(std::string* out, char32_t c) {
    if (c < 0x80) {
        out->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (c >> 6)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (c >> 12)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (c >> 18)));
        out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

bool isHighSurrogate(std::uint32_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool isLowSurrogate(std::uint32_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

LPARAM sizeParameter(WindowSize size) {
    auto clamp = [](int v) { return v < 0 ? 0 : (v > 0xFFFF ? 0xFFFF : v); };
    return MAKELPARAM(clamp(size.width), clamp(size.height));
}

// Posts WM_SIZE unless this exact size and kind were reported last.
void postSizeIfChanged(WindowRecord* record, WPARAM kind, WindowSize size) {
    ReportedSize& r = record->reported;
    if (r.kind == kind && r.width == size.width && r.height == size.height) {
        return;
    }
    r = {kind, size.width, size.height};
    postInputMessage(record->handle, WM_SIZE, kind, sizeParameter(size));
}

void postCurrentSize(WindowRecord* record) {
    postSizeIfChanged(record, record->maximised ? SIZE_MAXIMIZED : SIZE_RESTORED,
                      record->client.size);
}

// Windows sends WM_SIZE at creation and at the first showing, changed or not.
void sendClientSize(WindowRecord* record, WindowSize size) {
    record->reported = {SIZE_RESTORED, size.width, size.height};
    sendToWindow(record->handle, WM_SIZE, SIZE_RESTORED, sizeParameter(size));
}

// Frame sizes are known only once the window manager has framed the mapped window.
bool frameExtents(SDL_Window* window, int* top, int* left, int* bottom, int* right) {
    const Uint32 deadline = SDL_GetTicks() + 200;
    for (;;) {
        SDL_PumpEvents();
        if (SDL_GetWindowBordersSize(window, top, left, bottom, right) != 0) {
            return false; // the video driver has no frames
        }
        if (*top != 0 || *left != 0 || *bottom != 0 || *right != 0) {
            return true;
        }
        if (SDL_TICKS_PASSED(SDL_GetTicks(), deadline)) {
            return false; // no window manager, or one that draws no frame
        }
        SDL_Delay(5);
    }
}

// The client area that the outer rectangle CreateWindowExW was given leaves inside the frame.
// The window is fitted to it, unless the window manager has chosen another size (tiling,
// maximise on map): that is reported once the caller is back in its message loop.
// On a scaled desktop the outer rectangle is enlarged, the window manager's frame is not.
WindowSize fitClientIntoFrame(WindowRecord* record) {
    WindowSize fitted{record->outerWidth, record->outerHeight};
    int top = 0, left = 0, bottom = 0, right = 0;
    if (!frameExtents(record->sdl, &top, &left, &bottom, &right)) {
        return fitted;
    }
    const int s = record->client.scale;
    fitted = {std::max((record->outerWidth * s - left - right) / s, 1),
              std::max((record->outerHeight * s - top - bottom) / s, 1)};
    clientSizeRefresh(&record->client);
    const WindowSize outer{record->outerWidth, record->outerHeight};
    if (record->client.size == outer) {
        SDL_SetWindowSize(record->sdl, fitted.width * s, fitted.height * s);
        SDL_SetWindowPosition(record->sdl, record->outerX * s + left, record->outerY * s + top);
    }
    return fitted;
}

void showFirstTime(HWND window) {
    WindowRecord* record = findWindow(window);
    record->shownOnce = true;
    SDL_ShowWindow(record->sdl);
    sendClientSize(record, fitClientIntoFrame(record));
    record = findWindow(window); // the window procedure may have destroyed it
    if (record != nullptr) {
        clientSizeRefresh(&record->client);
        postCurrentSize(record);
    }
}

WindowRecord* addWindow(SDL_Window* sdl, const WindowClass& windowClass, RECT outer, int scale) {
    WindowTable& t = table();
    HWND handle = reinterpret_cast<HWND>(t.nextHandle);
    t.nextHandle += 4;
    WindowRecord& record = t.windows[handle];
    record.handle = handle;
    record.sdl = sdl;
    record.procedure = windowClass.wc.lpfnWndProc;
    record.outerX = outer.left;
    record.outerY = outer.top;
    record.outerWidth = outer.right - outer.left;
    record.outerHeight = outer.bottom - outer.top;
    clientSizeStart(&record.client, sdl, scale);
    adoptWindow(sdl);
    return &record;
}

} // namespace

WindowRecord* findWindow(HWND window) {
    WindowTable& t = table();
    auto it = t.windows.find(window);
    return it == t.windows.end() ? nullptr : &it->second;
}

WindowRecord* findWindowBySdlId(Uint32 windowId) {
    SDL_Window* sdl = SDL_GetWindowFromID(windowId);
    if (sdl == nullptr) {
        return nullptr;
    }
    for (auto& entry : table().windows) {
        if (entry.second.sdl == sdl) {
            return &entry.second;
        }
    }
    return nullptr;
}

LRESULT sendToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowRecord* record = findWindow(window);
    if (record == nullptr) {
        return 0;
    }
    return record->procedure(window, message, wParam, lParam);
}

void windowResized(WindowRecord* record, WindowSize reported) {
    clientSizeHeard(&record->client, reported);
    if (!record->minimised) {
        postCurrentSize(record);
    }
}

void windowMinimised(WindowRecord* record) {
    record->minimised = true;
    postSizeIfChanged(record, SIZE_MINIMIZED, {0, 0});
}

void windowMaximised(WindowRecord* record) {
    record->minimised = false;
    record->maximised = true;
    clientSizeRefresh(&record->client);
    postCurrentSize(record);
}

// Un-minimising keeps a maximised window maximised; otherwise restoring ends maximising.
void windowRestored(WindowRecord* record) {
    if (record->minimised) {
        record->minimised = false;
    } else {
        record->maximised = false;
    }
    clientSizeRefresh(&record->client);
    postCurrentSize(record);
}

void checkEveryClientSize() {
    for (auto& entry : table().windows) {
        WindowRecord& record = entry.second;
        // A presenter re-makes its pixels for the new size, so the shown picture needs no word.
        if (clientSizeCheck(&record.client) && !record.minimised) {
            postCurrentSize(&record);
        }
    }
}

void closeEveryWindow() {
    for (auto& entry : table().windows) {
        if (!isCloseQueued(entry.first)) {
            postInputMessage(entry.first, WM_CLOSE, 0, 0);
        }
    }
}

std::string utf8FromWide(const wchar_t* text) {
    std::string out;
    if (text == nullptr) {
        return out;
    }
    for (const wchar_t* p = text; *p != L'\0'; ++p) {
        std::uint32_t c = static_cast<std::uint32_t>(*p);
        if (isHighSurrogate(c) && isLowSurrogate(static_cast<std::uint32_t>(p[1]))) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<std::uint32_t>(p[1]) - 0xDC00);
            ++p;
        } else if (isHighSurrogate(c) || isLowSurrogate(c) || c > 0x10FFFF) {
            c = 0xFFFD;
        }
        appendUtf8(&out, c);
    }
    return out;
}

HCURSOR WINAPI LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName) {
    if (hInstance == nullptr && lpCursorName == IDC_ARROW) {
        return arrowCursorHandle();
    }
    return nullptr;
}

ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* lpwcx) {
    if (lpwcx == nullptr || lpwcx->cbSize != sizeof(WNDCLASSEXW) || lpwcx->lpfnWndProc == nullptr ||
        lpwcx->lpszClassName == nullptr || findClass(lpwcx->lpszClassName) != nullptr) {
        return 0;
    }
    WindowTable& t = table();
    t.classes.push_back({lpwcx->lpszClassName, *lpwcx});
    WindowClass& added = t.classes.back();
    added.wc.lpszClassName = added.name.c_str();
    added.wc.lpszMenuName = nullptr;
    return static_cast<ATOM>(0xC000 + t.classes.size() - 1);
}

namespace {

// The SDL window behind a new HWND, hidden, with our icon, enlarged on a scaled desktop.
SDL_Window* createSdlWindow(LPCWSTR title, DWORD style, RECT frame, bool defaultPlace, int* scale) {
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if ((style & WS_THICKFRAME) != 0) {
        flags |= SDL_WINDOW_RESIZABLE;
    }
    const std::string caption = utf8FromWide(title);
    SDL_Window* sdl =
        SDL_CreateWindow(caption.c_str(), defaultPlace ? SDL_WINDOWPOS_UNDEFINED : frame.left,
                         defaultPlace ? SDL_WINDOWPOS_UNDEFINED : frame.top, width, height, flags);
    if (sdl == nullptr) {
        endForWantOfWindow();
    }
    setWindowIcon(sdl);
    *scale = desktopScale(sdl);
    if (*scale > 1) { // still hidden: the window is first shown at its enlarged size
        SDL_SetWindowSize(sdl, width * *scale, height * *scale);
        if (!defaultPlace) {
            SDL_SetWindowPosition(sdl, frame.left * *scale, frame.top * *scale);
        }
    }
    return sdl;
}

} // namespace

HWND WINAPI CreateWindowExW(DWORD, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X,
                            int Y, int nWidth, int nHeight, HWND, HMENU, HINSTANCE, LPVOID) {
    const WindowClass* windowClass = findClass(lpClassName);
    if (windowClass == nullptr) {
        return nullptr;
    }
    if (!startVideo()) {
        endForWantOfWindow();
    }
    const bool defaultPlace = X == CW_USEDEFAULT;
    const bool defaultSize = nWidth == CW_USEDEFAULT;
    const int x = defaultPlace ? 0 : X;
    const int y = defaultPlace ? 0 : Y;
    const int width = defaultSize ? 640 : (nWidth > 1 ? nWidth : 1);
    const int height = defaultSize ? 480 : (nHeight > 1 ? nHeight : 1);
    const RECT frame = {x, y, x + width, y + height};
    int scale = 1;
    SDL_Window* sdl = createSdlWindow(lpWindowName, dwStyle, frame, defaultPlace, &scale);
    if (windowClass->wc.hCursor == arrowCursorHandle()) {
        useArrowCursor();
    }

    WindowRecord* record = addWindow(sdl, *windowClass, frame, scale);
    HWND handle = record->handle;
    // The frame is not known until the window is mapped: until then the client is the whole.
    sendClientSize(record, record->client.size);
    if (findWindow(handle) != nullptr && (dwStyle & WS_VISIBLE) != 0) {
        showFirstTime(handle);
    }
    return findWindow(handle) != nullptr ? handle : nullptr;
}

BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow) {
    WindowRecord* record = findWindow(hWnd);
    if (record == nullptr) {
        return FALSE;
    }
    const BOOL wasVisible = (SDL_GetWindowFlags(record->sdl) & SDL_WINDOW_SHOWN) != 0;
    if (nCmdShow == SW_HIDE) {
        SDL_HideWindow(record->sdl);
        return wasVisible;
    }
    if (!record->shownOnce) {
        showFirstTime(hWnd);
        record = findWindow(hWnd);
        if (record == nullptr) {
            return wasVisible;
        }
    } else {
        SDL_ShowWindow(record->sdl);
    }
    switch (nCmdShow) {
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
        SDL_MinimizeWindow(record->sdl);
        break;
    case SW_SHOWMAXIMIZED:
        SDL_MaximizeWindow(record->sdl);
        break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
        if (record->minimised || record->maximised) {
            SDL_RestoreWindow(record->sdl);
        }
        break;
    default:
        break;
    }
    return wasVisible;
}

BOOL WINAPI DestroyWindow(HWND hWnd) {
    WindowRecord* record = findWindow(hWnd);
    if (record == nullptr || record->destroying) {
        return FALSE;
    }
    record->destroying = true;
    sendToWindow(hWnd, WM_DESTROY, 0, 0);
    record = findWindow(hWnd);
    record->presentation = WindowPresentation(); // before the window its pixels go to
    forgetWindow(record->sdl);
    SDL_DestroyWindow(record->sdl);
    table().windows.erase(hWnd);
    forgetMessagesFor(hWnd);
    return TRUE;
}

LRESULT WINAPI DefWindowProcW(HWND hWnd, UINT Msg, WPARAM, LPARAM) {
    if (Msg == WM_CLOSE) {
        DestroyWindow(hWnd);
    }
    return 0;
}

LRESULT WINAPI SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    return sendToWindow(hWnd, Msg, wParam, lParam);
}

BOOL WINAPI GetClientRect(HWND hWnd, RECT* lpRect) {
    WindowRecord* record = findWindow(hWnd);
    if (record == nullptr || lpRect == nullptr) {
        return FALSE;
    }
    *lpRect = {0, 0, record->client.size.width, record->client.size.height};
    return TRUE;
}

BOOL WINAPI PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (hWnd != nullptr && findWindow(hWnd) == nullptr) {
        return FALSE;
    }
    postMessage(hWnd, Msg, wParam, lParam);
    return TRUE;
}

LRESULT WINAPI DispatchMessageW(const MSG* lpMsg) {
    if (lpMsg == nullptr || lpMsg->hwnd == nullptr) {
        return 0;
    }
    return sendToWindow(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}
