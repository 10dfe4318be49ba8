// The device list of a 5,000-device account in the device model, against the
// local operator stand-in, each as a ratio to a plain baseline in this run:
//
//  a) Reload: the time the model spends from the moment a device-list
//     answer's body is in the client (the request layer's line for the
//     finished transfer) to sigAllDeviceUpdated: deciphering, parsing,
//     reading the records, merging the lent-in devices, sorting, signalling.
//     The list comes in two answers (own, then lent-in devices); between them
//     the clock runs on until the stand-in has the second request, so the
//     sending of that request counts against the model too. Baseline: a bare
//     nlohmann_json parse of the same two JSON texts. Measured for a fresh
//     model (first load) and for a model that holds the list (reload).
//  b) Re-sort: setDevicesSortMethod to a name-first order (from the reverse
//     name order, and from expiry-first), as a ratio to std::sort of the same
//     names, in the same starting order, by plain QString::compare.
//
//   bench_device_list [rounds]
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>
#include <QString>
#include <QTemporaryDir>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include "BenchClient.h"
#include "BenchStats.h"
#include "ClientSession.h"
#include "CommonDataType.h"
#include "DeviceMgnModel.h"
#include "DeviceWorld.h"
#include "OperatorStandIn.h"
#include "ZorApplication.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kOwnDevices = 5000;
constexpr int kLentDevices = 120;
constexpr int kOffset = 29;
const char kDevicesPath[] = "/api/v2/doruvidivaz/devices";
const char kLentGroup[] = "accredit_group";

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Notes when the request layer has a device-list body in hand: its info line
// for a finished transfer is written right after the transfer returns, before
// anything reads the body. Every other line is dropped unformatted.
class ArrivalSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::vector<Clock::time_point> take()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::move(m_arrivals);
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        const std::string_view text(msg.payload.data(), msg.payload.size());
        const std::string_view path(kDevicesPath);
        if (text.rfind("request 200 GET ", 0) == 0 && text.size() >= path.size() &&
            text.substr(text.size() - path.size()) == path)
            m_arrivals.push_back(Clock::now());
    }
    void flush_() override { }

private:
    std::vector<Clock::time_point> m_arrivals;
};

// When the stand-in took the request for the lent-in devices (the model sends
// it after reading the own devices).
struct LentRequestMark {
    std::mutex mutex;
    std::vector<Clock::time_point> times;

    void note()
    {
        std::lock_guard<std::mutex> lock(mutex);
        times.push_back(Clock::now());
    }
    std::vector<Clock::time_point> take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::move(times);
    }
};

class Bench {
public:
    Bench(std::shared_ptr<ArrivalSink> sink, std::shared_ptr<LentRequestMark> lentMark)
        : m_sink(std::move(sink))
        , m_lentMark(std::move(lentMark))
    {
    }

