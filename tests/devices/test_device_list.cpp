// The device list: the three-request reload and its merge, name clean-up,
// the three-bit sort (also under the C locale), lookups and search, failures
// at each step, and reloads that supersede one another.
#include <atomic>
#include <clocale>
#include <memory>
#include <string>
#include <vector>

#include <QLocale>
#include <gtest/gtest.h>

#include "DeviceFixture.h"
#include "DeviceGroupModel.h"
#include "LogCapture.h"
#include "ModelAsync.h"

namespace {

const char kDevicesPath[] = "/api/v2/doruvidivaz/devices";
const char kGroupsPath[] = "/api/v2/doruvidivaz/device-groups-list";

std::string param(const StandIn::Request& r, const std::string& key)
{
    auto it = r.params.find(key);
    return it == r.params.end() ? "<none>" : it->second;
}

using DeviceList = DeviceFixture;

TEST_F(DeviceList, ReloadAsksGroupsThenOwnThenLentAndMergesById)
{
    world.setOwn({ { "own-1", "  Phone   1 ", 3600 }, { "shared", "Shared", 7200 }, { "own-2", "Phone 2", 10800 } });
    world.setLent({ { "shared", "Shared lent", 7200 }, { "lent-1", "Lent 1", 1800 } });
    selection->setDeviceSelected({ "own-1", "gone" }, true);
    auto updated = count(devices.get(), &DeviceMgnModel::sigAllDeviceUpdated);
    server.clearRequests();
    LogCapture log;

    QueryOutcome out = reload();
    ASSERT_TRUE(out.result.success);
    EXPECT_EQ(out.calls, 1);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].path, kGroupsPath);
    EXPECT_EQ(requests[1].path, kDevicesPath);
    EXPECT_EQ(param(requests[1], "group_id"), "<none>");
    EXPECT_EQ(param(requests[2], "group_id"), "accredit_group");
    for (int i : { 1, 2 }) {
        EXPECT_EQ(param(requests[i], "page_tag"), "6");
        EXPECT_EQ(param(requests[i], "filter_device_accredit"), "false");
        EXPECT_EQ(param(requests[i], "mobile_type"), "<none>");
    }

    // Sorted by expiry (7): the lent-in copy of "shared" replaced the own one.
    EXPECT_EQ(idsOf(devices->allDevices()), (std::vector<std::string> { "lent-1", "own-1", "shared", "own-2" }));
    EXPECT_EQ(devices->deviceById("shared").name, "Shared lent");
    EXPECT_TRUE(devices->isAccreditedDevice("shared"));
    EXPECT_EQ(idsOf(devices->ownDevices()), (std::vector<std::string> { "own-1", "own-2" }));
    EXPECT_EQ(idsOf(devices->accreditedDevices()), (std::vector<std::string> { "lent-1", "shared" }));
    EXPECT_EQ(devices->deviceById("own-1").name, "Phone 1");
    EXPECT_EQ(log.count("simplify device name '  Phone   1 ' to 'Phone 1'"), 1u);
    EXPECT_TRUE(log.contains("devices count: 4"));
    EXPECT_EQ(*updated, 1);
    // The whole selection is cleared, also the id the list does not hold.
    EXPECT_TRUE(selection->selectedDeviceIds().empty());
}

