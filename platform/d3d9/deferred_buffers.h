// Frame buffers that record their work and, when looked at, redo only what changed.
#pragma once

#include "d3d9/frame_buffers.h"

#include <memory>

// Throws std::bad_alloc.
std::shared_ptr<FrameBuffers> makeDeferredBuffers(int width, int height, bool withDepth);
