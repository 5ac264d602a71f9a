#include "d3d9/device_parameters.h"

#include "d3d9/surface.h"

#include <algorithm>

namespace {

bool isSupportedInterval(UINT interval) {
    return interval == D3DPRESENT_INTERVAL_DEFAULT || interval == D3DPRESENT_INTERVAL_ONE ||
           interval == D3DPRESENT_INTERVAL_IMMEDIATE;
}

bool isDepthFormat(D3DFORMAT format) {
    return format == D3DFMT_D16 || format == D3DFMT_D24S8 || format == D3DFMT_D24X8;
}

void clientSize(HWND window, UINT* width, UINT* height) {
    RECT client = {0, 0, 0, 0};
    if (window == nullptr || !GetClientRect(window, &client)) {
        client = {0, 0, 0, 0};
    }
    auto side = [](LONG from, LONG to) {
        return to > from ? std::min<UINT>(static_cast<UINT>(to - from), MAX_BACK_BUFFER_SIDE) : 1u;
    };
    *width = side(client.left, client.right);
    *height = side(client.top, client.bottom);
}

} // namespace

bool areSupported(const D3DPRESENT_PARAMETERS& p) {
    bool format = isBackBufferFormat(p.BackBufferFormat) || p.BackBufferFormat == D3DFMT_UNKNOWN;
    bool depth = !p.EnableAutoDepthStencil || isDepthFormat(p.AutoDepthStencilFormat);
    bool swap = p.SwapEffect >= D3DSWAPEFFECT_DISCARD && p.SwapEffect <= D3DSWAPEFFECT_COPY;
    UINT mostBackBuffers = p.SwapEffect == D3DSWAPEFFECT_COPY ? 1 : 3;
    return p.Windowed && format && depth && swap && p.BackBufferCount <= mostBackBuffers &&
           p.MultiSampleType == D3DMULTISAMPLE_NONE && p.BackBufferWidth <= MAX_BACK_BUFFER_SIDE &&
           p.BackBufferHeight <= MAX_BACK_BUFFER_SIDE &&
           isSupportedInterval(p.PresentationInterval);
}

void settleParameters(D3DPRESENT_PARAMETERS* p, HWND window) {
    if (p->BackBufferWidth == 0 || p->BackBufferHeight == 0) {
        UINT width, height;
        clientSize(window, &width, &height);
        p->BackBufferWidth = p->BackBufferWidth == 0 ? width : p->BackBufferWidth;
        p->BackBufferHeight = p->BackBufferHeight == 0 ? height : p->BackBufferHeight;
    }
    if (p->BackBufferFormat == D3DFMT_UNKNOWN) { // the desktop's format
        p->BackBufferFormat = D3DFMT_X8R8G8B8;
    }
    p->BackBufferCount = std::max<UINT>(p->BackBufferCount, 1);
}

// Depths are clamped when drawn, and a line whose depth is not finite is not drawn.
bool isValidViewport(const D3DVIEWPORT9& v) {
    return v.Width > 0 && v.Height > 0;
}

D3DVIEWPORT9 drawnViewport(D3DVIEWPORT9 v) {
    v.MaxZ = std::max(v.MaxZ, v.MinZ + 0.001f);
    return v;
}

PixelBounds clampedRect(const D3DRECT& r, PixelBounds within) {
    auto clamp = [](LONG v, int lo, int hi) {
        return static_cast<int>(std::min<LONG>(std::max<LONG>(v, lo), hi));
    };
    return {clamp(r.x1, within.left, within.right), clamp(r.y1, within.top, within.bottom),
            clamp(r.x2, within.left, within.right), clamp(r.y2, within.top, within.bottom)};
}
