// libFuzzer target: the software device through its public Direct3D 9 interface, headless,
// fed wild matrices and vertices (NaN, infinities, denormals, +-3.4e38), draw calls valid and
// not, depth states, viewports, clears, resets and losses, on back buffers from 1 x 1 up.
// AddressSanitizer and UndefinedBehaviorSanitizer judge it; libFuzzer catches hangs. Every
// call goes to two devices, the usual one and one doing all of every call's work at once,
// whose back buffers and depth buffers must stay identical.
#include "d3d9/device.h"
#include "d3d9/device_loss.h"

#include <d3d9.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace {

const DWORD LINE_FVF = D3DFVF_XYZ | D3DFVF_DIFFUSE;
const int BUFFER_SLOTS = 4;
const int MAX_OPERATIONS = 96;
const UINT MAX_VERTICES = 96;

using Limits = std::numeric_limits<float>;

float wildFloat(FuzzedDataProvider& in) {
    static const float specials[] = {0.0f,
                                     -0.0f,
                                     1.0f,
                                     -1.0f,
                                     0.5f,
                                     2.0f,
                                     100.0f,
                                     1e-7f,
                                     1e30f,
                                     -1e30f,
                                     Limits::max(),
                                     -Limits::max(),
                                     Limits::min(),
                                     Limits::denorm_min(),
                                     -Limits::denorm_min(),
                                     Limits::infinity(),
                                     -Limits::infinity(),
                                     Limits::quiet_NaN(),
                                     -Limits::quiet_NaN(),
                                     Limits::epsilon()};
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
        return specials[in.ConsumeIntegralInRange<std::size_t>(0, std::size(specials) - 1)];
    case 1: {
        std::uint32_t bits = in.ConsumeIntegral<std::uint32_t>(); // any pattern, NaNs included
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    default: // mostly on screen, so that lines reach the rasterizer
        return in.ConsumeFloatingPointInRange(-2.0f, 2.0f);
    }
}

D3DMATRIX wildMatrix(FuzzedDataProvider& in) {
    D3DMATRIX m = {};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    int entries = in.ConsumeIntegralInRange(0, 16); // a few wild entries, or all of them
    for (int i = 0; i < entries; ++i) {
        m.m[in.ConsumeIntegralInRange(0, 3)][in.ConsumeIntegralInRange(0, 3)] = wildFloat(in);
    }
    return m;
}

D3DPRESENT_PARAMETERS wildParameters(FuzzedDataProvider& in) {
    D3DPRESENT_PARAMETERS p;
    std::memset(&p, 0, sizeof p);
    bool large = in.ConsumeIntegralInRange(0, 31) == 0;
    UINT side = large ? 700 : 64; // now and then bigger than the usual few pixels
    p.BackBufferWidth = in.ConsumeIntegralInRange<UINT>(0, side);
    p.BackBufferHeight = in.ConsumeIntegralInRange<UINT>(0, side);
    p.BackBufferFormat = in.ConsumeBool() ? D3DFMT_X8R8G8B8 : D3DFMT_UNKNOWN;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    p.Windowed = in.ConsumeIntegralInRange(0, 15) != 0;
    p.EnableAutoDepthStencil = in.ConsumeBool();
    p.AutoDepthStencilFormat = in.ConsumeIntegralInRange(0, 7) != 0 ? D3DFMT_D16 : D3DFMT_D32;
    p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return p;
}

// One of the two devices and its vertex buffers.
struct Side {
    IDirect3DDevice9* device = nullptr;
    IDirect3DVertexBuffer9* buffers[BUFFER_SLOTS] = {};
};

struct Session {
    Side sides[2];

    template <typename Call> void both(Call call) {
        for (Side& side : sides) {
            call(side);
        }
    }
};

