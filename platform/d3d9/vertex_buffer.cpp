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

VertexBuffer::VertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
    : contents(length, 0) {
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

HRESULT createVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                           IDirect3DVertexBuffer9** buffer, HANDLE* sharedHandle) {
    const DWORD knownUsage = D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC;
    bool validPool = pool >= D3DPOOL_DEFAULT && pool <= D3DPOOL_SCRATCH;
    if (buffer == nullptr || length == 0 || (usage & ~knownUsage) != 0 || !validPool ||
        sharedHandle != nullptr) {
        return D3DERR_INVALIDCALL;
    }
    try {
        *buffer = new VertexBuffer(length, usage, fvf, pool);
    } catch (const std::bad_alloc&) {
        *buffer = nullptr;
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    return D3D_OK;
}
