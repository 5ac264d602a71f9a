// Gouraud-shaded lines: the colour at each step of a walk, perspective-correct.
#pragma once

#include "d3d9/rasterizer.h"

#include <cstdint>

// The opaque colour `along` subpixels from the start of a shaded line `length` subpixels
// long, both measured along its major axis.
std::uint32_t shadeAt(const LineShade& shade, double along, double length);
