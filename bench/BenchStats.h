#pragma once
// Figures of repeated timing runs.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

namespace BenchStats {

// The middle value (the upper one of an even count); v must not be empty.
inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Milliseconds one call of f takes.
template <class F>
double milliseconds(F&& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// CPU time the calling thread has used so far, in milliseconds (user and
// system); steadier than wall time on a busy machine.
inline double threadCpuMilliseconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Milliseconds of the calling thread's CPU one call of f takes.
template <class F>
double cpuMilliseconds(F&& f)
{
    const double start = threadCpuMilliseconds();
    f();
    return threadCpuMilliseconds() - start;
}

}
