#pragma once
// Arithmetic on numbers from outside (server answers, pushed frames,
// settings), which may be anything: results are held within their range
// instead of wrapping.
#include <cstdint>
#include <limits>

namespace Util {

// a + b and a - b, held at the ends of int64_t: a wrapped difference turns
// "long ago" into "far ahead".
int64_t saturatingAdd(int64_t a, int64_t b);
int64_t saturatingSub(int64_t a, int64_t b);

// The longest wait a timer takes: whole seconds, since a long timer is kept
// to the second and its remaining time must still fit an int.
constexpr int kLongestTimerMs = std::numeric_limits<int>::max() / 1000 * 1000;

// A count of seconds as a timer interval in milliseconds, held within
// 0..maxMs: never negative, never past the longest wait.
int boundedMsecs(int64_t seconds, int maxMs = kLongestTimerMs);

}
