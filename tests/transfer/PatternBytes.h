#pragma once
// File contents for upload tests: bytes that differ from position to
// position (xorshift), so any misplaced or repeated slice shows.
#include <cstdint>
#include <string>

inline std::string patternBytes(int64_t size, uint32_t seed = 2463534242u)
{
    std::string data(static_cast<size_t>(size), '\0');
    uint32_t x = seed | 1u;
    for (auto& c : data) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return data;
}
