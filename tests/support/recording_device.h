// A stand-in IDirect3DDevice9 that records every call of the scene code, so tests can check
// the order and the arguments of a frame's calls and count the vertex buffers still alive.
#pragma once

#include <d3d9.h>

#include <string>
#include <vector>

struct RecordedCall {
    std::string name;              // e.g. "SetTransform"
    std::vector<double> arguments; // numeric arguments in order (pointers as 0/1: null or not)
    D3DMATRIX matrix = {};         // SetTransform's matrix
    const void* object = nullptr;  // SetStreamSource's buffer
};

class RecordingDevice : public IDirect3DDevice9 {
  public:
    RecordingDevice();
    virtual ~RecordingDevice() = default;

    std::vector<RecordedCall> calls;
    int liveBuffers = 0;
    int createdBuffers = 0;
    bool failBufferCreation = false;
    bool failBufferLock = false;

    // Calls named `name`, in order.
    std::vector<RecordedCall> named(const std::string& name) const;
    // The vertices last written to a buffer, as floats/colours, keyed by the buffer.
    std::vector<unsigned char> contentsOf(const void* buffer) const;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    HRESULT STDMETHODCALLTYPE TestCooperativeLevel() override;
    HRESULT STDMETHODCALLTYPE Reset(D3DPRESENT_PARAMETERS*) override;
    HRESULT STDMETHODCALLTYPE Present(const RECT*, const RECT*, HWND, const RGNDATA*) override;
    HRESULT STDMETHODCALLTYPE GetBackBuffer(UINT, UINT, D3DBACKBUFFER_TYPE,
                                            IDirect3DSurface9**) override;
    HRESULT STDMETHODCALLTYPE CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                                                 IDirect3DVertexBuffer9** ppVertexBuffer,
                                                 HANDLE* pSharedHandle) override;
    HRESULT STDMETHODCALLTYPE BeginScene() override;
    HRESULT STDMETHODCALLTYPE EndScene() override;
    HRESULT STDMETHODCALLTYPE Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color,
                                    float Z, DWORD Stencil) override;
    HRESULT STDMETHODCALLTYPE SetTransform(D3DTRANSFORMSTATETYPE State,
                                           const D3DMATRIX* pMatrix) override;
    HRESULT STDMETHODCALLTYPE GetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) override;
    HRESULT STDMETHODCALLTYPE SetViewport(const D3DVIEWPORT9*) override;
    HRESULT STDMETHODCALLTYPE GetViewport(D3DVIEWPORT9*) override;
    HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) override;
    HRESULT STDMETHODCALLTYPE GetRenderState(D3DRENDERSTATETYPE, DWORD*) override;
    HRESULT STDMETHODCALLTYPE DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex,
                                            UINT PrimitiveCount) override;
    HRESULT STDMETHODCALLTYPE SetFVF(DWORD FVF) override;
    HRESULT STDMETHODCALLTYPE GetFVF(DWORD*) override;
    HRESULT STDMETHODCALLTYPE SetStreamSource(UINT StreamNumber,
                                              IDirect3DVertexBuffer9* pStreamData,
                                              UINT OffsetInBytes, UINT Stride) override;

    void bufferWritten(const void* buffer, const std::vector<unsigned char>& bytes);
    void bufferDied() { --liveBuffers; }

  private:
    void record(const std::string& name, std::vector<double> arguments);
    ULONG references = 1;
    std::vector<std::pair<const void*, std::vector<unsigned char>>> contents;
};
