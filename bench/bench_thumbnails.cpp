// The device page's thumbnail refresh for a 5,000-device account against the
// local operator stand-in, on the offscreen platform, each figure against a
// baseline of this run:
//
//  a) CPU of one refresh cycle: the grid's timer slot asking for the visible
//     tiles and their look-ahead, the device model fetching the images on the
//     worker pool, and the tiles decoding and showing them, until all is
//     done; as a ratio to a plain libcurl loop on one kept handle fetching
//     the same addresses one after the other. Only the client's CPU counts:
//     the stand-in's threads (its own images, TLS and HTTP) are left out of
//     both sides. The images are drawn once per size, so that the server's
//     drawing does not slow either side. Each screen changes between two
//     pictures from one cycle to the next, so that every tile decodes.
//     Beside it, where the cycle's time goes: the GUI thread's share, and a
//     decode of the same images at the tiles' size on one thread, which with
//     the plain loop makes a second baseline doing the cycle's whole work.
//  b) The same for a cycle in which no screen changed (the pictures of the
//     cycle before come again): nothing to decode or repaint.
//  c) Memory: the process's resident size before and after 20 cycles, the
//     heap it has in use (what it keeps, free of the arenas' spread), and
//     its thread count (a pool that keeps starting threads shows there).
//
// The sides alternate (the client's cycles, the plain loop and its decode;
// then the other way round), each round gives its own ratio, and the median
// of the rounds is printed with their range and the goal beside it.
//
//   bench_thumbnails [rounds]
#include <dirent.h>
#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <QApplication>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QVBoxLayout>
#include <curl/curl.h>
#include <fmt/format.h>
#include <spdlog/sinks/null_sink.h>

#include "AppInitialization.h"
#include "BenchClient.h"
#include "BenchDevicePage.h"
#include "BenchEvents.h"
#include "BenchMemory.h"
#include "BenchStats.h"
#include "ClientSession.h"
#include "DeviceMgnModel.h"
#include "DeviceMgtView.h"
#include "DeviceThumbnailItemView.h"
#include "DeviceThumbnailItemViewModel.h"
#include "DeviceThumbnailView.h"
#include "DeviceThumbnailViewModel.h"
#include "DeviceWorld.h"
#include "OperatorStandIn.h"
#include "SnapshotService.h"
#include "StandInDefaults.h"
#include "SystemStateModel.h"
#include "TlsTrust.h"
#include "ViewResources.h"
#include "ZorApplication.h"

namespace {

constexpr int kDevices = 5000;
constexpr int kOffset = 31;
constexpr int kMemoryCycles = 20;
constexpr double kCpuGoal = 1.5;
constexpr double kGrowthGoalMib = 2.0;

using BenchStats::median;

using BenchDevicePage::drain;

// The work of a cycle finished: nothing running on the worker pool and its
// deliveries taken. (QThreadPool::waitForDone would also end the pool's
// threads, which the client then starts anew: a cost the product does not
// pay between its cycles.)
void settle()
{
    for (int i = 0; i < 2; ++i) {
        while (QThreadPool::globalInstance()->activeThreadCount() > 0)
            BenchEvents::waitForEvents(5);
        drain();
    }
}

using BenchDevicePage::waitFor;

// The thread ids of this process now.
std::set<long> threadIds()
{
    std::set<long> ids;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* e = readdir(dir)) {
            if (e->d_name[0] != '.')
                ids.insert(std::atol(e->d_name));
        }
        closedir(dir);
    }
    return ids;
}

// CPU seconds one thread of this process has run; 0 once it is gone.
double threadCpu(long tid)
{
    std::ifstream in(fmt::format("/proc/self/task/{}/schedstat", tid));
    unsigned long long ns = 0;
    in >> ns;
    return ns / 1e9;
}

double guiThreadCpu()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

double processCpu()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// The client's CPU: the whole process's less the stand-in's threads'.
class ClientCpu {
public:
    void setServerThreads(std::set<long> ids) { m_server = std::move(ids); }

    double now() const
    {
        double server = 0;
        for (long tid : m_server)
            server += threadCpu(tid);
        return processCpu() - server;
    }

private:
    std::set<long> m_server;
};

