// Body cipher throughput: encipher + decipher of 64 KiB bodies, against a
// plain Base64 pass (QByteArray::toBase64 + fromBase64) over the same bytes.
// Prints "cipher_vs_base64_ratio: <median cipher time / median Base64 time>".
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <QByteArray>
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

void BM_Base64(benchmark::State& state)
{
    const QByteArray plain(body().data(), static_cast<int>(body().size()));
    for (auto _ : state) {
        QByteArray encoded = plain.toBase64();
        QByteArray decoded = QByteArray::fromBase64(encoded);
        benchmark::DoNotOptimize(decoded.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(plain.size()));
}

BENCHMARK(BM_Cipher)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Base64)->Repetitions(5)->ReportAggregatesOnly(true);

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
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
    }
    std::map<std::string, double> medians;
};

}

int main(int argc, char** argv)
{
    // Measure nothing that does not round-trip.
    RequestCipher::setOffset(173);
    if (RequestCipher::encrypt_decode(RequestCipher::encrypt_encode(body())) != body()) {
        std::fputs("bench_cipher: cipher round trip failed\n", stderr);
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto cipher = reporter.medians.find("BM_Cipher");
    const auto base64 = reporter.medians.find("BM_Base64");
    if (cipher == reporter.medians.end() || base64 == reporter.medians.end() || base64->second <= 0) {
        std::fputs("bench_cipher: no ratio (a benchmark was filtered out or failed)\n", stderr);
        return 0;
    }
    fmt::print("cipher_vs_base64_ratio: {:.2f}\n", cipher->second / base64->second);
    return 0;
}
