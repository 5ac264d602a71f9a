#include "d3d9/surface.h"

#include "common/com_object.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <utility>
#include <vector>

namespace {

// R5G6B5 channels, rounded to nearest, and back by replicating their high bits.
std::uint32_t toBits(std::uint32_t channel, std::uint32_t top) {
    return (channel * top + 127) / 255;
}
std::uint32_t fromBits(std::uint32_t bits, std::uint32_t top) {
    return (bits * 255 + top / 2) / top;
}

std::uint16_t toR5G6B5(std::uint32_t pixel) {
    return static_cast<std::uint16_t>(toBits((pixel >> 16) & 0xFF, 31) << 11 |
                                      toBits((pixel >> 8) & 0xFF, 63) << 5 |
                                      toBits(pixel & 0xFF, 31));
}

std::uint32_t fromR5G6B5(std::uint16_t bits) {
    return 0xFF000000u | fromBits(bits >> 11, 31) << 16 | fromBits((bits >> 5) & 63, 63) << 8 |
           fromBits(bits & 31, 31);
}

class Surface final : public IDirect3DSurface9 {
  public:
    Surface(std::shared_ptr<FrameBuffers> buffer, D3DFORMAT format, bool lockable, IUnknown* owner)
        : buffer(std::move(buffer)), format(format), lockable(lockable), owner(owner) {}
    ~Surface() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        const IID ids[] = {interface_ids::surface9, interface_ids::resource9};
        return answerQuery(this, ids, id, object);
    }

    ULONG STDMETHODCALLTYPE AddRef() override {
        const ULONG count = references.add();
        if (count == 1) {
            owner->AddRef();
        }
        return count;
    }

    // Releasing the owner goes last: it may delete this surface.
    ULONG STDMETHODCALLTYPE Release() override {
        const ReferenceCount::Dropped dropped = references.drop();
        if (dropped.emptied) {
            owner->Release();
        }
        return dropped.left;
    }

    bool isHeld() const { return references.isHeld(); }

    HRESULT STDMETHODCALLTYPE GetDesc(D3DSURFACE_DESC* desc) override {
        if (desc == nullptr) {
            return D3DERR_INVALIDCALL;
        }
        desc->Format = format;
        desc->Type = D3DRTYPE_SURFACE;
        desc->Usage = D3DUSAGE_RENDERTARGET;
        desc->Pool = D3DPOOL_DEFAULT;
        desc->MultiSampleType = D3DMULTISAMPLE_NONE;
        desc->MultiSampleQuality = 0;
        desc->Width = static_cast<UINT>(buffer->width());
        desc->Height = static_cast<UINT>(buffer->height());
        return D3D_OK;
    }

    HRESULT STDMETHODCALLTYPE LockRect(D3DLOCKED_RECT* locked, const RECT* rect,
                                       DWORD flags) override {
        if (locked == nullptr || isLocked || !lockable || (rect != nullptr && !isInside(*rect))) {
            return D3DERR_INVALIDCALL;
        }
        const bool writable = (flags & D3DLOCK_READONLY) == 0;
        const int left = rect != nullptr ? rect->left : 0, top = rect != nullptr ? rect->top : 0;
        if (format == D3DFMT_R5G6B5) {
            buffer->resolve();
            if (!stageSixteenBits()) {
                return E_OUTOFMEMORY;
            }
        }
        area = lockedArea(rect);
        buffer->beginLock(area, writable);
        if (format == D3DFMT_R5G6B5) {
            locked->pBits = staged.data() + static_cast<std::size_t>(top) * buffer->width() + left;
            locked->Pitch = buffer->width() * 2;
        } else {
            const PixelRect pixels = buffer->colour();
            locked->pBits = pixels.row(top) + left;
            locked->Pitch = pixels.pitchBytes;
        }
        isLocked = true;
        isLockedForWriting = writable;
        return D3D_OK;
    }

