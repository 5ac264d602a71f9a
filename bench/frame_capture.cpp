#include "bench/frame_capture.h"

#include "bench/forwarding_device.h"

#include "graphics/graphics_handles.h"
#include "scene/frame.h"

#include <cstring>

namespace {

constexpr UINT VERTEX_BYTES = 16;

// Notes what each draw is given, and passes every call on.
class CapturingDevice final : public ForwardingDevice {
  public:
    explicit CapturingDevice(IDirect3DDevice9* target) : ForwardingDevice(target) {}

    std::vector<CapturedDraw> draws;

    HRESULT STDMETHODCALLTYPE DrawPrimitive(D3DPRIMITIVETYPE type, UINT start,
                                            UINT primitives) override {
        note(type, start, primitives);
        return target->DrawPrimitive(type, start, primitives);
    }
    HRESULT STDMETHODCALLTYPE SetStreamSource(UINT number, IDirect3DVertexBuffer9* buffer,
                                              UINT offset, UINT stride) override {
        if (number == 0) {
            stream = buffer;
            streamOffset = offset;
        }
        return target->SetStreamSource(number, buffer, offset, stride);
    }

  private:
    void note(D3DPRIMITIVETYPE type, UINT start, UINT primitives) {
        CapturedDraw draw = {type, primitives, {}, {}, {}, {}};
        target->GetTransform(D3DTS_WORLD, &draw.world);
        target->GetTransform(D3DTS_VIEW, &draw.view);
        target->GetTransform(D3DTS_PROJECTION, &draw.projection);
        UINT count = type == D3DPT_LINELIST ? 2 * primitives : primitives + 1;
        void* bytes = nullptr;
        if (stream != nullptr && SUCCEEDED(stream->Lock(0, 0, &bytes, 0)) && bytes != nullptr) {
            const auto* first =
                static_cast<const unsigned char*>(bytes) + streamOffset + start * VERTEX_BYTES;
            draw.vertices.assign(first, first + count * VERTEX_BYTES);
            stream->Unlock();
        }
        draws.push_back(std::move(draw));
    }

    IDirect3DVertexBuffer9* stream = nullptr;
    UINT streamOffset = 0;
};

} // namespace

std::vector<CapturedDraw> captureFrame(IDirect3DDevice9* target) {
    CapturingDevice capturing(target);
    IDirect3DDevice9* saved = device;
    device = &capturing;
    drawFrame();
    device = saved;
    return std::move(capturing.draws);
}
