// The device page's thumbnail grid for a 5,000-device account against the
// local operator stand-in, on the offscreen platform with the product's style
// sheets, each figure against a baseline of this run:
//
//  a) Rebuild: the grid (DeviceThumbnailView with its view model) replacing
//     its 5,000 tiles by 5,000 new ones on a device-list update, until the
//     posted layout and polish work is done, as a ratio to replacing 5,000
//     bare widgets holding one label each in the same kind of scroll area
//     and flow layout.
//  b) Memory per tile before any screenshot: the process's resident size
//     after an empty grid grew 5,000 tiles, minus the size before, per tile
//     (the bare widgets' figure beside it).
//  c) Expiry tick: the device model's periodic expiry check with the whole
//     device page following it (the tiles' markers and the list's remaining
//     times), at 5,000 devices divided by the same at 500: 10 is linear.
//
//   bench_device_page [rounds]
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QVBoxLayout>
#include <fmt/format.h>
#include <spdlog/sinks/null_sink.h>

#include "AppInitialization.h"
#include "BenchClient.h"
#include "BenchDevicePage.h"
#include "BenchMemory.h"
#include "BenchStats.h"
#include "ClientSession.h"
#include "DeviceMgnModel.h"
#include "DeviceMgtView.h"
#include "DeviceThumbnailItemView.h"
#include "DeviceThumbnailView.h"
#include "DeviceWorld.h"
#include "FlowLayout.h"
#include "OperatorStandIn.h"
#include "StandInDefaults.h"
#include "SystemStateModel.h"
#include "ViewResources.h"
#include "ZorApplication.h"
#include "ZorEventBus.h"

namespace {

constexpr int kDevices = 5000;
constexpr int kFewDevices = 500;
constexpr int kOffset = 29;

using BenchStats::median;
using BenchStats::milliseconds;

// The work a change leaves behind for the event loop (layouts, polish,
// deferred deletes), done.
using BenchDevicePage::drain;

// The work of earlier steps finished (screenshot and icon fetches on the
// worker pool, their deliveries), so that a measurement sees only its own.
void settle()
{
    QThreadPool::globalInstance()->waitForDone();
    drain();
    QThreadPool::globalInstance()->waitForDone();
    drain();
}

// Resident bytes of this process after giving freed heap back.
double residentBytes()
{
    malloc_trim(0);
    return double(BenchMemory::residentBytes());
}

using BenchDevicePage::waitFor;

// The baseline: n bare widgets with one label each in a scroll area with the
// grid's flow layout, replacing the previous ones as the grid does.
class BareGrid {
public:
    explicit BareGrid(QWidget* parent)
        : m_area(new QScrollArea(parent))
    {
        m_area->setWidgetResizable(true);
        parent->layout()->addWidget(m_area);
    }

