// Requests per second of a small version-2 call through the whole request
// layer (headers, body cipher, transport on the GUI thread's event loop,
// deciphering, parse, delivery), as a ratio to the floor: a raw libcurl loop
// that sends the same bytes to the same local stand-in with the same TLS
// trust over one easy handle kept for the whole run (one connection, no
// set-up per request). The transport alone (HTTP::post in a loop on one
// thread) is measured beside them, which tells the transport's cost from the
// layer's own. All run in this process, in rounds that
// interleave the sides; each round gives its own ratios, and the median and
// range over the rounds are printed, so the figures hold on a noisy machine.
// Beside the requests per second, the requests per CPU second of this
// thread are taken for each side: every side's client work (libcurl, the
// layer's event loop, reading the small answers) runs on it, and on a
// machine busy with other work its CPU time is steadier than the wall clock.
// Last, the delivery of a burst of completions to the GUI thread is set
// against one queued call per task.
//
//   bench_request [requests per round] [rounds]
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QEventLoop>
#include <QTemporaryDir>
#include <curl/curl.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include "AppEnvironment.h"
#include "BenchClient.h"
#include "BenchStats.h"
#include "CommonDataType.h"
#include "CommonRequest.h"
#include "LogicRequest.h"
#include "OperatorStandIn.h"
#include "RepositoryModel.h"
#include "RequestCipher.h"
#include "TlsTrust.h"
#include "UserSessionModel.h"
#include "ZorApplication.h"
#include "http.h"

namespace {

using Clock = std::chrono::steady_clock;

const char kPath[] = "/api/v2/bench/ping";
const int kOffset = 17;

nlohmann::json requestBody()
{
    return { { "device_id", "bench-device-0001" }, { "op", "ping" }, { "seq", 1 } };
}

size_t appendTo(char* data, size_t size, size_t count, void* target)
{
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// The floor: one handle set up once for the POST the layer sends, then
// performed again and again.
class RawLoop {
public:
    RawLoop(const std::string& url, const std::list<std::string>& lines, const std::string& body,
            const std::string& caBundle)
        : m_url(url)
        , m_body(body)
        , m_caBundle(caBundle)
        , m_handle(curl_easy_init())
    {
        for (const auto& l : lines)
            m_headers = curl_slist_append(m_headers, l.c_str());
        CURL* h = m_handle;
        curl_easy_setopt(h, CURLOPT_URL, m_url.c_str());
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, m_body.c_str());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(m_body.size()));
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, m_headers);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!m_caBundle.empty())
            curl_easy_setopt(h, CURLOPT_CAINFO, m_caBundle.c_str());
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, 20000L);
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 25000L);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, appendTo);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &m_answer);
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    }
    ~RawLoop()
    {
        curl_easy_cleanup(m_handle);
        curl_slist_free_all(m_headers);
    }
    RawLoop(const RawLoop&) = delete;
    RawLoop& operator=(const RawLoop&) = delete;

    // Requests per second of n transfers, one after the other; 0 on a failure.
    double round(int n)
    {
        if (!m_handle)
            return 0;
        const auto start = Clock::now();
        for (int i = 0; i < n; ++i) {
            m_answer.clear();
            long status = 0;
            if (curl_easy_perform(m_handle) != CURLE_OK ||
                curl_easy_getinfo(m_handle, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200)
                return 0;
        }
        return n / std::chrono::duration<double>(Clock::now() - start).count();
    }

private:
    std::string m_url;
    std::string m_body;
    std::string m_caBundle;
    std::string m_answer;
    curl_slist* m_headers = nullptr;
    CURL* m_handle = nullptr;
};

// Requests per second of n transport calls, one after the other; 0 on a failure.
double transportRound(int n, const std::string& url, const std::list<std::string>& lines, const std::string& body)
{
    std::string answer;
    const auto start = Clock::now();
    for (int i = 0; i < n; ++i) {
        HttpResponse resp;
        answer.clear();
        if (!HTTP::post(resp, url, lines, body, &answer) || resp.httpCode() != 200)
            return 0;
    }
    return n / std::chrono::duration<double>(Clock::now() - start).count();
}

// Requests per second of n requests through the layer, each sent when the
// previous one has been delivered; 0 on a failure.
double layerRound(int n)
{
    bool ok = true;
    const auto start = Clock::now();
    for (int i = 0; i < n && ok; ++i) {
        bool done = false;
        CommonRequest::createRequest<ResponseBase>([&](const ResponseBase& r) {
            done = true;
            ok = r.ok;
        }).setBody(requestBody()).post(kPath);
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    const double secs = std::chrono::duration<double>(Clock::now() - start).count();
    return ok ? n / secs : 0;
}

// Tasks per second of a burst of n small tasks posted from one pool thread
// to the GUI thread, until the last one has run there: through runOnMain, or
// (the baseline) one queued call each, as Qt offers it.
double burstRound(int n, bool throughLayer)
{
    int ran = 0;
    const auto start = Clock::now();
    runAsync([&ran, n, throughLayer] {
        for (int i = 0; i < n; ++i) {
            if (throughLayer)
                runOnMain([&ran] { ++ran; });
            else
                QMetaObject::invokeMethod(QCoreApplication::instance(), [&ran] { ++ran; }, Qt::QueuedConnection);
        }
    });
    while (ran < n)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return n / std::chrono::duration<double>(Clock::now() - start).count();
}

using BenchStats::printSpread;

}

