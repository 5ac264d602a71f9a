// For measuring the running program from outside. With FSCENE_PRESENT_LOG=<file> in the
// environment, a device creates that file (never one that exists). It keeps there two native
// 64-bit integers: the frames it has shown in a window, then the CLOCK_MONOTONIC time of the
// first in nanoseconds. The file is mapped, so each
// present costs a store and no system call.
#pragma once

#include <cstdint>

struct PresentLog {
    std::uint64_t* counters = nullptr; // [count, first present's time]; null when not asked
};

PresentLog openPresentLog();
void notePresent(PresentLog* log);
void closePresentLog(PresentLog* log);
