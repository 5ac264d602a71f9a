// Working what changed: a recording's ops done over a part of the buffers, exactly as doing
// them over all of it leaves that part.
#pragma once

#include "d3d9/change_map.h"
#include "d3d9/recording.h"

struct ReplayTarget {
    PixelRect colour;
    DepthRect depth;
    WrittenBlocks* blocks; // every fill and line goes through, or is marked in, these
};

// Does the ops inside `clip`; pixels outside it are left as they are.
void replay(const Recording& recording, const ReplayTarget& target, PixelBounds clip);
