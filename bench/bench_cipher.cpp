// Body cipher throughput: encipher + decipher of 64 KiB bodies, against
// OpenSSL's Base64 (EVP_EncodeBlock + EVP_DecodeBlock) over the same bytes in
// the same layout (64-character lines, each ending with CR LF). Prints
// "cipher_throughput_vs_openssl_base64: <ratio> (goal >= 0.80)", the cipher's
// throughput over the baseline's: higher is better.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <openssl/evp.h>
#include <benchmark/benchmark.h>
#include <fmt/format.h>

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

void BM_Cipher(benchmark::State& state)
{
    RequestCipher::setOffset(173);
    const std::string& plain = body();
    for (auto _ : state) {
        std::string encoded = RequestCipher::encrypt_encode(plain);
        std::string decoded = RequestCipher::encrypt_decode(encoded);
        benchmark::DoNotOptimize(decoded.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(plain.size()));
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

void BM_OpensslBase64(benchmark::State& state)
{
    const std::string& plain = body();
    for (auto _ : state) {
        std::string encoded = opensslEncodeLines(plain);
        std::string decoded = opensslDecodeLines(encoded);
        benchmark::DoNotOptimize(decoded.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(plain.size()));
}

BENCHMARK(BM_Cipher)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_OpensslBase64)->Repetitions(5)->ReportAggregatesOnly(true);

// Console output as usual, plus the median time of each benchmark.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    MedianReporter()
        : ConsoleReporter(OO_Tabular) // no colour codes: the output is often piped
    {
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && !run.error_occurred)
                medians[run.run_name.function_name] = run.GetAdjustedCPUTime(); // one thread: CPU time is steadier than wall time on a busy machine
        }
    }
    std::map<std::string, double> medians;
};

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

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto cipher = reporter.medians.find("BM_Cipher");
    const auto base64 = reporter.medians.find("BM_OpensslBase64");
    if (cipher == reporter.medians.end() || base64 == reporter.medians.end() || cipher->second <= 0) {
        std::fputs("bench_cipher: no ratio (a benchmark was filtered out or failed)\n", stderr);
        return 0;
    }
    fmt::print("cipher_throughput_vs_openssl_base64: {:.2f} (goal >= 0.80)\n", base64->second / cipher->second);
    return 0;
}