void createBuffer(Session& s, FuzzedDataProvider& in) {
    int slot = in.ConsumeIntegralInRange(0, BUFFER_SLOTS - 1);
    UINT vertices = in.ConsumeIntegralInRange<UINT>(0, MAX_VERTICES);
    UINT length = vertices * 16 + in.ConsumeIntegralInRange<UINT>(0, 15);
    std::vector<unsigned char> bytes(length, 0);
    for (UINT i = 0; i < vertices; ++i) {
        float xyz[3] = {wildFloat(in), wildFloat(in), wildFloat(in)};
        DWORD colour = in.ConsumeIntegral<DWORD>();
        std::memcpy(bytes.data() + i * 16, xyz, sizeof xyz);
        std::memcpy(bytes.data() + i * 16 + 12, &colour, sizeof colour);
    }
    s.both([&](Side& side) {
        IDirect3DVertexBuffer9* buffer = nullptr;
        if (FAILED(side.device->CreateVertexBuffer(length, 0, LINE_FVF, D3DPOOL_MANAGED, &buffer,
                                                   nullptr))) {
            return;
        }
        void* out = nullptr;
        if (SUCCEEDED(buffer->Lock(0, 0, &out, 0))) {
            std::memcpy(out, bytes.data(), length);
            buffer->Unlock();
        }
        if (side.buffers[slot] != nullptr) {
            side.buffers[slot]->Release();
        }
        side.buffers[slot] = buffer;
    });
}

void bindStream(Session& s, FuzzedDataProvider& in) {
    UINT number = in.ConsumeIntegralInRange(0, 7) != 0 ? 0 : in.ConsumeIntegralInRange(0u, 20u);
    int slot = in.ConsumeIntegralInRange(0, BUFFER_SLOTS - 1);
    UINT offset = in.ConsumeBool() ? 0 : in.ConsumeIntegral<UINT>() % 80;
    UINT stride = in.ConsumeBool() ? 16 : in.ConsumeIntegral<UINT>();
    s.both([&](Side& side) {
        side.device->SetStreamSource(number, side.buffers[slot], offset, stride);
    });
}

void draw(Session& s, FuzzedDataProvider& in) {
    static const D3DPRIMITIVETYPE types[] = {D3DPT_LINELIST,
                                             D3DPT_LINESTRIP,
                                             D3DPT_LINELIST,
                                             D3DPT_LINESTRIP,
                                             D3DPT_POINTLIST,
                                             D3DPT_TRIANGLELIST,
                                             static_cast<D3DPRIMITIVETYPE>(0)};
    D3DPRIMITIVETYPE type = types[in.ConsumeIntegralInRange<std::size_t>(0, std::size(types) - 1)];
    bool wild = in.ConsumeIntegralInRange(0, 7) == 0;
    UINT start = wild ? in.ConsumeIntegral<UINT>() : in.ConsumeIntegralInRange(0u, MAX_VERTICES);
    UINT count = wild ? in.ConsumeIntegral<UINT>() : in.ConsumeIntegralInRange(0u, MAX_VERTICES);
    s.both([&](Side& side) { side.device->DrawPrimitive(type, start, count); });
}

void setDepthState(Session& s, FuzzedDataProvider& in) {
    static const D3DRENDERSTATETYPE states[] = {D3DRS_ZENABLE, D3DRS_ZWRITEENABLE, D3DRS_ZFUNC,
                                                D3DRS_LIGHTING, D3DRS_CULLMODE};
    D3DRENDERSTATETYPE state =
        in.ConsumeIntegralInRange(0, 15) != 0
            ? states[in.ConsumeIntegralInRange<std::size_t>(0, std::size(states) - 1)]
            : static_cast<D3DRENDERSTATETYPE>(in.ConsumeIntegral<DWORD>() % 512);
    DWORD value =
        in.ConsumeBool() ? in.ConsumeIntegralInRange<DWORD>(0, 9) : in.ConsumeIntegral<DWORD>();
    s.both([&](Side& side) { side.device->SetRenderState(state, value); });
}

