// The render states a new or reset device starts from.
#pragma once

#include <d3d9.h>

#include <cstddef>

constexpr DWORD RENDER_STATE_COUNT = 256;

// Every state Direct3D 9 names, at the value Windows gives it (Wine's stateblock.c records
// them); 0 for the numbers it does not name. `hasDepth`: an automatic depth buffer exists.
void setDefaultRenderStates(DWORD (&states)[RENDER_STATE_COUNT], bool hasDepth);
