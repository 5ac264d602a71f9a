#include "tests/support/image_compare.h"

#include <d3d9.h>

#include <cstring>

Image readBackBuffer(IDirect3DDevice9* device) {
    Image image;
    IDirect3DSurface9* surface = NULL;
    if (FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface)) || !surface) {
        ADD_FAILURE() << "GetBackBuffer failed";
        return image;
    }
    D3DSURFACE_DESC desc;
    surface->GetDesc(&desc);
    D3DLOCKED_RECT locked;
    if (FAILED(surface->LockRect(&locked, NULL, D3DLOCK_READONLY))) {
        ADD_FAILURE() << "LockRect failed";
        surface->Release();
        return image;
    }
    image.width = static_cast<int>(desc.Width);
    image.height = static_cast<int>(desc.Height);
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; ++y) {
        const auto* row = static_cast<const unsigned char*>(locked.pBits) +
                          static_cast<std::ptrdiff_t>(y) * locked.Pitch;
        std::memcpy(&image.pixels[static_cast<std::size_t>(y) * image.width], row,
                    static_cast<std::size_t>(image.width) * 4);
    }
    for (std::uint32_t& pixel : image.pixels) {
        pixel &= 0x00FFFFFF;
    }
    surface->UnlockRect();
    surface->Release();
    return image;
}

void saveFailureImages(const std::string& name, const Image& actual, const Image& diff) {
    writePng(name + ".actual.png", actual);
    writePng(name + ".diff.png", diff);
}