TEST_F(DeviceList, AFailedStepEndsTheChainWithItsError)
{
    world.setOwn({ { "b", "  Bee", 7200 }, { "a", "Ant", 3600 } });
    ASSERT_TRUE(reload().result.success);
    ASSERT_EQ(devices->allDevices().size(), 2u);
    auto updated = count(devices.get(), &DeviceMgnModel::sigAllDeviceUpdated);

    // Group list refused: nothing else is asked, the list stays.
    server.reply("GET", kGroupsPath, StandIn::Reply::error(503, 40, "busy", "忙"));
    server.clearRequests();
    QueryOutcome out = reload();
    EXPECT_FALSE(out.result.success);
    EXPECT_EQ(out.result.code, 40);
    EXPECT_EQ(out.result.message, "忙");
    EXPECT_TRUE(server.requestsTo(kDevicesPath).empty());
    EXPECT_EQ(devices->allDevices().size(), 2u);
    world.install(server);

    // Own devices refused: the list stays.
    world.setOwn({ { "c", "Cat", 3600 } });
    server.on("GET", kDevicesPath, [](const StandIn::Request&) { return StandIn::Reply::error(500, 41, "broken", "坏了"); });
    out = reload();
    EXPECT_EQ(out.result.code, 41);
    EXPECT_EQ(out.result.message, "坏了");
    EXPECT_EQ(idsOf(devices->allDevices()), (std::vector<std::string> { "a", "b" }));

    // Lent devices refused: the own devices as sent, no signal, selection kept.
    world.setOwn({ { "b", "  Bee", 7200 }, { "a", "Ant", 3600 } });
    const StandIn::DeviceWorld w = world;
    server.on("GET", kDevicesPath, [w](const StandIn::Request& r) {
        if (param(r, "group_id") == "accredit_group")
            return StandIn::Reply::error(502, 42, "lent down");
        return w.devicesReply(r);
    });
    selection->setDeviceSelected({ "a" }, true);
    out = reload();
    EXPECT_EQ(out.result.code, 42);
    EXPECT_EQ(idsOf(devices->allDevices()), (std::vector<std::string> { "b", "a" }));
    EXPECT_EQ(devices->deviceById("b").name, "  Bee");
    EXPECT_EQ(*updated, 0);
    EXPECT_EQ(selection->selectedDeviceIds(), (std::vector<std::string> { "a" }));
    selection->unselectAll();
}

// Names and expiry times chosen so that every method gives one order.
TEST_F(DeviceList, SortMethodTable)
{
    world.setOwn({ { "a", "Phone 2", 100 }, { "b", "Phone 10", 100 }, { "c", "Phone 2", 50 },
                   { "d", "Alpha", 200 }, { "e", "  Phone  3 ", 100 } });
    ASSERT_TRUE(reload().result.success);
    struct Case {
        int method;
        std::vector<std::string> order;
    };
    const std::vector<Case> cases = {
        { 7, { "c", "a", "e", "b", "d" } }, // expiry ascending, then names ascending
        { 6, { "d", "a", "e", "b", "c" } }, // expiry descending, names ascending
        { 5, { "c", "b", "e", "a", "d" } }, // expiry ascending, names descending
        { 4, { "d", "b", "e", "a", "c" } }, // expiry descending, names descending
        { 3, { "d", "c", "a", "e", "b" } }, // names ascending (2 < 3 < 10), then expiry ascending
        { 2, { "d", "a", "c", "e", "b" } }, // names ascending, expiry descending
        { 1, { "b", "e", "c", "a", "d" } }, // names descending, expiry ascending
        { 0, { "b", "e", "a", "c", "d" } }, // names descending, expiry descending
    };
    auto updated = count(devices.get(), &DeviceMgnModel::sigAllDeviceUpdated);
    int expectedSignals = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        if (c.method != devices->devicesSortMethod())
            ++expectedSignals;
        devices->setDevicesSortMethod(c.method);
        EXPECT_EQ(devices->devicesSortMethod(), c.method);
        const auto list = devices->allDevices();
        EXPECT_EQ(idsOf(list), c.order);
        // The list stands in the order of compareDevices.
        for (size_t i = 1; i < list.size(); ++i) {
            EXPECT_TRUE(devices->compareDevices(list[i - 1], list[i]));
            EXPECT_FALSE(devices->compareDevices(list[i], list[i - 1]));
        }
    }
    EXPECT_EQ(*updated, expectedSignals);

    // Records that no sort has seen compare by the same rules.
    CommonDataType::Device nine;
    nine.name = "Phone 9";
    nine.expire_time = 100;
    CommonDataType::Device eleven = nine;
    eleven.name = "Phone 11";
    devices->setDevicesSortMethod(DeviceMgnModel::kSortNameAscending);
    EXPECT_TRUE(devices->compareDevices(nine, eleven));
    EXPECT_FALSE(devices->compareDevices(eleven, nine));
    eleven.name = nine.name;
    EXPECT_FALSE(devices->compareDevices(nine, eleven)) << "equal in both keys";
    eleven.expire_time = 50;
    devices->setDevicesSortMethod(DeviceMgnModel::kSortNameAscending | DeviceMgnModel::kSortExpiryAscending);
    EXPECT_TRUE(devices->compareDevices(eleven, nine)) << "equal names: the expiry decides";
}

