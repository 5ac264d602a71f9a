// The probe's API half: what the device, its objects and D3DX answer, as "name value" lines.
#pragma once

#include <windows.h>
#include <d3d9.h>

#include <cstdio>
#include <string>

// Windowed, BackBufferCount 1, 256 x 256 (the probe's size), no depth buffer when `depth`
// is D3DFMT_UNKNOWN.
D3DPRESENT_PARAMETERS probePresentParameters(HWND window, D3DFORMAT backBuffer, D3DFORMAT depth,
                                             DWORD flags);

// The reference count an object has now, seen through AddRef and Release.
inline ULONG countOf(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

// One result line: "name value", and "name 0xHHHHHHHH" for an HRESULT.
inline void writeValue(FILE* out, const std::string& name, long long v) {
    std::fprintf(out, "%s %lld\n", name.c_str(), v);
}
inline void writeResult(FILE* out, const std::string& name, HRESULT hr) {
    std::fprintf(out, "%s 0x%08lx\n", name.c_str(),
                 static_cast<unsigned long>(static_cast<DWORD>(hr)));
}

void probeApi(IDirect3D9* direct3d, HWND window, FILE* out);

// The answers Wine's tests record of Windows where its documentation says otherwise.
void probeRecordedAnswers(IDirect3D9* direct3d, HWND window, FILE* out);
