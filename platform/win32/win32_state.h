// The windowing stand-in's own state, shared by its source files and nothing else.
//
// SDL's video functions belong to the thread that initialised them, so all windows and the one
// posted-message queue live on that thread: the program's single thread.
#pragma once

#include "win32/presenter.h"

#include <windows.h>

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct WindowClass {
    std::wstring name;
    WNDCLASSEXW wc;
};

// The WM_SIZE last delivered for a window, so that one change is reported once.
struct ReportedSize {
    WPARAM kind = SIZE_RESTORED;
    int width = -1;
    int height = -1;
};

// presentation.cpp's part of a window: the way its pixels are shown, chosen at first use.
struct WindowPresentation {
    bool chosen = false;
    std::unique_ptr<Presenter> presenter; // none: the window cannot be presented into
    // The picture the window shows; 0 once the window system may have lost it (a resize, an
    // expose, a restore).
    std::uint64_t shownPicture = 0;
    bool inRects = false;           // whether the last presentationEnd handed over just `rects`
    std::vector<PixelBounds> rects; // those, kept to save allocations
};

// The steady schedule presents are paced by.
struct RefreshClock {
    bool started = false;
    std::chrono::steady_clock::time_point nextRefresh;
};

struct WindowRecord {
    HWND handle = nullptr;
    SDL_Window* sdl = nullptr;
    WNDPROC procedure = nullptr;
    int outerX = 0; // the frame's top-left, as asked for
    int outerY = 0;
    int outerWidth = 0;
    int outerHeight = 0;
    bool shownOnce = false;
    bool minimised = false;
    bool maximised = false;
    bool destroying = false;
    ReportedSize reported;
    WindowPresentation presentation;
};

// For a key message: the SDL key it came from and the modifier keys that were down with it.
struct KeyState {
    SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN;
    Uint16 modifiers = 0;
};

struct QueuedMessage {
    MSG msg;
    KeyState key;
};

struct Win32State {
    std::vector<WindowClass> classes;
    std::map<HWND, WindowRecord> windows;
    std::uintptr_t nextHandle = 0x10000;
    bool videoStarted = false;
    SDL_Cursor* arrowCursor = nullptr;
    // Messages from PostMessageW and TranslateMessage; retrieved before input messages.
    std::deque<QueuedMessage> posted;
    // Messages made from SDL events, in arrival order.
    std::deque<QueuedMessage> input;
    bool quitPending = false;
    int quitCode = 0;
    // The key state of the key message retrieved last, which TranslateMessage works with.
    KeyState lastKey;
    RefreshClock refreshClock;
    std::chrono::steady_clock::time_point lastPump; // of SDL's events
};

Win32State& win32State();

WindowRecord* findWindow(HWND window);
WindowRecord* findWindowBySdlId(Uint32 windowId);

// Calls the window's procedure at once, as SendMessageW does; 0 for an unknown window.
LRESULT sendToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The client size as WM_SIZE carries it.
LPARAM sizeParameter(int width, int height);

// Posts WM_SIZE unless this exact size and kind were reported last.
void postSizeIfChanged(WindowRecord* record, WPARAM kind, int width, int height);

// postSizeIfChanged with the window's current client size.
void postCurrentSize(WindowRecord* record);

void postInputMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                      KeyState key = KeyState());

// The client area's size: the window system's own where it can tell, else SDL's idea of it.
void clientSize(const WindowRecord& record, int* width, int* height);

// The caption SDL takes: UTF-8 from wide characters (UTF-32 here; UTF-16 pairs accepted too).
std::string utf8FromWide(const wchar_t* text);