// Image answers drawn once per size and picture and then served as they
// are; every address asked for in the current cycle is kept for the
// baseline. There are two pictures: the one served is switched between
// cycles to stand for screens that changed.
class CheapImages {
public:
    void switchPicture()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_picture ^= 1;
    }

    void install(StandIn::OperatorStandIn& server)
    {
        const std::string base = server.baseUrl();
        server.on("GET", StandIn::SnapshotService::kThumbPath, [this, base](const StandIn::Request& r) {
            const auto w = r.params.find("width");
            const auto h = r.params.find("height");
            std::lock_guard<std::mutex> lock(m_mutex);
            const std::string key = (w == r.params.end() ? "" : w->second) + "x" +
                (h == r.params.end() ? "" : h->second) + "/" + std::to_string(m_picture);
            m_asked.push_back(base + r.path + "?" + r.query);
            auto it = m_images.find(key);
            if (it == m_images.end()) {
                const int width = std::atoi(w == r.params.end() ? "0" : w->second.c_str());
                const int height = std::atoi(h == r.params.end() ? "0" : h->second.c_str());
                if (width < 1 || height < 1 || width > 4096 || height > 4096)
                    return StandIn::Reply::text("bad size", "text/plain", 400);
                it = m_images.emplace(key, StandIn::drawSnapshot(m_picture ? "Phone B" : "Phone A", width, height,
                                                                 StandIn::SnapshotService::Format::Jpeg))
                         .first;
            }
            StandIn::Reply reply = StandIn::Reply::text(it->second, "image/jpeg");
            reply.cipher = StandIn::Reply::Cipher::Plain;
            return reply;
        });
    }

    std::vector<std::string> takeAsked()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::string> out;
        out.swap(m_asked);
        return out;
    }

private:
    std::mutex m_mutex;
    std::map<std::string, std::string> m_images;
    std::vector<std::string> m_asked;
    int m_picture = 0;
};

size_t appendTo(char* data, size_t size, size_t count, void* target)
{
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// The baseline: one handle, kept for the whole run with its connection,
// fetching the addresses one after the other.
class PlainFetchLoop {
public:
    explicit PlainFetchLoop(const std::string& caBundle)
        : m_handle(curl_easy_init())
    {
        CURL* h = m_handle;
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!caBundle.empty())
            curl_easy_setopt(h, CURLOPT_CAINFO, caBundle.c_str());
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, 20000L);
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 25000L);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, appendTo);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &m_body);
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    }
    ~PlainFetchLoop() { curl_easy_cleanup(m_handle); }
    PlainFetchLoop(const PlainFetchLoop&) = delete;
    PlainFetchLoop& operator=(const PlainFetchLoop&) = delete;

    // True when every address answered 200 with a body.
    bool fetch(const std::vector<std::string>& urls)
    {
        m_bodies.resize(urls.size());
        for (size_t i = 0; i < urls.size(); ++i) {
            const std::string& url = urls[i];
            m_body.clear();
            curl_easy_setopt(m_handle, CURLOPT_URL, url.c_str());
            long status = 0;
            if (curl_easy_perform(m_handle) != CURLE_OK ||
                curl_easy_getinfo(m_handle, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200 ||
                m_body.empty())
                return false;
            m_bodies[i].swap(m_body);
        }
        return true;
    }

    // The answers of the last fetch, in address order.
    const std::vector<std::string>& bodies() const { return m_bodies; }

private:
    std::vector<std::string> m_bodies;
    std::string m_body;
    CURL* m_handle = nullptr;
};

double residentMib()
{
    malloc_trim(0);
    return BenchMemory::residentBytes() / (1024.0 * 1024.0);
}

