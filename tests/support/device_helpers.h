// Small pieces the software-device tests share: present parameters, a projection that maps
// coordinates straight to pixels, vertex buffers filled with coloured line vertices, and a
// shown window for the device to present into.
#pragma once

#include <d3d9.h>
#include <windows.h>

#include <vector>

struct LineTestVertex {
    float x, y, z;
    D3DCOLOR colour;
};

// Windowed, lockable X8R8G8B8 back buffer of width x height, D16 depth buffer, no window.
D3DPRESENT_PARAMETERS windowedParameters(UINT width, UINT height);

// Maps (x, y, z) to screen pixel (x, y) and depth z on a width x height target (exact for
// power-of-two sizes).
D3DMATRIX pixelProjection(int width, int height);

// A managed D3DFVF_XYZ | D3DFVF_DIFFUSE buffer holding `vertices`; a failed creation or lock
// fails the test and returns what was obtained (NULL when nothing was).
IDirect3DVertexBuffer9* createFilledBuffer(IDirect3DDevice9* device,
                                           const std::vector<LineTestVertex>& vertices,
                                           DWORD usage = 0);

// A shown WS_OVERLAPPEDWINDOW of width x height whose messages all go to DefWindowProcW;
// NULL when it cannot be created.
HWND createShownWindow(const wchar_t* title, int width, int height);

// The reference count an object has now, seen through AddRef and Release.
inline ULONG references(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

// Releases a COM object the test may not have got as far as creating.
template <typename Object> void releaseIfHeld(Object* object) {
    if (object != nullptr) {
        object->Release();
    }
}
