// Test hook: how many vertex buffers of ours exist (created and not yet released to zero).
#pragma once

int liveVertexBufferCount();
