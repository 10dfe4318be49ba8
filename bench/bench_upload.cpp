// A 1 GiB file through the client's resumable (tus) upload to the local
// file platform, against a plain libcurl upload of the same file to the same
// server in the same number of PATCH requests, in alternating rounds:
//
//  a) Throughput: libcurl's median time divided by the client's (1.0: as
//     fast as libcurl; the goal is at least 0.9).
//  b) Memory: the process's peak resident size while the client uploads,
//     above its size just before (the platform writes what it receives to a
//     file, so the figure is the client's), and above the size before the
//     first upload of the run (a bound that includes the in-process
//     platform's buffers).
//
// The client's path is the one the cloud-disk model runs on its worker:
// FpTransfer::uploadResumable with the model's chunk size and a progress
// function. The file is written at start into a temporary folder and removed
// with it.
//
//   bench_upload [rounds] [MiB]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <curl/curl.h>
#include <fmt/format.h>
#include <spdlog/sinks/null_sink.h>

#include "BenchClient.h"
#include "BenchMemory.h"
#include "BenchStats.h"
#include "FilePlatform.h"
#include "FpTransfer.h"
#include "OperatorStandIn.h"
#include "ZorApplication.h"

namespace {

using BenchStats::median;
using BenchMemory::residentBytes;
using BenchStats::milliseconds;

const char kToken[] = "bench-upload-token";

// The highest resident size seen while it lives, sampled every 2 ms.
class PeakResident {
public:
    PeakResident()
        : m_peak(residentBytes())
        , m_thread([this] {
            while (!m_stop.load()) {
                m_peak = std::max(m_peak.load(), residentBytes());
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        })
    {
    }
    ~PeakResident() { stop(); }
    long stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_peak;
    }

private:
    std::atomic<bool> m_stop { false };
    std::atomic<long> m_peak;
    std::thread m_thread;
};

bool writeFile(const QString& path, qint64 size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // Bytes that vary, so that nothing on the way can shortcut them.
    QByteArray block(4 << 20, Qt::Uninitialized);
    uint32_t x = 2463534242u;
    for (char& c : block) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    for (qint64 written = 0; written < size;) {
        const qint64 n = std::min<qint64>(block.size(), size - written);
        if (f.write(block.constData(), n) != n)
            return false;
        written += n;
    }
    return f.flush();
}

// ---- the baseline: libcurl with one kept handle ---------------------------------

struct Slice {
    FILE* file = nullptr;
    curl_off_t remaining = 0;
};

size_t readSlice(char* buffer, size_t size, size_t count, void* user)
{
    auto* slice = static_cast<Slice*>(user);
    const size_t want = std::min<curl_off_t>(slice->remaining, static_cast<curl_off_t>(size * count));
    const size_t n = std::fread(buffer, 1, want, slice->file);
    slice->remaining -= static_cast<curl_off_t>(n);
    return n;
}

size_t takeHeader(char* buffer, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(buffer, size * count);
    return size * count;
}

size_t dropBody(char*, size_t size, size_t count, void*)
{
    return size * count;
}

// Creates the upload and sends the file in PATCHes of chunk bytes; the number
// of PATCHes, or -1 on a failure.
int curlUpload(const std::string& url, const std::string& caFile, const std::string& path, int64_t size,
               int64_t chunk, std::string& uploadUrl)
{
    CURL* easy = curl_easy_init();
    if (!easy)
        return -1;
    curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &dropBody);
    std::string headers;
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &takeHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &headers);
    const std::string auth = std::string("Authorization: ") + kToken;

    curl_slist* create = nullptr;
    create = curl_slist_append(create, auth.c_str());
    create = curl_slist_append(create, "Tus-Resumable: 1.0.0");
    create = curl_slist_append(create, ("Upload-Length: " + std::to_string(size)).c_str());
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, create);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, 0L);
    long status = 0;
    CURLcode rc = curl_easy_perform(easy);
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(create);
    const std::string location = FpTransfer::headerValue(headers, "Location");
    uploadUrl = location;
    if (rc != CURLE_OK || status != 201 || location.empty()) {
        fmt::print("bench_upload: libcurl creation: {}, status {}\n", curl_easy_strerror(rc), status);
        curl_easy_cleanup(easy);
        return -1;
    }

    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        curl_easy_cleanup(easy);
        return -1;
    }
    // A POST body from the read function, sent as PATCH: libcurl's way
    // for a body of known size under another method.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, nullptr);
    curl_easy_setopt(easy, CURLOPT_URL, location.c_str());
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "PATCH");
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, &readSlice);
    int patches = 0;
    for (int64_t offset = 0; offset < size;) {
        Slice slice { file, std::min<int64_t>(chunk, size - offset) };
        curl_slist* list = nullptr;
        list = curl_slist_append(list, auth.c_str());
        list = curl_slist_append(list, "Tus-Resumable: 1.0.0");
        list = curl_slist_append(list, "Content-Type: application/offset+octet-stream");
        list = curl_slist_append(list, ("Upload-Offset: " + std::to_string(offset)).c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
        curl_easy_setopt(easy, CURLOPT_READDATA, &slice);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, slice.remaining);
        headers.clear();
        rc = curl_easy_perform(easy);
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        curl_slist_free_all(list);
        ++patches;
        const std::string next = FpTransfer::headerValue(headers, "Upload-Offset");
        if (rc != CURLE_OK || status != 204 || next.empty() || std::stoll(next) <= offset) {
            fmt::print("bench_upload: libcurl PATCH at {}: {}, status {}\n", offset, curl_easy_strerror(rc), status);
            patches = -1;
            break;
        }
        offset = std::stoll(next);
    }
    std::fclose(file);
    curl_easy_cleanup(easy);
    return patches;
}

}

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int64_t size = (argc > 2 ? std::max(1, std::atoi(argv[2])) : 1024) * int64_t(1 << 20);

    QTemporaryDir root;
    if (!root.isValid()) {
        fmt::print("bench_upload: no temporary folder\n");
        return 1;
    }
    BenchClient::isolate(root.path());
    ZorApplication app(argc, argv);
    BenchClient::start(std::make_shared<spdlog::sinks::null_sink_mt>());

    const QString spool = root.path() + "/spool";
    const QString path = root.path() + "/upload.bin";
    if (!QDir().mkpath(spool) || !writeFile(path, size)) {
        fmt::print("bench_upload: cannot write the {} byte file\n", size);
        return 1;
    }
    StandIn::FilePlatform::Options options;
    options.token = kToken;
    options.spoolDir = spool.toStdString();
    StandIn::FilePlatform platform(options);
    if (!platform.start()) {
        fmt::print("bench_upload: the file platform did not start\n");
        return 1;
    }
    const std::string caFile = StandIn::Certificates::shared().caCert;

    // Each upload's bytes are checked by size and then let go, so that the
    // rounds need the disk space of one copy.
    auto stored = [&](const std::string& uploadUrl) {
        const auto up = platform.upload(uploadUrl);
        const bool whole = up && up->offset == size && QFile(QString::fromStdString(up->file)).size() == size;
        if (up)
            QFile::remove(QString::fromStdString(up->file));
        return whole;
    };

    const int64_t chunk = FpTransfer::kChunkSize;
    // Before any upload: the bound that also holds the in-process platform's
    // socket buffers and whatever libcurl's rounds left in the heap.
    const long startIdle = residentBytes();
    std::vector<double> clientMs, curlMs, peaks, peaksFromStart;
    int clientPatches = 0, curlPatches = 0;
    for (int r = 0; r <= rounds; ++r) { // round 0 warms up
        int patches = 0;
        std::string curlUrl;
        const double c = milliseconds([&] {
            patches = curlUpload(platform.uploadUrl(), caFile, path.toStdString(), size, chunk, curlUrl);
        });
        if (patches < 0 || !stored(curlUrl)) {
            fmt::print("bench_upload: the libcurl upload failed in round {}\n", r);
            return 1;
        }
        curlPatches = patches;

        FpTransfer::Job job;
        job.url = platform.uploadUrl();
        job.token = kToken;
        job.path = path.toStdString();
        job.size = size;
        job.chunkSize = chunk;
        job.cancel = std::make_shared<std::atomic<bool>>(false);
        std::atomic<int> lastPercent { -1 };
        job.onProgress = [&lastPercent](int percent) { lastPercent = percent; };
        platform.clearRequests();
        FpTransfer::Result result;
        const long idle = residentBytes();
        PeakResident peak;
        const double t = milliseconds([&] { result = FpTransfer::uploadResumable(job); });
        const long top = peak.stop();
        if (result.outcome != FpTransfer::Outcome::Done || !stored(result.url) || lastPercent != 100) {
            fmt::print("bench_upload: the client's upload failed in round {}\n", r);
            return 1;
        }
        clientPatches = static_cast<int>(platform.requests("PATCH").size());
        if (r == 0)
            continue;
        curlMs.push_back(c);
        clientMs.push_back(t);
        peaks.push_back(double(top - idle));
        peaksFromStart.push_back(double(top - startIdle));
    }
    if (clientPatches != curlPatches) {
        fmt::print("bench_upload: {} PATCH requests from the client, {} from libcurl\n", clientPatches, curlPatches);
        return 1;
    }

    const double mc = median(clientMs), mb = median(curlMs);
    const double mib = double(size) / (1 << 20);
    fmt::print("file_mib: {:.0f}; patch_requests: {}; rounds: {}\n", mib, clientPatches, rounds);
    fmt::print("upload_curl_ms: {:.0f} ({:.0f} MiB/s)\n", mb, mib / (mb / 1000));
    fmt::print("upload_client_ms: {:.0f} ({:.0f} MiB/s)\n", mc, mib / (mc / 1000));
    fmt::print("upload_client_vs_curl_throughput_ratio: {:.2f} (no goal set)\n", mb / mc);
    fmt::print("upload_client_peak_rss_above_idle_mib: {:.1f} (max {:.1f})\n", median(peaks) / (1 << 20),
               *std::max_element(peaks.begin(), peaks.end()) / (1 << 20));
    fmt::print("upload_client_peak_rss_above_start_mib: {:.1f} (max {:.1f})\n", median(peaksFromStart) / (1 << 20),
               *std::max_element(peaksFromStart.begin(), peaksFromStart.end()) / (1 << 20));

    platform.stop();
    BenchClient::stop();
    return 0;
}
