// Body cipher throughput: encipher + decipher of 64 KiB bodies, against
// OpenSSL's Base64 (EVP_EncodeBlock + EVP_DecodeBlock) over the same bytes in
// the same layout (64-character lines, each ending with CR LF). The two sides
// alternate in short rounds (A B, B A, ...) timed in this thread's CPU time;
// each pair of rounds gives the cipher's throughput over the baseline's, and
// the median of those ratios is printed with their range, so that a machine
// busy with other work weighs on both sides alike. Higher is better.
//
//   bench_cipher [rounds]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <openssl/evp.h>

#include "BenchStats.h"
#include "RequestCipher.h"

namespace {

constexpr size_t kBodyBytes = 64 * 1024;

const std::string& body()
{
    static const std::string data = [] {
        std::string s(kBodyBytes, '\0');
        uint32_t x = 0x12345678u;
        for (char& c : s) {
            x = x * 1664525u + 1013904223u;
            c = static_cast<char>(x >> 24);
        }
        return s;
    }();
    return data;
}

// Keeps the compiler from dropping work whose result is not used.
void keep(const std::string& s)
{
    asm volatile("" : : "r"(s.data()) : "memory");
}

void cipherRoundTrip(const std::string& plain)
{
    keep(RequestCipher::encrypt_decode(RequestCipher::encrypt_encode(plain)));
}

// What a plain program would write for the same layout: OpenSSL's block
// coder, one 48-byte line at a time, CR LF after each.
std::string opensslEncodeLines(const std::string& bytes)
{
    const size_t lines = (bytes.size() + 47) / 48;
    std::string out(lines * 66 + 1, '\0');
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t written = 0;
    for (size_t at = 0; at < bytes.size(); at += 48) {
        const int take = static_cast<int>(std::min<size_t>(48, bytes.size() - at));
        written += static_cast<size_t>(EVP_EncodeBlock(o + written, in + at, take));
        o[written++] = '\r';
        o[written++] = '\n';
    }
    out.resize(written);
    return out;
}

std::string opensslDecodeLines(const std::string& text)
{
    std::string out(text.size() / 4 * 3 + 3, '\0');
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    size_t written = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t eol = text.find('\r', at);
        if (eol == std::string::npos)
            eol = text.size();
        const int len = static_cast<int>(eol - at);
        const int n = EVP_DecodeBlock(o + written, in + at, len);
        if (n < 0)
            return std::string();
        // The block coder counts padding as zero bytes: take them off.
        const int pad = (len > 0 && in[at + len - 1] == '=') + (len > 1 && in[at + len - 2] == '=');
        written += static_cast<size_t>(n - pad);
        at = eol + 2;
    }
    out.resize(written);
    return out;
}

void opensslRoundTrip(const std::string& plain)
{
    keep(opensslDecodeLines(opensslEncodeLines(plain)));
}

// CPU milliseconds of n round trips of one side.
double sideMs(void (*roundTrip)(const std::string&), int n)
{
    return BenchStats::cpuMilliseconds([&] {
        for (int i = 0; i < n; ++i)
            roundTrip(body());
    });
}

// Round trips that take about ms of CPU, at least one.
int iterationsFor(void (*roundTrip)(const std::string&), double ms)
{
    int n = 1;
    double took = 0;
    while ((took = sideMs(roundTrip, n)) < ms / 4)
        n *= 2;
    return std::max(1, static_cast<int>(n * ms / took));
}

}

int main(int argc, char** argv)
{
    // Measure nothing that does not round-trip, and a baseline that writes
    // what the cipher writes (with no shift).
    RequestCipher::setOffset(173);
    if (RequestCipher::encrypt_decode(RequestCipher::encrypt_encode(body())) != body()) {
        std::fputs("bench_cipher: cipher round trip failed\n", stderr);
        return 1;
    }
    if (opensslEncodeLines(body()) != RequestCipher::encodeWithOffset(body(), 0)
        || opensslDecodeLines(opensslEncodeLines(body())) != body()) {
        std::fputs("bench_cipher: the baseline does not write the cipher's layout\n", stderr);
        return 1;
    }

    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 41;
    // Rounds short enough that a change of the machine's load seldom falls
    // between the two sides of a pair.
    constexpr double kRoundMs = 15;
    const int cipherRuns = iterationsFor(cipherRoundTrip, kRoundMs);
    const int baselineRuns = iterationsFor(opensslRoundTrip, kRoundMs);
    const auto ms = BenchStats::alternate(rounds, 2, [&](int side, int) {
        return side == 0 ? sideMs(cipherRoundTrip, cipherRuns) / cipherRuns
                         : sideMs(opensslRoundTrip, baselineRuns) / baselineRuns;
    });
    if (ms.empty()) {
        std::fputs("bench_cipher: a round took no measurable time\n", stderr);
        return 1;
    }
    const auto mibPerSecond = [](double perRoundTripMs) {
        return body().size() / (1024.0 * 1024.0) / (perRoundTripMs / 1000.0);
    };
    std::vector<double> cipherRate, baselineRate;
    for (size_t i = 0; i < ms[0].size(); ++i) {
        cipherRate.push_back(mibPerSecond(ms[0][i]));
        baselineRate.push_back(mibPerSecond(ms[1][i]));
    }
    std::printf("64 KiB bodies, encipher + decipher; rounds: %d (median over rounds, with range)\n", rounds);
    BenchStats::printSpread("cipher_mib_per_cpu_second", cipherRate, 1, "no goal set");
    BenchStats::printSpread("openssl_base64_mib_per_cpu_second", baselineRate, 1, "no goal set");
    BenchStats::printSpread("cipher_throughput_vs_openssl_base64", BenchStats::ratios(cipherRate, baselineRate), 2,
                            "goal >= 0.80");
    return 0;
}