    void build(int n)
    {
        delete m_area->takeWidget();
        auto* content = new QWidget();
        auto* flow = new FlowLayout(20, 19, 15);
        content->setLayout(flow);
        for (int i = 0; i < n; ++i) {
            auto* w = new QWidget(content);
            auto* layout = new QVBoxLayout(w);
            layout->addWidget(new QLabel(QStringLiteral("Phone %1").arg(i + 1), w));
            flow->addWidget(w);
        }
        // Shown once complete, so that the layout runs once.
        m_area->setWidget(content);
    }

private:
    QScrollArea* m_area;
};

// Loads world into the model and waits until the grid shows its devices.
bool loadWorld(StandIn::OperatorStandIn& server, const StandIn::DeviceWorld& world, DeviceMgnModel& devices,
               DeviceThumbnailView& grid, int expected)
{
    world.install(server);
    bool done = false, ok = false;
    devices.queryDevices([&](ModelResult r, DeviceMgn::GetDevices::Res) {
        done = true;
        ok = r.success;
    });
    if (!waitFor([&] { return done; }) || !ok)
        return false;
    drain();
    return waitFor([&] { return drain(), grid.tiles().size() == static_cast<size_t>(expected); });
}

}

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;

    QTemporaryDir root;
    if (!root.isValid()) {
        fmt::print("bench_device_page: no temporary folder\n");
        return 1;
    }
    BenchClient::isolate(root.path());
    ZorApplication app(argc, argv);
    BenchClient::start(std::make_shared<spdlog::sinks::null_sink_mt>());
    registerViewResources();
    loadStyleSheet();
    registerMetaTypes();

    StandIn::OperatorStandIn server;
    if (!server.start()) {
        fmt::print("bench_device_page: the stand-in did not start\n");
        return 1;
    }
    StandIn::installDefaults(server);
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    const StandIn::DeviceWorld many = StandIn::DeviceWorld::generated(kDevices, 0, now);
    const StandIn::DeviceWorld few = StandIn::DeviceWorld::generated(kFewDevices, 0, now);
    // The page as the main window holds it; its grid is the one measured.
    BenchDevicePage::Page opened = BenchDevicePage::open(server, kOffset, "bench_device_page");
    if (!opened.grid)
        return 1;
    std::shared_ptr<DeviceMgnModel> devices = opened.devices;
    QWidget* host = opened.host;
    DeviceThumbnailView* grid = opened.grid;
    auto* bareHost = new QWidget();
    bareHost->setLayout(new QVBoxLayout());
    BareGrid bare(bareHost);
    bareHost->resize(1280, 800);
    bareHost->show();

    // c) first at 500 devices.
    std::vector<double> tickFew, tickMany;
    // One change and the work it leaves for the event loop, timed after the
    // earlier work settled.
    auto timed = [](auto&& change) {
        settle();
        return milliseconds([&] {
            change();
            drain();
        });
    };
    auto tick = [&] { return timed([&] { devices->onCheckDevice(); }); };
    if (!loadWorld(server, few, *devices, *grid, kFewDevices)) {
        fmt::print("bench_device_page: the {}-device list did not reach the grid\n", kFewDevices);
        return 1;
    }
    tick();
    for (int r = 0; r < rounds; ++r)
        tickFew.push_back(tick());

    if (!loadWorld(server, many, *devices, *grid, kDevices)) {
        fmt::print("bench_device_page: the {}-device list did not reach the grid\n", kDevices);
        return 1;
    }
    tick();
    for (int r = 0; r < rounds; ++r)
        tickMany.push_back(tick());

    // a) Alternating rounds after a warm-up of each.
    auto rebuildGrid = [&] { return timed([&] { grid->viewModel()->onDeviceUpdated(); }); };
    auto rebuildBare = [&] { return timed([&] { bare.build(kDevices); }); };
    rebuildBare();
    rebuildGrid();
    std::vector<double> gridMs, bareMs;
    for (int r = 0; r < rounds; ++r) {
        bareMs.push_back(rebuildBare());
        gridMs.push_back(rebuildGrid());
    }
    if (grid->tiles().size() != static_cast<size_t>(kDevices)) {
        fmt::print("bench_device_page: the grid holds {} tiles, not {}\n", grid->tiles().size(), kDevices);
        return 1;
    }

    // b) From empty to full, each after everything earlier was let go.
    std::vector<double> tileBytes, bareBytes;
    for (int r = 0; r < rounds; ++r) {
        grid->showDevices({});
        bare.build(0);
        settle();
        double before = residentBytes();
        grid->viewModel()->onDeviceUpdated();
        settle();
        tileBytes.push_back((residentBytes() - before) / kDevices);
        before = residentBytes();
        bare.build(kDevices);
        drain();
        bareBytes.push_back((residentBytes() - before) / kDevices);
        bare.build(0);
        drain();
    }

    const double mg = median(gridMs), mb = median(bareMs);
    const double tf = median(tickFew), tm = median(tickMany);
    fmt::print("devices: {}; rounds: {}\n", kDevices, rounds);
    fmt::print("grid_rebuild_ms: {:.1f}\n", mg);
    fmt::print("bare_widgets_rebuild_ms: {:.1f}\n", mb);
    fmt::print("grid_rebuild_vs_bare_widgets_ratio: {:.2f} (no goal set)\n", mg / mb);
    fmt::print("tile_memory_kib: {:.2f}\n", median(tileBytes) / 1024);
    fmt::print("bare_widget_memory_kib: {:.2f}\n", median(bareBytes) / 1024);
    fmt::print("expiry_tick_{}_ms: {:.2f}\n", kFewDevices, tf);
    fmt::print("expiry_tick_{}_ms: {:.2f}\n", kDevices, tm);
    fmt::print("expiry_tick_{}_vs_{}_ratio: {:.2f} (no goal set; 10 is linear)\n", kDevices, kFewDevices, tm / tf);

    delete host;
    delete bareHost;
    devices.reset();
    server.stop();
    BenchClient::stop();
    return 0;
}
