// Requests per second of a small version-2 call through the whole request
// layer (headers, body cipher, worker pool, deciphering, parse, delivery on
// the GUI thread), as a ratio to a raw libcurl loop that sends the same bytes
// to the same local stand-in with the same TLS trust, one fresh easy handle
// per request like the transport. Both run in this process, in alternating
// rounds, so the ratio holds on a noisy machine.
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

// The raw baseline: what the transport does for one POST, and nothing else.
bool rawPost(const std::string& url, curl_slist* headers, const std::string& body,
             const std::string& caBundle, std::string& answer)
{
    CURL* h = curl_easy_init();
    if (!h)
        return false;
    answer.clear();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caBundle.empty())
        curl_easy_setopt(h, CURLOPT_CAINFO, caBundle.c_str());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, 20000L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 25000L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, appendTo);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    const CURLcode rc = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(h);
    return rc == CURLE_OK && status == 200;
}

// Requests per second of n raw transfers, one after the other; 0 on a failure.
double rawRound(int n, const std::string& url, const std::list<std::string>& lines,
                const std::string& body, const std::string& caBundle)
{
    curl_slist* headers = nullptr;
    for (const auto& l : lines)
        headers = curl_slist_append(headers, l.c_str());
    std::string answer;
    const auto start = Clock::now();
    bool ok = true;
    for (int i = 0; i < n && ok; ++i)
        ok = rawPost(url, headers, body, caBundle, answer);
    const double secs = std::chrono::duration<double>(Clock::now() - start).count();
    curl_slist_free_all(headers);
    return ok ? n / secs : 0;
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

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void isolate(const QString& root)
{
    // Settings and the session go into a throw-away home, never the user's.
    for (const char* sub : { "home", "config", "data", "cache", "runtime" })
        QDir(root).mkpath(sub);
    qputenv("HOME", (root + "/home").toUtf8());
    qputenv("XDG_CONFIG_HOME", (root + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (root + "/data").toUtf8());
    qputenv("XDG_CACHE_HOME", (root + "/cache").toUtf8());
    qputenv("XDG_RUNTIME_DIR", (root + "/runtime").toUtf8());
    QFile::setPermissions(root + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

}

int main(int argc, char** argv)
{
    const int perRound = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    QTemporaryDir root;
    if (!root.isValid()) {
        fmt::print("bench_request: no temporary folder\n");
        return 1;
    }
    isolate(root.path());
    qputenv("TMPDIR", root.path().toUtf8());
    QCoreApplication::setApplicationName("taldrix");
    QCoreApplication::setOrganizationName("Korvane");
    ZorApplication app(argc, argv);

    // The info line of every request is formatted as in the product, then dropped.
    auto logger = std::make_shared<spdlog::logger>("bench", std::make_shared<spdlog::sinks::null_sink_mt>());
    logger->set_level(spdlog::level::info);
    spdlog::set_default_logger(logger);

    StandIn::trustSharedCertificates();
    HTTP::globalInit();
    ensureThreadPoolSize();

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
    const std::string caBundle = Platform::TlsTrust::curlCaBundle();

    // Warm-up: certificates, the pool's threads, the session.
    if (rawRound(10, url, lines, body, caBundle) <= 0 || layerRound(10) <= 0) {
        fmt::print("bench_request: a warm-up request failed\n");
        return 1;
    }

    std::vector<double> raw, layer;
    for (int r = 0; r < rounds; ++r) {
        raw.push_back(rawRound(perRound, url, lines, body, caBundle));
        layer.push_back(layerRound(perRound));
        if (raw.back() <= 0 || layer.back() <= 0) {
            fmt::print("bench_request: a request failed in round {}\n", r + 1);
            return 1;
        }
    }
    const double rawRate = median(raw);
    const double layerRate = median(layer);
    fmt::print("requests per round: {}, rounds: {}\n", perRound, rounds);
    fmt::print("raw_curl_requests_per_second: {:.1f}\n", rawRate);
    fmt::print("request_layer_requests_per_second: {:.1f}\n", layerRate);
    fmt::print("request_layer_vs_raw_curl_ratio: {:.2f}\n", layerRate / rawRate);

    server.stop();
    stopThreadPool();
    HTTP::globalCleanup();
    return 0;
}
