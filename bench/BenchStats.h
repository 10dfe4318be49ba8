#pragma once
// Figures of repeated timing runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace BenchStats {

// The middle value (the upper one of an even count); v must not be empty.
inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Middle value and range of a set of figures.
struct Spread {
    double median = 0;
    double low = 0;
    double high = 0;
};

// v must not be empty.
inline Spread spreadOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return { v[v.size() / 2], v.front(), v.back() };
}

// "name: median (min low, max high; goal)"; goal says what the median should
// reach, or that none is set. Nothing for an empty set.
inline void printSpread(const char* name, const std::vector<double>& v, int decimals, const char* goal)
{
    if (v.empty())
        return;
    const Spread s = spreadOf(v);
    std::printf("%s: %.*f (min %.*f, max %.*f; %s)\n", name, decimals, s.median, decimals, s.low, decimals, s.high,
                goal);
}

// Runs `sides` measurements in rounds, each round beginning one side later
// than the one before (A B, B A, ... for two sides), so that a change of the
// machine's load falls on every side alike and a figure is only ever set
// against one taken moments apart. measure(side, round) takes one figure; a
// figure <= 0 is a failure and ends the run. Returns figures[side][round],
// or nothing when a measurement failed.
inline std::vector<std::vector<double>> alternate(int rounds, int sides,
                                                  const std::function<double(int side, int round)>& measure)
{
    std::vector<std::vector<double>> figures(static_cast<size_t>(sides));
    for (int r = 0; r < rounds; ++r) {
        for (int k = 0; k < sides; ++k) {
            const int side = (r + k) % sides;
            const double figure = measure(side, r);
            if (!(figure > 0))
                return {};
            figures[static_cast<size_t>(side)].push_back(figure);
        }
    }
    return figures;
}

// The ratio of each round's figures, a[i] / b[i].
inline std::vector<double> ratios(const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> out;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        out.push_back(a[i] / b[i]);
    return out;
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
