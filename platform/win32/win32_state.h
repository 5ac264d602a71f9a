// The window table: one record per HWND, shared by the windowing stand-in's files and its
// tests. Each component keeps its part of a window in a sub-struct of its own.
//
// SDL's video functions belong to the thread that initialised them, so all windows live on
// that thread: the program's single thread.
#pragma once

#include "win32/client_size.h"
#include "win32/presenter.h"

#include <windows.h>

#include <SDL.h>

#include <string>

// The WM_SIZE last delivered for a window, so that one change is reported once.
struct ReportedSize {
    WPARAM kind = SIZE_RESTORED;
    int width = -1;
    int height = -1;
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
    ClientSize client;               // client_size.cpp's
    WindowPresentation presentation; // presentation.cpp's
};

WindowRecord* findWindow(HWND window);
WindowRecord* findWindowBySdlId(Uint32 windowId);

// Calls the window's procedure at once, as SendMessageW does; 0 for an unknown window.
LRESULT sendToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// What the event pump learns of a window's state, reported as WM_SIZE where it changes the
// size or kind; `reported` is the size an SDL event carried.
void windowResized(WindowRecord* record, WindowSize reported);
void windowMinimised(WindowRecord* record);
void windowMaximised(WindowRecord* record);
void windowRestored(WindowRecord* record);

// Asks the window system every window's size, reporting what SDL missed.
void checkEveryClientSize();

// A quit request (last window closed, SIGINT, session end) closes every window.
void closeEveryWindow();

// The caption SDL takes: UTF-8 from wide characters (UTF-32 here; UTF-16 pairs accepted too).
std::string utf8FromWide(const wchar_t* text);
