#include "d3d9/render_states.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

DWORD bitsOf(float value) {
    DWORD bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

struct StateDefault {
    DWORD state;
    DWORD value;
};

// By number, as d3d9types.h numbers them; the states whose default is 0 are left out.
// D3DRS_POINTSIZE and D3DRS_POINTSIZE_MAX take the documented 1 and 64, which Windows
// leaves to the driver.
const StateDefault DEFAULTS[] = {
    {8, 3},                 // FILLMODE: D3DFILL_SOLID
    {9, D3DSHADE_GOURAUD},  // SHADEMODE
    {14, TRUE},             // ZWRITEENABLE
    {16, TRUE},             // LASTPIXEL
    {19, 2},                // SRCBLEND: D3DBLEND_ONE
    {20, 1},                // DESTBLEND: D3DBLEND_ZERO
    {22, D3DCULL_CCW},      // CULLMODE
    {23, D3DCMP_LESSEQUAL}, // ZFUNC
    {25, D3DCMP_ALWAYS},    // ALPHAFUNC
    {37, bitsOf(1.0f)},     // FOGEND
    {38, bitsOf(1.0f)},     // FOGDENSITY
    {53, 1},                // STENCILFAIL: D3DSTENCILOP_KEEP
    {54, 1},                // STENCILZFAIL
    {55, 1},                // STENCILPASS
    {56, D3DCMP_ALWAYS},    // STENCILFUNC
    {58, 0xFFFFFFFF},       // STENCILMASK
    {59, 0xFFFFFFFF},       // STENCILWRITEMASK
    {60, 0xFFFFFFFF},       // TEXTUREFACTOR
    {136, TRUE},            // CLIPPING
    {137, TRUE},            // LIGHTING
    {141, TRUE},            // COLORVERTEX
    {142, TRUE},            // LOCALVIEWER
    {145, 1},               // DIFFUSEMATERIALSOURCE: D3DMCS_COLOR1
    {146, 2},               // SPECULARMATERIALSOURCE: D3DMCS_COLOR2
    {154, bitsOf(1.0f)},    // POINTSIZE
    {155, bitsOf(1.0f)},    // POINTSIZE_MIN
    {158, bitsOf(1.0f)},    // POINTSCALE_A
    {161, TRUE},            // MULTISAMPLEANTIALIAS
    {162, 0xFFFFFFFF},      // MULTISAMPLEMASK
    {166, bitsOf(64.0f)},   // POINTSIZE_MAX
    {168, 0xF},             // COLORWRITEENABLE
    {171, 1},               // BLENDOP: D3DBLENDOP_ADD
    {172, 3},               // POSITIONDEGREE: D3DDEGREE_CUBIC
    {173, 1},               // NORMALDEGREE: D3DDEGREE_LINEAR
    {178, bitsOf(1.0f)},    // MINTESSELLATIONLEVEL
    {179, bitsOf(1.0f)},    // MAXTESSELLATIONLEVEL
    {182, bitsOf(1.0f)},    // ADAPTIVETESS_Z
    {186, 1},               // CCW_STENCILFAIL: D3DSTENCILOP_KEEP
    {187, 1},               // CCW_STENCILZFAIL
    {188, 1},               // CCW_STENCILPASS
    {189, D3DCMP_ALWAYS},   // CCW_STENCILFUNC
    {190, 0xF},             // COLORWRITEENABLE1
    {191, 0xF},             // COLORWRITEENABLE2
    {192, 0xF},             // COLORWRITEENABLE3
    {193, 0xFFFFFFFF},      // BLENDFACTOR
    {207, 2},               // SRCBLENDALPHA: D3DBLEND_ONE
    {208, 1},               // DESTBLENDALPHA: D3DBLEND_ZERO
    {209, 1},               // BLENDOPALPHA: D3DBLENDOP_ADD
};

} // namespace

void setDefaultRenderStates(DWORD (&states)[RENDER_STATE_COUNT], bool hasDepth) {
    std::fill(std::begin(states), std::end(states), 0);
    for (const StateDefault& d : DEFAULTS) {
        states[d.state] = d.value;
    }
    states[D3DRS_ZENABLE] = hasDepth ? D3DZB_TRUE : D3DZB_FALSE;
}
