#pragma once
// Figures of repeated timing runs.
#include <algorithm>
#include <chrono>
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

}
