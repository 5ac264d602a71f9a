// IDirect3DVertexBuffer9: bytes in memory, whatever the pool.
#pragma once

#include "common/com_object.h"

#include <d3d9.h>

#include <vector>

// Holds a reference on its device while the application holds any on it, as Direct3D's
// resources do. A stream of a device binds it without a reference the application sees;
// it is deleted when neither references nor bindings are left.
class VertexBuffer final : public IDirect3DVertexBuffer9 {
  public:
    // Throws std::bad_alloc when the bytes cannot be had. A D3DPOOL_DEFAULT buffer counts
    // itself in `defaultPoolCount` (the device's) while the application holds it.
    VertexBuffer(IDirect3DDevice9* device, unsigned* defaultPoolCount, UINT length, DWORD usage,
                 DWORD fvf, D3DPOOL pool);
    ~VertexBuffer();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Unlock() override;
    HRESULT STDMETHODCALLTYPE GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

    void bind() { ++bindings; }
    void unbind();

    const unsigned char* bytes() const { return contents.data(); }
    std::size_t size() const { return contents.size(); }

  private:
    IDirect3DDevice9* device;
    unsigned* defaultPoolCount; // null outside D3DPOOL_DEFAULT
    ReferenceCount references{1};
    ULONG bindings = 0;
    std::vector<unsigned char> contents;
    D3DVERTEXBUFFER_DESC description;
};

// Lengths of zero, unknown usages or pools and a non-NULL shared handle are refused; a shared
// handle with D3DERR_NOTAVAILABLE in D3DPOOL_SYSTEMMEM, as Windows 7 and later answer
// (Wine's test_shared_handle).
HRESULT createVertexBuffer(IDirect3DDevice9* device, unsigned* defaultPoolCount, UINT length,
                           DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                           HANDLE* sharedHandle);
