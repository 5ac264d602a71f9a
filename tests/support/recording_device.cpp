#include "tests/support/recording_device.h"

#include <cstring>

namespace {

class RecordingBuffer : public IDirect3DVertexBuffer9 {
  public:
    RecordingBuffer(RecordingDevice* owner, UINT length, bool failLock)
        : owner(owner), bytes(length), failLock(failLock) {}
    virtual ~RecordingBuffer() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = --references;
        if (left == 0) {
            owner->bufferDied();
            delete this;
        }
        return left;
    }
    HRESULT STDMETHODCALLTYPE Lock(UINT offset, UINT size, void** data, DWORD) override {
        if (failLock || offset != 0 || size != 0) {
            return D3DERR_INVALIDCALL;
        }
        *data = bytes.data();
        return D3D_OK;
    }
    HRESULT STDMETHODCALLTYPE Unlock() override {
        owner->bufferWritten(this, bytes);
        return D3D_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDesc(D3DVERTEXBUFFER_DESC*) override { return D3DERR_INVALIDCALL; }

  private:
    RecordingDevice* owner;
    std::vector<unsigned char> bytes;
    bool failLock;
    ULONG references = 1;
};

} // namespace

RecordingDevice::RecordingDevice() = default;

void RecordingDevice::record(const std::string& name, std::vector<double> arguments) {
    RecordedCall call;
    call.name = name;
    call.arguments = std::move(arguments);
    calls.push_back(call);
}

std::vector<RecordedCall> RecordingDevice::named(const std::string& name) const {
    std::vector<RecordedCall> out;
    for (const RecordedCall& call : calls) {
        if (call.name == name) {
            out.push_back(call);
        }
    }
    return out;
}

std::vector<unsigned char> RecordingDevice::contentsOf(const void* buffer) const {
    for (auto it = contents.rbegin(); it != contents.rend(); ++it) {
        if (it->first == buffer) {
            return it->second;
        }
    }
    return {};
}

void RecordingDevice::bufferWritten(const void* buffer, const std::vector<unsigned char>& bytes) {
    contents.emplace_back(buffer, bytes);
}

HRESULT RecordingDevice::TestCooperativeLevel() {
    record("TestCooperativeLevel", {});
    return D3D_OK;
}

HRESULT RecordingDevice::Reset(D3DPRESENT_PARAMETERS*) {
    record("Reset", {});
    return D3D_OK;
}

HRESULT RecordingDevice::Present(const RECT* source, const RECT* dest, HWND window,
                                 const RGNDATA* region) {
    record("Present",
           {source ? 1.0 : 0.0, dest ? 1.0 : 0.0, window ? 1.0 : 0.0, region ? 1.0 : 0.0});
    return D3D_OK;
}

HRESULT RecordingDevice::GetBackBuffer(UINT, UINT, D3DBACKBUFFER_TYPE, IDirect3DSurface9**) {
    return D3DERR_INVALIDCALL;
}

HRESULT RecordingDevice::CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                                            IDirect3DVertexBuffer9** ppVertexBuffer,
                                            HANDLE* pSharedHandle) {
    record("CreateVertexBuffer",
           {double(Length), double(Usage), double(FVF), double(Pool), pSharedHandle ? 1.0 : 0.0});
    if (failBufferCreation) {
        *ppVertexBuffer = NULL;
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *ppVertexBuffer = new RecordingBuffer(this, Length, failBufferLock);
    ++liveBuffers;
    ++createdBuffers;
    return D3D_OK;
}

HRESULT RecordingDevice::BeginScene() {
    record("BeginScene", {});
    return D3D_OK;
}

HRESULT RecordingDevice::EndScene() {
    record("EndScene", {});
    return D3D_OK;
}

HRESULT RecordingDevice::Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color,
                               float Z, DWORD Stencil) {
    record("Clear", {double(Count), pRects ? 1.0 : 0.0, double(Flags), double(Color), double(Z),
                     double(Stencil)});
    return D3D_OK;
}

HRESULT RecordingDevice::SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) {
    record("SetTransform", {double(State)});
    std::memcpy(&calls.back().matrix, pMatrix, sizeof(D3DMATRIX));
    return D3D_OK;
}

HRESULT RecordingDevice::GetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) {
    return D3DERR_INVALIDCALL;
}

HRESULT RecordingDevice::SetViewport(const D3DVIEWPORT9*) {
    record("SetViewport", {});
    return D3D_OK;
}

HRESULT RecordingDevice::GetViewport(D3DVIEWPORT9*) {
    return D3DERR_INVALIDCALL;
}

HRESULT RecordingDevice::SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) {
    record("SetRenderState", {double(State), double(Value)});
    return D3D_OK;
}

HRESULT RecordingDevice::GetRenderState(D3DRENDERSTATETYPE, DWORD*) {
    return D3DERR_INVALIDCALL;
}

HRESULT RecordingDevice::DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex,
                                       UINT PrimitiveCount) {
    record("DrawPrimitive", {double(PrimitiveType), double(StartVertex), double(PrimitiveCount)});
    return D3D_OK;
}

HRESULT RecordingDevice::SetFVF(DWORD FVF) {
    record("SetFVF", {double(FVF)});
    return D3D_OK;
}

HRESULT RecordingDevice::GetFVF(DWORD*) {
    return D3DERR_INVALIDCALL;
}

HRESULT RecordingDevice::SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9* pStreamData,
                                         UINT OffsetInBytes, UINT Stride) {
    record("SetStreamSource",
           {double(StreamNumber), pStreamData ? 1.0 : 0.0, double(OffsetInBytes), double(Stride)});
    calls.back().object = pStreamData;
    return D3D_OK;
}
