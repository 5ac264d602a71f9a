// The window procedure of "WindowClass": quit on destroy, projection on resize, camera keys.
#pragma once

#include <windows.h>

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
