#include "d3d9/surface.h"

#include "d3d9/com_object.h"

#include <cstddef>
#include <utility>

namespace {

class Surface final : public RefCounted<Surface, IDirect3DSurface9> {
  public:
    explicit Surface(std::shared_ptr<BackBuffer> buffer) : buffer(std::move(buffer)) {}
    ~Surface() = default;

    HRESULT STDMETHODCALLTYPE GetDesc(D3DSURFACE_DESC* desc) override {
        if (desc == nullptr) {
            return D3DERR_INVALIDCALL;
        }
        desc->Format = D3DFMT_X8R8G8B8;
        desc->Type = D3DRTYPE_SURFACE;
        desc->Usage = D3DUSAGE_RENDERTARGET;
        desc->Pool = D3DPOOL_DEFAULT;
        desc->MultiSampleType = D3DMULTISAMPLE_NONE;
        desc->MultiSampleQuality = 0;
        desc->Width = static_cast<UINT>(buffer->width);
        desc->Height = static_cast<UINT>(buffer->height);
        return D3D_OK;
    }

    HRESULT STDMETHODCALLTYPE LockRect(D3DLOCKED_RECT* locked, const RECT* rect,
                                       DWORD flags) override {
        if (locked == nullptr || isLocked || (rect != nullptr && !isInside(*rect))) {
            return D3DERR_INVALIDCALL;
        }
        std::size_t first = 0;
        if (rect != nullptr) {
            first = static_cast<std::size_t>(rect->top) * buffer->width + rect->left;
        }
        locked->pBits = buffer->pixels.data() + first;
        locked->Pitch = buffer->pitchBytes();
        isLocked = true;
        if ((flags & D3DLOCK_READONLY) == 0) {
            ++buffer->writableLocks;
            ++buffer->writableLocksHeld;
            isLockedForWriting = true;
        }
        return D3D_OK;
    }

    HRESULT STDMETHODCALLTYPE UnlockRect() override {
        if (!isLocked) {
            return D3DERR_INVALIDCALL;
        }
        isLocked = false;
        if (isLockedForWriting) {
            --buffer->writableLocksHeld;
            isLockedForWriting = false;
        }
        return D3D_OK;
    }

  private:
    bool isInside(const RECT& r) const {
        return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
               r.right <= buffer->width && r.bottom <= buffer->height;
    }

    std::shared_ptr<BackBuffer> buffer;
    bool isLocked = false;
    bool isLockedForWriting = false;
};

} // namespace

IDirect3DSurface9* createBackBufferSurface(std::shared_ptr<BackBuffer> buffer) {
    return new Surface(std::move(buffer));
}