int main(int argc, char** argv)
{
    const int perRound = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;

    QTemporaryDir root;
    if (!root.isValid()) {
        fmt::print("bench_request: no temporary folder\n");
        return 1;
    }
    BenchClient::isolate(root.path());
    ZorApplication app(argc, argv);
    // The info line of every request is formatted as in the product, then dropped.
    BenchClient::start(std::make_shared<spdlog::sinks::null_sink_mt>());

    StandIn::OperatorStandIn server;
    if (!server.start()) {
        fmt::print("bench_request: the stand-in did not start\n");
        return 1;
    }
    server.on("POST", kPath, [](const StandIn::Request& r) {
        return StandIn::Reply::json({ { "errcode", 0 }, { "errmsg", "ok" }, { "seq", r.json().value("seq", 0) } });
    });
    CommonDataType::RepositoryDomain domain;
    domain.h5 = server.hostPort();
    domain.logic = server.hostPort();
    AppEnvironment::instance()->setDomains(domain);

    auto repo = getModel<RepositoryModel>();
    CommonDataType::SavedToken saved;
    saved.offset = kOffset;
    saved.token = server.issueToken(kOffset);
    repo->setAutoLogin(true);
    repo->setTokenInfo(saved);
    getModel<UserSessionModel>()->autoLogin();

    // The raw loop sends exactly what the layer sends.
    const std::string url = AppEnvironment::instance()->baseUrl() + kPath;
    nlohmann::json headerObject = RequestImpl::makeHeaders(true);
    std::string body = requestBody().dump();
    RequestImpl::prepareBody(true, headerObject, body);
    const std::list<std::string> lines = RequestImpl::headerLines(headerObject);
    auto rawLoop = std::make_unique<RawLoop>(url, lines, body, Platform::TlsTrust::curlCaBundle());

    // Warm-up: certificates, connections, the pool's threads, the session.
    if (rawLoop->round(10) <= 0 || transportRound(10, url, lines, body) <= 0 || layerRound(10) <= 0) {
        fmt::print("bench_request: a warm-up request failed\n");
        return 1;
    }

    // Every round runs the same number of requests, one at a time, on each
    // side, in an order that turns each round, so that a change of the
    // machine's load falls on all sides alike. The ratios are taken within a
    // round, then summarised over the rounds.
    std::vector<double> cpuRates[3];
    int failedRound = -1;
    const auto rates = BenchStats::alternate(rounds, 3, [&](int side, int round) {
        const double cpuStart = BenchStats::threadCpuMilliseconds();
        const double rate = side == 0 ? rawLoop->round(perRound)
            : side == 1               ? transportRound(perRound, url, lines, body)
                                      : layerRound(perRound);
        const double cpuMs = BenchStats::threadCpuMilliseconds() - cpuStart;
        cpuRates[side].push_back(cpuMs > 0 ? perRound * 1000.0 / cpuMs : 0);
        if (rate <= 0 || cpuRates[side].back() <= 0)
            failedRound = round;
        return failedRound < 0 ? rate : 0.0;
    });
    if (rates.empty()) {
        fmt::print("bench_request: a request failed in round {}\n", failedRound + 1);
        return 1;
    }
    const std::vector<double>& raw = rates[0];
    const std::vector<double>& transport = rates[1];
    const std::vector<double>& layer = rates[2];
    const std::vector<double> transportRatio = BenchStats::ratios(transport, raw);
    const std::vector<double> layerRatio = BenchStats::ratios(layer, raw);
    const std::vector<double>& rawCpu = cpuRates[0];
    const std::vector<double>& layerCpu = cpuRates[2];
    const std::vector<double> layerCpuRatio = BenchStats::ratios(layerCpu, rawCpu);
    fmt::print("requests per round and side: {}, rounds: {} (median over rounds, with range)\n", perRound, rounds);
    printSpread("raw_curl_reused_handle_requests_per_second", raw, 1, "goal >= 1000");
    printSpread("transport_requests_per_second", transport, 1, "no goal set");
    printSpread("request_layer_requests_per_second", layer, 1, "no goal set");
    printSpread("transport_vs_raw_curl_ratio", transportRatio, 2, "no goal set");
    printSpread("request_layer_vs_raw_curl_ratio", layerRatio, 2, "goal >= 0.80");
    printSpread("raw_curl_requests_per_cpu_second", rawCpu, 1, "no goal set");
    printSpread("request_layer_requests_per_cpu_second", layerCpu, 1, "no goal set");
    printSpread("request_layer_vs_raw_curl_cpu_ratio", layerCpuRatio, 2, "goal >= 0.80");

    // The completions of many requests at once (a page that loads its parts
    // side by side) reach the GUI thread as a burst.
    const auto bursts =
        BenchStats::alternate(rounds, 2, [&](int side, int) { return burstRound(perRound * 10, side == 1); });
    if (!bursts.empty())
        printSpread("gui_delivery_burst_vs_queued_call_ratio", BenchStats::ratios(bursts[1], bursts[0]), 2,
                    "no goal set");

    rawLoop.reset();
    server.stop();
    BenchClient::stop();
    return 0;
}
