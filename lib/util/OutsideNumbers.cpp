/*
 * Clamps integer arithmetic instead of letting it wrap: the int64 helpers detect overflow with
 * compiler builtins and return the end of the range the true result lies past.
 */
#include "OutsideNumbers.h"

#include <algorithm>

namespace Util {

int64_t saturatingAdd(int64_t a, int64_t b)
{
    int64_t sum = 0;
    // Only b can push a + b past an end: a positive b past the top, a negative one past the
    // bottom.
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return sum;
}

int64_t saturatingSub(int64_t a, int64_t b)
{
    int64_t difference = 0;
    if (__builtin_sub_overflow(a, b, &difference))
        return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return difference;
}

int boundedMsecs(int64_t seconds, int maxMs)
{
    const int64_t limit = std::max(0, maxMs);
    if (seconds <= 0)
        return 0;
    // Compared in seconds first, so the product cannot overflow.
    if (seconds > limit / 1000)
        return static_cast<int>(limit);
    return static_cast<int>(std::min(seconds * 1000, limit));
}

}