void setViewport(Session& s, FuzzedDataProvider& in) {
    D3DVIEWPORT9 v;
    v.X = in.ConsumeIntegralInRange<DWORD>(0, 70);
    v.Y = in.ConsumeIntegralInRange<DWORD>(0, 70);
    v.Width =
        in.ConsumeBool() ? in.ConsumeIntegralInRange<DWORD>(0, 70) : in.ConsumeIntegral<DWORD>();
    v.Height =
        in.ConsumeBool() ? in.ConsumeIntegralInRange<DWORD>(0, 70) : in.ConsumeIntegral<DWORD>();
    v.MinZ = in.ConsumeBool() ? 0.0f : wildFloat(in);
    v.MaxZ = in.ConsumeBool() ? 1.0f : wildFloat(in);
    s.both([&](Side& side) { side.device->SetViewport(&v); });
}

void clear(Session& s, FuzzedDataProvider& in) {
    D3DRECT rects[3];
    DWORD count = in.ConsumeIntegralInRange<DWORD>(0, 3);
    for (DWORD i = 0; i < count; ++i) {
        rects[i] = {in.ConsumeIntegral<LONG>() % 100, in.ConsumeIntegral<LONG>() % 100,
                    in.ConsumeIntegral<LONG>(), in.ConsumeIntegral<LONG>()};
    }
    DWORD flags = in.ConsumeIntegralInRange<DWORD>(0, 7);
    bool withRects = in.ConsumeBool(); // a count without rectangles, or the reverse, is allowed
    DWORD colour = in.ConsumeIntegral<DWORD>();
    float z = wildFloat(in);
    s.both([&](Side& side) {
        side.device->Clear(count, withRects ? rects : nullptr, flags, colour, z, 0);
    });
}

// The sum of every pixel, or of a fuzzed rectangle of them, read through a locked back
// buffer surface; a lock that may write writes one pixel.
std::uint32_t readBack(IDirect3DDevice9* device, RECT area, bool part, bool writes) {
    IDirect3DSurface9* surface = nullptr;
    if (FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface))) {
        return 0;
    }
    D3DSURFACE_DESC desc;
    surface->GetDesc(&desc);
    if (!part) {
        area = {0, 0, static_cast<LONG>(desc.Width), static_cast<LONG>(desc.Height)};
    }
    std::uint32_t sum = 0;
    D3DLOCKED_RECT locked;
    if (SUCCEEDED(
            surface->LockRect(&locked, part ? &area : nullptr, writes ? 0 : D3DLOCK_READONLY))) {
        for (LONG y = 0; y < area.bottom - area.top; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(
                static_cast<const unsigned char*>(locked.pBits) + y * locked.Pitch);
            for (LONG x = 0; x < area.right - area.left; ++x) {
                sum += row[x];
            }
        }
        if (writes) {
            *static_cast<std::uint32_t*>(locked.pBits) = 0xFF123456u;
        }
        surface->UnlockRect();
    }
    surface->Release();
    return sum;
}

std::uint32_t readBack(Session& s, FuzzedDataProvider& in) {
    bool part = in.ConsumeBool();
    RECT area = {0, 0, 0, 0};
    if (part) {
        area = {in.ConsumeIntegralInRange<LONG>(-1, 70), in.ConsumeIntegralInRange<LONG>(-1, 70),
                in.ConsumeIntegralInRange<LONG>(-1, 70), in.ConsumeIntegralInRange<LONG>(-1, 70)};
    }
    bool writes = in.ConsumeIntegralInRange(0, 3) == 0;
    std::uint32_t sums[2];
    for (int i = 0; i < 2; ++i) {
        sums[i] = readBack(s.sides[i].device, area, part, writes);
    }
    if (sums[0] != sums[1]) {
        std::abort(); // the two devices' pixels differ
    }
    return sums[0];
}