// Collation keys outlive a sort: a renamed device sorts by its new name, also
// once enough names have come and gone that the keys of old ones are dropped.
TEST_F(DeviceList, RenamedDevicesSortByTheirNewNames)
{
    devices->setDevicesSortMethod(DeviceMgnModel::kSortNameAscending);
    constexpr int kDevices = 8;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        // Fresh names each round; which end of the ids gets the first name
        // changes every round.
        std::vector<StandIn::DeviceRow> rows(kDevices);
        std::vector<std::string> expected(kDevices);
        for (int i = 0; i < kDevices; ++i) {
            const int rank = round % 2 ? i : kDevices - 1 - i;
            rows[i].id = "d" + std::to_string(i);
            rows[i].name = "Round " + std::to_string(round) + " phone " + std::to_string(rank);
            expected[rank] = rows[i].id;
        }
        world.setOwn(rows);
        ASSERT_TRUE(reload().result.success);
        EXPECT_EQ(idsOf(devices->allDevices()), expected);
    }
}

TEST_F(DeviceList, SameSortMethodOnlyLogs)
{
    world.setOwn({ { "a", "A", 100 }, { "b", "B", 200 } });
    ASSERT_TRUE(reload().result.success);
    selection->setDeviceSelected({ "a" }, true);
    auto updated = count(devices.get(), &DeviceMgnModel::sigAllDeviceUpdated);
    devices->setDevicesSortMethod(7);
    EXPECT_EQ(*updated, 0);
    EXPECT_EQ(selection->selectedDeviceIds(), (std::vector<std::string> { "a" }));
    // A change clears the selection.
    devices->setDevicesSortMethod(0);
    EXPECT_EQ(*updated, 1);
    EXPECT_TRUE(selection->selectedDeviceIds().empty());
}

TEST_F(DeviceList, NumbersInNamesOrderByValueUnderTheCLocale)
{
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    const QLocale previousDefault;
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale::c());
    auto model = std::make_shared<DeviceMgnModel>();
    model->init();
    world.setOwn({ { "ten", "Phone 10", 100 }, { "two", "Phone 2", 100 }, { "one", "Phone 1", 100 },
                   { "han", "手机 2", 100 }, { "han10", "手机 10", 100 } });
    const QueryOutcome out = reload(*model);
    auto ids = idsOf(model->allDevices());
    std::setlocale(LC_ALL, previous.c_str());
    QLocale::setDefault(previousDefault);
    ASSERT_TRUE(out.result.success);
    // The fixed Chinese collation puts Han names first, then Latin ones.
    EXPECT_EQ(ids, (std::vector<std::string> { "han", "han10", "one", "two", "ten" }));
}