    // One reload of model; the model's milliseconds from answer to signal,
    // or a negative value on a failure. A reload that shared the server with
    // another one (the product reloads on its own, on a change of
    // connectivity for one) is measured again.
    double reload(DeviceMgnModel& model)
    {
        constexpr int kTries = 5;
        for (int i = 1;; ++i) {
            bool disturbed = false;
            const double result = measureReload(model, i == kTries, disturbed);
            if (!disturbed || i == kTries)
                return result;
        }
    }

private:
    double measureReload(DeviceMgnModel& model, bool lastTry, bool& disturbed)
    {
        m_sink->take();
        m_lentMark->take();
        bool updated = false, done = false, ok = false;
        Clock::time_point updatedAt;
        auto c = QObject::connect(&model, &DeviceMgnModel::sigAllDeviceUpdated, [&] {
            if (!updated)
                updatedAt = Clock::now();
            updated = true;
        });
        model.queryDevices([&](ModelResult r, DeviceMgn::GetDevices::Res) {
            done = true;
            ok = r.success;
        });
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (!(done && updated) && Clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        QObject::disconnect(c);
        const auto arrivals = m_sink->take();
        const auto lent = m_lentMark->take();
        disturbed = ok && updated && (arrivals.size() != 2 || lent.size() != 1);
        if (disturbed && !lastTry)
            return -1;
        if (!ok || !updated || disturbed) {
            fmt::print("bench_device_list: reload {}, {} signal, {} list answers, {} lent-in requests\n",
                       done ? (ok ? "succeeded" : "failed") : "unfinished", updated ? "with" : "without",
                       arrivals.size(), lent.size());
            return -1;
        }
        return ms(lent[0] - arrivals[0]) + ms(updatedAt - arrivals[1]);
    }

    std::shared_ptr<ArrivalSink> m_sink;
    std::shared_ptr<LentRequestMark> m_lentMark;
};

std::vector<QString> namesOf(const std::vector<CommonDataType::Device>& devices)
{
    std::vector<QString> names;
    names.reserve(devices.size());
    for (const auto& d : devices)
        names.push_back(QString::fromStdString(d.name));
    return names;
}

}

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;

    QTemporaryDir root;
    if (!root.isValid()) {
        fmt::print("bench_device_list: no temporary folder\n");
        return 1;
    }
    BenchClient::isolate(root.path());
    ZorApplication app(argc, argv);
    // As in the product: info lines are made, debug and trace lines cost a
    // level check.
    auto sink = std::make_shared<ArrivalSink>();
    BenchClient::start(sink);

    StandIn::OperatorStandIn server;
    if (!server.start()) {
        fmt::print("bench_device_list: the stand-in did not start\n");
        return 1;
    }
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    const StandIn::DeviceWorld world = StandIn::DeviceWorld::generated(kOwnDevices, kLentDevices, now);
    world.install(server);
    auto lentMark = std::make_shared<LentRequestMark>();
    server.on("GET", kDevicesPath, [world, lentMark](const StandIn::Request& r) {
        const auto group = r.params.find("group_id");
        if (group != r.params.end() && group->second == kLentGroup)
            lentMark->note();
        return world.devicesReply(r);
    });

    StandIn::pointClientAt(server);
    if (!StandIn::restoreSession(server, kOffset)) {
        fmt::print("bench_device_list: no session\n");
        return 1;
    }

    // The JSON texts the stand-in sends (before its cipher).
    StandIn::Request ownRequest, lentRequest;
    ownRequest.method = lentRequest.method = "GET";
    ownRequest.path = lentRequest.path = kDevicesPath;
    lentRequest.params.emplace("group_id", kLentGroup);
    const std::string ownText = world.devicesReply(ownRequest).body;
    const std::string lentText = world.devicesReply(lentRequest).body;
    std::size_t observed = 0; // keeps the baseline's work observable
    auto bareParse = [&] {
        const auto start = Clock::now();
        observed += nlohmann::json::parse(ownText).size();
        observed += nlohmann::json::parse(lentText).size();
        return ms(Clock::now() - start);
    };

    Bench bench(sink, lentMark);
    auto loaded = getModel<DeviceMgnModel>();
    if (!loaded) {
        fmt::print("bench_device_list: no device model\n");
        return 1;
    }
    loaded->setDevicesSortMethod(DeviceMgnModel::kSortNameAscending | DeviceMgnModel::kSortExpiryAscending);

    // Warm-up: connections, the pool's threads, the allocator, the collator.
    bareParse();
    if (bench.reload(*loaded) < 0 || bench.reload(*std::make_shared<DeviceMgnModel>()) < 0) {
        fmt::print("bench_device_list: a warm-up reload failed\n");
        return 1;
    }
    if (loaded->allDevices().size() != static_cast<size_t>(kOwnDevices + kLentDevices)) {
        fmt::print("bench_device_list: the model holds {} devices, not {}\n", loaded->allDevices().size(),
                   kOwnDevices + kLentDevices);
        return 1;
    }

    // a) In alternating rounds, so the ratios hold on a noisy machine.
    std::vector<double> bare, first, again;
    for (int r = 0; r < rounds; ++r) {
        bare.push_back(bareParse());
        auto fresh = std::make_shared<DeviceMgnModel>();
        first.push_back(bench.reload(*fresh));
        again.push_back(bench.reload(*loaded));
        if (first.back() < 0 || again.back() < 0) {
            fmt::print("bench_device_list: a reload failed in round {}\n", r + 1);
            return 1;
        }
    }

    // b) Two kinds of change, each measured from the order the list had
    // before it, the model's list and the baseline's names alike: the name
    // order flipped (ascending and descending in turn), and a change from
    // expiry-first to name-first (the list then far from its new order).
    const int nameUp = DeviceMgnModel::kSortNameAscending | DeviceMgnModel::kSortExpiryAscending;
    const int nameDown = DeviceMgnModel::kSortExpiryAscending;
    const int expiryFirst = DeviceMgnModel::kSortExpiryFirst | nameUp;
    struct Series {
        std::vector<double> plain, model;
    } flip, fromExpiry;
    auto resort = [&](Series& series, int method) {
        std::vector<QString> names = namesOf(loaded->allDevices());
        auto start = Clock::now();
        std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return QString::compare(a, b) < 0; });
        series.plain.push_back(ms(Clock::now() - start));
        observed += names.front().size();
        start = Clock::now();
        loaded->setDevicesSortMethod(method);
        series.model.push_back(ms(Clock::now() - start));
        return loaded->devicesSortMethod() == method;
    };
    bool changed = true;
    for (int r = 0; r < rounds; ++r) {
        changed = changed && resort(flip, nameDown) && resort(flip, nameUp);
        loaded->setDevicesSortMethod(expiryFirst);
        changed = changed && resort(fromExpiry, nameUp);
    }
    if (!changed) {
        fmt::print("bench_device_list: the sort method did not change\n");
        return 1;
    }
    if (observed == 0)
        return 1;

    using BenchStats::median;
    const double mb = median(bare), mf = median(first), ma = median(again);
    fmt::print("devices: {} own, {} lent in; rounds: {}\n", kOwnDevices, kLentDevices, rounds);
    fmt::print("device_list_json_bytes: {}\n", ownText.size() + lentText.size());
    fmt::print("device_list_bare_parse_ms: {:.2f}\n", mb);
    fmt::print("device_list_first_load_ms: {:.2f}\n", mf);
    fmt::print("device_list_reload_ms: {:.2f}\n", ma);
    fmt::print("device_list_first_load_vs_bare_parse_ratio: {:.2f} (goal <= 2.00)\n", mf / mb);
    fmt::print("device_list_reload_vs_bare_parse_ratio: {:.2f} (goal <= 2.00)\n", ma / mb);
    for (const auto& [name, series] : { std::pair<const char*, const Series&>("name_flip", flip),
                                        std::pair<const char*, const Series&>("expiry_to_name", fromExpiry) }) {
        const double mp = median(series.plain), mm = median(series.model);
        fmt::print("resort_{}_plain_sort_ms: {:.2f}\n", name, mp);
        fmt::print("resort_{}_model_ms: {:.2f}\n", name, mm);
        fmt::print("resort_{}_vs_plain_sort_ratio: {:.2f} (no goal set)\n", name, mm / mp);
    }

    loaded.reset();
    server.stop();
    BenchClient::stop();
    return 0;
}