// Both devices' depth buffers must be the same.
void compareDepth(Session& s) {
    std::vector<std::uint16_t> depths[2];
    bool has[2];
    for (int i = 0; i < 2; ++i) {
        has[i] = readDepthBuffer(s.sides[i].device, &depths[i]);
    }
    if (has[0] != has[1] || depths[0] != depths[1]) {
        std::abort();
    }
}

void transform(Session& s, FuzzedDataProvider& in) {
    static const D3DTRANSFORMSTATETYPE slots[] = {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION,
                                                  D3DTS_TEXTURE0};
    D3DMATRIX m = wildMatrix(in);
    D3DTRANSFORMSTATETYPE slot =
        slots[in.ConsumeIntegralInRange<std::size_t>(0, std::size(slots) - 1)];
    s.both([&](Side& side) { side.device->SetTransform(slot, &m); });
}

void reset(Session& s, FuzzedDataProvider& in) {
    D3DPRESENT_PARAMETERS p = wildParameters(in);
    s.both([&](Side& side) {
        D3DPRESENT_PARAMETERS mine = p;
        side.device->Reset(&mine);
    });
}

void runOperation(Session& s, FuzzedDataProvider& in, volatile std::uint32_t* sink) {
    switch (in.ConsumeIntegralInRange(0, 13)) {
    case 0:
        transform(s, in);
        break;
    case 1:
        createBuffer(s, in);
        break;
    case 2:
        bindStream(s, in);
        break;
    case 3: {
        DWORD fvf = in.ConsumeIntegralInRange(0, 3) != 0 ? LINE_FVF : in.ConsumeIntegral<DWORD>();
        s.both([&](Side& side) { side.device->SetFVF(fvf); });
        break;
    }
    case 4:
    case 5:
        draw(s, in);
        break;
    case 6:
        setDepthState(s, in);
        break;
    case 7:
        setViewport(s, in);
        break;
    case 8:
        clear(s, in);
        break;
    case 9: {
        bool begin = in.ConsumeBool();
        s.both([&](Side& side) { begin ? side.device->BeginScene() : side.device->EndScene(); });
        break;
    }
    case 10:
        s.both([](Side& side) { side.device->Present(nullptr, nullptr, nullptr, nullptr); });
        compareDepth(s);
        break;
    case 11:
        if (in.ConsumeIntegralInRange(0, 3) == 0) {
            int replies = in.ConsumeIntegralInRange(0, 2);
            s.both([&](Side& side) { markDeviceLost(side.device, replies); });
        } else {
            reset(s, in);
        }
        s.both([](Side& side) { side.device->TestCooperativeLevel(); });
        break;
    default:
        *sink += readBack(s, in);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    IDirect3D9* direct3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (direct3d == nullptr) {
        return 0;
    }
    Session s;
    D3DPRESENT_PARAMETERS p = wildParameters(in);
    DWORD processing =
        in.ConsumeBool() ? D3DCREATE_SOFTWARE_VERTEXPROCESSING : in.ConsumeIntegral<DWORD>();
    D3DPRESENT_PARAMETERS plain = p;
    HRESULT made = direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr, processing,
                                          &p, &s.sides[0].device);
    if (SUCCEEDED(made) &&
        SUCCEEDED(createDeviceDoingAllWork(nullptr, &plain, &s.sides[1].device))) {
        volatile std::uint32_t sink = 0;
        for (int i = 0; i < MAX_OPERATIONS && in.remaining_bytes() > 0; ++i) {
            runOperation(s, in, &sink);
        }
        sink += readBack(s, in);
        compareDepth(s);
    }
    s.both([](Side& side) {
        for (IDirect3DVertexBuffer9* buffer : side.buffers) {
            if (buffer != nullptr) {
                buffer->Release();
            }
        }
        if (side.device != nullptr) {
            side.device->Release();
        }
    });
    direct3d->Release();
    return 0;
}