TEST_F(DeviceList, LookupsAndSearch)
{
    world.setOwn({ { "a", "Phone One", 100 }, { "b", "phone two", 200 }, { "c", "游戏机-01", 300, "", "running", true } });
    ASSERT_TRUE(reload().result.success);

    EXPECT_EQ(devices->deviceByContainer("ctr-b").id, "b");
    EXPECT_TRUE(devices->deviceById("missing").id.empty());
    EXPECT_TRUE(devices->deviceByContainer("missing").id.empty());
    EXPECT_TRUE(devices->isAccreditDevice("c"));
    EXPECT_FALSE(devices->isAccreditDevice("a"));
    EXPECT_FALSE(devices->isAccreditedDevice("missing"));

    struct Case {
        QString text;
        std::vector<std::string> found;
    };
    const std::vector<Case> cases = {
        { "", {} },
        { "Phone", { "a" } },     // case-sensitive
        { "phone", { "b" } },
        { "hone", { "a", "b" } }, // any contiguous run, list order
        { "戏机", { "c" } },
        { "xyz", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(idsOf(devices->searchDevices(c.text)), c.found) << c.text.toStdString();

    EXPECT_EQ(devices->sortIdsByDeviceList({ "b", "x", "a", "b" }), (std::vector<std::string> { "a", "b" }));
}

// A reload started while another is waiting for its device list supersedes
// it: the late answer is dropped, and both callers hear the newer outcome.
TEST_F(DeviceList, SupersededReloadIsDropped)
{
    world.setOwn({ { "new", "New", 100 } });
    const StandIn::DeviceWorld w = world;
    auto first = std::make_shared<std::atomic<bool>>(true);
    server.on("GET", kDevicesPath, [w, first](const StandIn::Request& r) {
        if (param(r, "group_id") != "<none>" || !first->exchange(false))
            return w.devicesReply(r);
        // The first chain's own devices: stale and late.
        StandIn::Reply late = StandIn::Reply::json(
            { { "devices", { w.record({ "old", "Old", 100 }, false) } }, { "total", 1 } });
        late.delayMs = 1500;
        return late;
    });
    auto updated = count(devices.get(), &DeviceMgnModel::sigAllDeviceUpdated);
    LogCapture log;

    auto older = startQuery(*devices);
    ASSERT_TRUE(TestEnv::waitFor([&] { return !server.requestsTo(kDevicesPath).empty(); }, 15000));
    auto newer = startQuery(*devices);
    ASSERT_TRUE(TestEnv::waitFor([&] { return newer->called; }, 15000));
    EXPECT_TRUE(older->called);
    EXPECT_TRUE(older->result.success);
    EXPECT_EQ(idsOf(devices->allDevices()), (std::vector<std::string> { "new" }));

    ASSERT_TRUE(TestEnv::waitFor([&] { return log.contains("drop device list of superseded query"); }, 15000));
    EXPECT_EQ(idsOf(devices->allDevices()), (std::vector<std::string> { "new" }));
    EXPECT_EQ(older->calls, 1);
    EXPECT_EQ(newer->calls, 1);
    EXPECT_EQ(*updated, 1);
}

TEST_F(DeviceList, DestroyedModelNeverCallsBack)
{
    auto model = std::make_shared<DeviceMgnModel>();
    model->init();
    auto groupsDone = count(getModel<DeviceGroupModel>().get(), &DeviceGroupModel::sigDeviceGroupsUpdated);
    auto out = startQuery(*model);
    model.reset();
    ASSERT_TRUE(TestEnv::waitFor([&] { return *groupsDone > 0; }, 15000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(out->called);
    EXPECT_TRUE(server.requestsTo(kDevicesPath).empty());
}

// A completion that arrives before its starting call has returned waits for
// the next turn of the event loop.
TEST(ModelAsyncDelivery, EarlyCompletionRunsOnTheNextTurn)
{
    int runs = 0;
    std::function<void(const int&)> late;
    {
        ModelAsync::ReturnGuard guard;
        late = ModelAsync::afterReturn<int>(guard, [&runs](const int& v) { runs += v; });
        late(1);
        EXPECT_EQ(runs, 0);
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(runs, 1);
    }
    // After the starting call has returned it runs at once.
    late(10);
    EXPECT_EQ(runs, 11);
}

}

namespace {

// A large generated account: every device arrives once, in an order that
// holds under each sort method.
TEST_F(DeviceList, GeneratedAccountLoadsWhole)
{
    world = StandIn::DeviceWorld::generated(1000, 25, nowSeconds());
    world.install(server);
    ASSERT_TRUE(reload().result.success);
    EXPECT_EQ(devices->ownDevices().size(), 1000u);
    EXPECT_EQ(devices->accreditedDevices().size(), 25u);
    for (int method : { 7, 3, 0, 4 }) {
        devices->setDevicesSortMethod(method);
        const auto list = devices->allDevices();
        for (size_t i = 1; i < list.size(); ++i)
            ASSERT_FALSE(devices->compareDevices(list[i], list[i - 1])) << method << " at " << i;
    }
}

}
