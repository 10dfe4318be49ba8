// Masking the addresses of a page's text (HTTP::maskUrlsInText) at two sizes,
// N and 4N, for two shapes of text: one address nesting "%25" as deep as the
// text is long (what a page's console once froze the client with), and a
// text of many short addresses and words. The two sizes alternate in rounds
// (A B, B A, ...) timed in this thread's CPU time; each pair gives the time
// of 4N over the time of N, and the median of those ratios is printed with
// their range: 4 is linear, 16 quadratic. Times are per masking.
//
//   bench_mask [rounds] [N in KiB]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchStats.h"
#include "http.h"

namespace {

// Keeps the compiler from dropping work whose result is not used.
void keep(const std::string& s)
{
    asm volatile("" : : "r"(s.data()) : "memory");
}

std::string nestedAddress(size_t bytes)
{
    const std::string head = "x https://h.example/p%";
    const std::string tail = "3Ftoken%3Dx";
    std::string text = head;
    while (text.size() + tail.size() + 2 <= bytes)
        text += "25";
    return text + tail;
}

std::string manyAddresses(size_t bytes)
{
    static const char* const kParts[] = {
        "Access to fetch at 'https://h.example/api/echo?token=tok-1' from origin 'https://o.example' blocked ",
        "GET https://h.example/cs/index.html;jsessionid=S 404 (Not Found) ",
        "at render (https://h.example/js/app.js:12:34) ",
        "see https://h.example/p%25253Ftoken%25253DS and /api/v2/unionpay-qrcodes%2Fqr-1 ",
        "Uncaught TypeError: Cannot read properties of undefined (reading 'x') ",
    };
    std::string text;
    for (size_t i = 0; text.size() < bytes; ++i)
        text += kParts[i % (sizeof kParts / sizeof *kParts)];
    text.resize(bytes);
    return text;
}

// CPU milliseconds of n maskings of text.
double maskMs(const std::string& text, int n)
{
    return BenchStats::cpuMilliseconds([&] {
        for (int i = 0; i < n; ++i)
            keep(HTTP::maskUrlsInText(text));
    });
}

}

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
    const size_t n = (argc > 2 ? std::max(1, std::atoi(argv[2])) : 256) * size_t(1024);
    struct Shape {
        const char* name;
        std::string (*make)(size_t);
    };
    const Shape shapes[] = {
        { "mask_nested_address", nestedAddress },
        { "mask_many_addresses", manyAddresses },
    };
    std::printf("N = %zu KiB; rounds: %d (median over rounds, with range)\n", n / 1024, rounds);
    for (const Shape& shape : shapes) {
        const std::string texts[] = { shape.make(n), shape.make(4 * n) };
        // Enough maskings per side that a round of the smaller text is
        // measurable, the same count on both sides.
        int runs = 1;
        while (maskMs(texts[0], runs) < 10 && runs < (1 << 20))
            runs *= 2;
        const auto ms =
            BenchStats::alternate(rounds, 2, [&](int side, int) { return maskMs(texts[side], runs) / runs; });
        if (ms.empty()) {
            std::fputs("bench_mask: a round took no measurable time\n", stderr);
            return 1;
        }
        const std::string name = shape.name;
        BenchStats::printSpread((name + "_n_cpu_ms").c_str(), ms[0], 2, "no goal set");
        BenchStats::printSpread((name + "_4n_cpu_ms").c_str(), ms[1], 2, "no goal set");
        BenchStats::printSpread((name + "_4n_vs_n_ratio").c_str(), BenchStats::ratios(ms[1], ms[0]), 2,
                                "goal <= 5.0: 4 is linear");
    }
    return 0;
}