// Heap bytes handed out and not yet freed, over all arenas. The resident
// size also moves with free heap that the arenas keep in pages they still
// use in part, which differs from run to run by a few MiB; this does not.
double heapInUseMib()
{
    return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

}

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 7;

    QTemporaryDir root;
    if (!root.isValid()) {
        fmt::print("bench_thumbnails: no temporary folder\n");
        return 1;
    }
    BenchClient::isolate(root.path());
    ZorApplication app(argc, argv);
    BenchClient::start(std::make_shared<spdlog::sinks::null_sink_mt>());
    registerViewResources();
    loadStyleSheet();
    registerMetaTypes();

    // Every thread the stand-in starts is its own.
    const std::set<long> before = threadIds();
    StandIn::OperatorStandIn server;
    if (!server.start()) {
        fmt::print("bench_thumbnails: the stand-in did not start\n");
        return 1;
    }
    StandIn::installDefaults(server);
    StandIn::SnapshotService snapshots; // the token route
    snapshots.install(server);
    CheapImages images;
    images.install(server);
    {
        // Its pool's threads come up as it starts listening.
        HttpResponse resp;
        std::string body;
        HTTP::get(resp, server.baseUrl() + "/bench/ready", {}, &body);
    }
    ClientCpu cpu;
    {
        std::set<long> serverThreads;
        for (long tid : threadIds()) {
            if (!before.count(tid))
                serverThreads.insert(tid);
        }
        cpu.setServerThreads(std::move(serverThreads));
    }

    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    const StandIn::DeviceWorld world = StandIn::DeviceWorld::generated(kDevices, 0, now);
    BenchDevicePage::Page opened = BenchDevicePage::open(server, kOffset, "bench_thumbnails");
    if (!opened.grid)
        return 1;
    std::shared_ptr<DeviceMgnModel> devices = opened.devices;
    QWidget* host = opened.host;
    DeviceThumbnailView* grid = opened.grid;
    int shown = 0;
    QObject::connect(devices.get(), &DeviceMgnModel::sigThumbnailUpdated, [&](std::string, QByteArray) { ++shown; });

    world.install(server);
    bool listed = false;
    devices->queryDevices([&](ModelResult r, DeviceMgn::GetDevices::Res) { listed = r.success; });
    if (!waitFor([&] { return drain(), listed && grid->tiles().size() == static_cast<size_t>(kDevices); })) {
        fmt::print("bench_thumbnails: the {}-device list did not reach the grid\n", kDevices);
        return 1;
    }
    settle();

    // One cycle as the timer runs it, until every image is shown; false when
    // not every asked image came.
    // The images a cycle asks for, counted before any is timed.
    const size_t wanted = grid->visibleDeviceIds(true).size();
    size_t asked = 0;
    auto cycle = [&] {
        shown = 0;
        grid->viewModel()->onCheckThumbnail();
        const bool all = waitFor([&] { return shown >= static_cast<int>(wanted); });
        settle();
        asked = wanted;
        return all && wanted > 0;
    };
    // The first cycles fetch the token and make the connections.
    for (int i = 0; i < 2; ++i) {
        if (!cycle()) {
            fmt::print("bench_thumbnails: a refresh cycle did not bring its images\n");
            return 1;
        }
    }
    std::vector<std::string> urls = images.takeAsked();
    urls.erase(urls.begin(), urls.begin() + static_cast<long>(urls.size() - asked));
    PlainFetchLoop plain(Platform::TlsTrust::curlCaBundle());
    if (!plain.fetch(urls)) {
        fmt::print("bench_thumbnails: the plain loop failed\n");
        return 1;
    }

    // Where a cycle's time goes: the GUI thread's share, and decoding the
    // same images at the tiles' size, once each on one thread.
    const QSize tileSize = grid->tiles().front()->thumbnailSize();
    std::vector<double> guiCpu, decodeCpu, sameCpu;
    size_t decoded = 0;
    int startedRound = -1;
    int failedRound = -1;
    // Side 0: the plain loop, then the decode of what it fetched; side 1: a
    // cycle after every screen changed, then one in which none did.
    const auto cpuOf = BenchStats::alternate(rounds, 2, [&](int side, int round) {
        if (startedRound != round) {
            startedRound = round;
            images.takeAsked();
            server.clearRequests();
            // Every screen changed since the cycle before.
            images.switchPicture();
        }
        if (side == 0) {
            double t0 = cpu.now();
            const bool ok = plain.fetch(urls);
            const double p = cpu.now() - t0;
            t0 = cpu.now();
            for (const std::string& bytes : plain.bodies())
                decoded += DeviceThumbnailItemViewModel::decodeThumbnail(QByteArray::fromStdString(bytes), tileSize)
                               .isNull()
                    ? 0
                    : 1;
            decodeCpu.push_back(cpu.now() - t0);
            if (!ok)
                failedRound = round;
            return ok ? p : 0.0;
        }
        double t0 = cpu.now();
        const double g0 = guiThreadCpu();
        const bool cycled = cycle();
        const double c = cpu.now() - t0;
        guiCpu.push_back(guiThreadCpu() - g0);
        t0 = cpu.now();
        const bool again = cycle();
        sameCpu.push_back(cpu.now() - t0);
        if (!cycled || !again)
            failedRound = round;
        return cycled && again ? c : 0.0;
    });
    if (cpuOf.empty()) {
        fmt::print("bench_thumbnails: round {} failed\n", failedRound + 1);
        return 1;
    }
    const std::vector<double>& plainCpu = cpuOf[0];
    const std::vector<double>& pageCpu = cpuOf[1];
    std::vector<double> plainAndDecode;
    for (size_t i = 0; i < plainCpu.size(); ++i)
        plainAndDecode.push_back(plainCpu[i] + decodeCpu[i]);
    images.takeAsked();
    server.clearRequests();

    // Memory over 20 cycles after the cycles above warmed everything up. The
    // stand-in's record of the requests it received is dropped after each
    // cycle: it lives in this process too, but is not the client's.
    const double rssBefore = residentMib();
    const double heapBefore = heapInUseMib();
    const size_t threadsBefore = threadIds().size();
    for (int i = 0; i < kMemoryCycles; ++i) {
        images.switchPicture();
        if (!cycle()) {
            fmt::print("bench_thumbnails: a refresh cycle did not bring its images\n");
            return 1;
        }
        images.takeAsked();
        server.clearRequests();
    }
    const double rssAfter = residentMib();
    const double heapAfter = heapInUseMib();
    const size_t threadsAfter = threadIds().size();

    fmt::print("devices: {}; images per cycle: {}; rounds: {}\n", kDevices, asked, rounds);
    fmt::print("refresh_cycle_cpu_ms: {:.2f}\n", median(pageCpu) * 1000);
    fmt::print("plain_libcurl_fetch_cpu_ms: {:.2f}\n", median(plainCpu) * 1000);
    // A client that must decode what it fetches can never come near the
    // fetch alone: the goal is set against the fetch and the decode.
    BenchStats::printSpread("refresh_cycle_vs_plain_fetch_cpu_ratio", BenchStats::ratios(pageCpu, plainCpu), 2,
                            "no goal set: the plain loop decodes nothing");
    fmt::print("refresh_cycle_gui_thread_cpu_ms: {:.2f}\n", median(guiCpu) * 1000);
    fmt::print("decode_same_images_one_thread_cpu_ms: {:.2f} ({} of {} decoded per round)\n",
               median(decodeCpu) * 1000, decoded / static_cast<size_t>(rounds), asked);
    const std::string goal = fmt::format("goal <= {:.1f}", kCpuGoal);
    BenchStats::printSpread("refresh_cycle_vs_plain_fetch_and_decode_cpu_ratio",
                            BenchStats::ratios(pageCpu, plainAndDecode), 2, goal.c_str());
    fmt::print("unchanged_screens_cycle_cpu_ms: {:.2f}\n", median(sameCpu) * 1000);
    BenchStats::printSpread("unchanged_screens_cycle_vs_plain_fetch_cpu_ratio", BenchStats::ratios(sameCpu, plainCpu),
                            2, goal.c_str());
    fmt::print("rss_before_{}_cycles_mib: {:.1f}\n", kMemoryCycles, rssBefore);
    fmt::print("rss_after_{}_cycles_mib: {:.1f}\n", kMemoryCycles, rssAfter);
    fmt::print("threads_before_after_{}_cycles: {} {}\n", kMemoryCycles, threadsBefore, threadsAfter);
    fmt::print("rss_growth_{}_cycles_mib: {:.2f} (goal <= {:.1f})\n", kMemoryCycles, rssAfter - rssBefore,
               kGrowthGoalMib);
    fmt::print("heap_in_use_growth_{}_cycles_mib: {:.2f} (goal <= {:.1f})\n", kMemoryCycles, heapAfter - heapBefore,
               kGrowthGoalMib);

    delete host;
    devices.reset();
    server.stop();
    BenchClient::stop();
    return 0;
}
