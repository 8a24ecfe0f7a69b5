// The window check's tools stamp what they see on one clock: the monotonic
// clock, in nanoseconds, as PipeWire and the sink clocks report it.
#pragma once

#include <time.h>

#include <cstdint>

inline int64_t now_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}
