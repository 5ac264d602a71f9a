#include "d3d9/vertex_buffer.h"

#include "d3d9/buffer_census.h"

#include <cstdint>
#include <new>

namespace {

struct VertexBufferCensus {
    int live = 0;
};

VertexBufferCensus& census() {
    static VertexBufferCensus state;
    return state;
}

} // namespace

int liveVertexBufferCount() {
    return census().live;
}

VertexBuffer::VertexBuffer(IDirect3DDevice9* device, unsigned* defaultPoolCount, UINT length,
                           DWORD usage, DWORD fvf, D3DPOOL pool)
    : device(device), defaultPoolCount(pool == D3DPOOL_DEFAULT ? defaultPoolCount : nullptr),
      contents(length, 0) {
    device->AddRef();
    if (this->defaultPoolCount != nullptr) {
        ++*this->defaultPoolCount;
    }
    ++census().live;
    description.Format = D3DFMT_VERTEXDATA;
    description.Type = D3DRTYPE_VERTEXBUFFER;
    description.Usage = usage;
    description.Pool = pool;
    description.Size = length;
    description.FVF = fvf;
}

VertexBuffer::~VertexBuffer() {
    --census().live;
}

HRESULT VertexBuffer::QueryInterface(REFIID id, void** object) {
    const IID ids[] = {interface_ids::vertexBuffer9, interface_ids::resource9};
    return answerQuery(this, ids, id, object);
}

// A stream may keep a buffer with no references; one taken again holds the device again.
ULONG VertexBuffer::AddRef() {
    const ULONG count = references.add();
    if (count == 1) {
        device->AddRef();
        if (defaultPoolCount != nullptr) {
            ++*defaultPoolCount;
        }
    }
    return count;
}

// The device's reference goes last: releasing it may end the device, which unbinds its
// streams and so may delete this buffer.
ULONG VertexBuffer::Release() {
    const ReferenceCount::Dropped dropped = references.drop();
    if (dropped.emptied) {
        if (defaultPoolCount != nullptr) {
            --*defaultPoolCount;
        }
        IDirect3DDevice9* owner = device;
        if (bindings == 0) {
            delete this;
        }
        owner->Release();
    }
    return dropped.left;
}

void VertexBuffer::unbind() {
    if (--bindings == 0 && !references.isHeld()) {
        delete this;
    }
}

HRESULT VertexBuffer::Lock(UINT offset, UINT size, void** data, DWORD) {
    if (data == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    std::uint64_t end = static_cast<std::uint64_t>(offset) + size;
    if (offset >= contents.size() || end > contents.size()) {
        *data = nullptr;
        return D3DERR_INVALIDCALL;
    }
    *data = contents.data() + offset;
    return D3D_OK;
}

// Locks do not nest or exclude anything: the bytes are always there.
HRESULT VertexBuffer::Unlock() {
    return D3D_OK;
}

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
    if (desc == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *desc = description;
    return D3D_OK;
}

HRESULT createVertexBuffer(IDirect3DDevice9* device, unsigned* defaultPoolCount, UINT length,
                           DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                           HANDLE* sharedHandle) {
    const DWORD knownUsage = D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC;
    bool validPool = pool >= D3DPOOL_DEFAULT && pool <= D3DPOOL_SYSTEMMEM; // not SCRATCH
    if (buffer == nullptr || length == 0 || (usage & ~knownUsage) != 0 || !validPool) {
        return D3DERR_INVALIDCALL;
    }
    if (sharedHandle != nullptr) {
        return pool == D3DPOOL_SYSTEMMEM ? D3DERR_NOTAVAILABLE : D3DERR_INVALIDCALL;
    }
    try {
        *buffer = new VertexBuffer(device, defaultPoolCount, length, usage, fvf, pool);
    } catch (const std::bad_alloc&) {
        *buffer = nullptr;
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    return D3D_OK;
}
