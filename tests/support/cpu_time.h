#pragma once
// CPU time this process has used, to tell a thread that blocks from one that spins.
#include <chrono>
#include <ctime>

inline std::chrono::milliseconds processCpuTime() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return std::chrono::milliseconds(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}