    HRESULT STDMETHODCALLTYPE UnlockRect() override {
        if (!isLocked) {
            return D3DERR_INVALIDCALL;
        }
        isLocked = false;
        if (isLockedForWriting && format == D3DFMT_R5G6B5) {
            unstage();
        }
        isLockedForWriting = false;
        buffer->endLock();
        return D3D_OK;
    }

  private:
    // Empty and inverted rectangles lock at their top-left corner, as Windows XP and Wine let
    // them; what reaches outside the surface is refused, as Windows 7 does (test_lockrect_invalid).
    bool isInside(const RECT& r) const {
        return r.left >= 0 && r.top >= 0 && r.left < buffer->width() && r.top < buffer->height() &&
               r.right <= buffer->width() && r.bottom <= buffer->height();
    }

    // What a lock lets its holder reach: all of the buffer, unless it names a rectangle with
    // pixels in it.
    PixelBounds lockedArea(const RECT* rect) const {
        if (rect == nullptr || rect->left >= rect->right || rect->top >= rect->bottom) {
            return {0, 0, buffer->width(), buffer->height()};
        }
        return {rect->left, rect->top, rect->right, rect->bottom};
    }

    // The 16-bit copy an R5G6B5 lock lends out; false when memory ran out.
    bool stageSixteenBits() {
        const PixelRect pixels = buffer->colour();
        try {
            staged.resize(static_cast<std::size_t>(pixels.width) * pixels.height);
        } catch (const std::bad_alloc&) {
            return false;
        }
        for (int y = 0; y < pixels.height; ++y) {
            const std::uint32_t* row = pixels.row(y);
            std::transform(row, row + pixels.width,
                           staged.begin() + static_cast<std::ptrdiff_t>(y) * pixels.width,
                           toR5G6B5);
        }
        return true;
    }

    // What the holder may have written, back into the buffer.
    void unstage() {
        const PixelRect pixels = buffer->colour();
        for (int y = area.top; y < area.bottom; ++y) {
            const auto from = staged.begin() + static_cast<std::ptrdiff_t>(y) * pixels.width;
            std::transform(from + area.left, from + area.right, pixels.row(y) + area.left,
                           fromR5G6B5);
        }
    }

    std::shared_ptr<FrameBuffers> buffer;
    D3DFORMAT format;
    bool lockable;
    IUnknown* owner;
    ReferenceCount references{0};
    bool isLocked = false;
    bool isLockedForWriting = false;
    PixelBounds area = {0, 0, 0, 0}; // of the lock held
    std::vector<std::uint16_t> staged;
};

} // namespace

bool isBackBufferFormat(D3DFORMAT format) {
    return format == D3DFMT_X8R8G8B8 || format == D3DFMT_A8R8G8B8 || format == D3DFMT_R5G6B5;
}

std::uint32_t storedColour(D3DFORMAT format, D3DCOLOR colour) {
    switch (format) {
    case D3DFMT_A8R8G8B8:
        return colour;
    case D3DFMT_R5G6B5:
        return fromR5G6B5(toR5G6B5(colour));
    default:
        return 0xFF000000u | (colour & 0x00FFFFFFu);
    }
}

void settlePixels(D3DFORMAT format, const PixelRect& pixels) {
    if (format != D3DFMT_R5G6B5) {
        return;
    }
    for (int y = 0; y < pixels.height; ++y) {
        std::uint32_t* row = pixels.row(y);
        for (int x = 0; x < pixels.width; ++x) {
            row[x] = fromR5G6B5(toR5G6B5(row[x]));
        }
    }
}

IDirect3DSurface9* createBackBufferSurface(std::shared_ptr<FrameBuffers> buffers, D3DFORMAT format,
                                           bool lockable, IUnknown* owner) {
    return new Surface(std::move(buffers), format, lockable, owner);
}

bool isSurfaceHeld(IDirect3DSurface9* surface) {
    return static_cast<Surface*>(surface)->isHeld();
}

void destroyBackBufferSurface(IDirect3DSurface9* surface) {
    delete static_cast<Surface*>(surface);
}
