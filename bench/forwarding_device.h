// A device that passes every call on to another one (references are the target's
// business), for benchmarks that look at or time some of the calls on the way.
#pragma once

#include <d3d9.h>

class ForwardingDevice : public IDirect3DDevice9 {
  public:
    explicit ForwardingDevice(IDirect3DDevice9* target) : target(target) {}
    virtual ~ForwardingDevice() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        return target->QueryInterface(id, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE TestCooperativeLevel() override {
        return target->TestCooperativeLevel();
    }
    HRESULT STDMETHODCALLTYPE Reset(D3DPRESENT_PARAMETERS* p) override { return target->Reset(p); }
    HRESULT STDMETHODCALLTYPE Present(const RECT* a, const RECT* b, HWND w,
                                      const RGNDATA* r) override {
        return target->Present(a, b, w, r);
    }
    HRESULT STDMETHODCALLTYPE GetBackBuffer(UINT c, UINT i, D3DBACKBUFFER_TYPE t,
                                            IDirect3DSurface9** s) override {
        return target->GetBackBuffer(c, i, t, s);
    }
    HRESULT STDMETHODCALLTYPE CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                                 IDirect3DVertexBuffer9** buffer,
                                                 HANDLE* shared) override {
        return target->CreateVertexBuffer(length, usage, fvf, pool, buffer, shared);
    }
    HRESULT STDMETHODCALLTYPE BeginScene() override { return target->BeginScene(); }
    HRESULT STDMETHODCALLTYPE EndScene() override { return target->EndScene(); }
    HRESULT STDMETHODCALLTYPE Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour,
                                    float z, DWORD stencil) override {
        return target->Clear(count, rects, flags, colour, z, stencil);
    }
    HRESULT STDMETHODCALLTYPE SetTransform(D3DTRANSFORMSTATETYPE state,
                                           const D3DMATRIX* matrix) override {
        return target->SetTransform(state, matrix);
    }
    HRESULT STDMETHODCALLTYPE GetTransform(D3DTRANSFORMSTATETYPE state,
                                           D3DMATRIX* matrix) override {
        return target->GetTransform(state, matrix);
    }
    HRESULT STDMETHODCALLTYPE SetViewport(const D3DVIEWPORT9* v) override {
        return target->SetViewport(v);
    }
    HRESULT STDMETHODCALLTYPE GetViewport(D3DVIEWPORT9* v) override {
        return target->GetViewport(v);
    }
    HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
        return target->SetRenderState(state, value);
    }
    HRESULT STDMETHODCALLTYPE GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override {
        return target->GetRenderState(state, value);
    }
    HRESULT STDMETHODCALLTYPE DrawPrimitive(D3DPRIMITIVETYPE type, UINT start,
                                            UINT primitives) override {
        return target->DrawPrimitive(type, start, primitives);
    }
    HRESULT STDMETHODCALLTYPE SetFVF(DWORD fvf) override { return target->SetFVF(fvf); }
    HRESULT STDMETHODCALLTYPE GetFVF(DWORD* fvf) override { return target->GetFVF(fvf); }
    HRESULT STDMETHODCALLTYPE SetStreamSource(UINT number, IDirect3DVertexBuffer9* buffer,
                                              UINT offset, UINT stride) override {
        return target->SetStreamSource(number, buffer, offset, stride);
    }

  protected:
    IDirect3DDevice9* target;
};
