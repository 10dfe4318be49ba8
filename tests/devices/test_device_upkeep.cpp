// Keeping the list current between reloads: the periodic expiry check, the
// pushed device events on the account socket, sign-out and reconnection.
#include <memory>
#include <string>
#include <vector>

#include <QDialog>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ConfirmDialog.h"
#include "DeviceFixture.h"
#include "LogCapture.h"
#include "SystemStateModel.h"
#include "UINotificationModel.h"
#include "ZorEventBus.h"

using nlohmann::json;

namespace {

// Endpoint that a device list reload requests; reloads() counts traffic to it and the in-flight
// test delays its answers.
const char kDevicesPath[] = "/api/v2/doruvidivaz/devices";

// Fixture adding, on top of DeviceFixture, recorders for the per-device signals and a count of
// list reloads.
class DeviceUpkeep : public DeviceFixture {
protected:
    // Runs before the base teardown, while devices and selection still exist.
    void TearDown() override
    {
        // Puts back the default interval, since the expiry check test lowers it to 20 ms.
        devices->setCheckInterval(DeviceMgnModel::kDefaultCheckIntervalMs);
        selection->unselectAll();
        DeviceFixture::TearDown();
    }

    // Integer division by two, so each reload is taken to send two requests to the path: four
    // recorded requests give 2, and an odd count is truncated.
    int reloads() const { return static_cast<int>(server.requestsTo(kDevicesPath).size()) / 2; }

    // These three vectors hold ids in the order their signals arrive; they are filled only after
    // watch() is called.
    std::vector<std::string> expiredIds;
    std::vector<std::string> lentExpiredIds;
    std::vector<std::string> updatedIds;

    // Connections go into the fixture's list, so only signals emitted after this call are
    // recorded; tests call it after the first reload.
    void watch()
    {
        connections.push_back(QObject::connect(devices.get(), &DeviceMgnModel::sigOneDeviceExpired,
                                               [this](QString id) { expiredIds.push_back(id.toStdString()); }));
        connections.push_back(QObject::connect(devices.get(), &DeviceMgnModel::sigAccreditedDeviceExpired,
                                               [this](std::string id) { lentExpiredIds.push_back(id); }));
        connections.push_back(QObject::connect(devices.get(), &DeviceMgnModel::sigOneDeviceUpdated,
                                               [this](std::string id) { updatedIds.push_back(id); }));
    }
};

// An expiry time of -100 s is already past, and a lent record with expire_time 0 also counts as
// expired; only the device with 3600 s left survives the timer.
TEST_F(DeviceUpkeep, ExpiryCheckDropsExpiredDevicesOnItsTimer)
{
    world.setOwn({ { "past", "Past", -100 }, { "far", "Far", 3600 } });
    // The second argument marks the record as a lent one.
    json lent = json::array({ world.record({ "zero", "Zero", 3600 }, true) });
    lent[0]["expire_time"] = 0; // missing in the server's answer
    world.setLentRecords(lent);
    ASSERT_TRUE(reload().result.success);
    ASSERT_EQ(devices->allDevices().size(), 3u);
    selection->setDeviceSelected({ "far" }, true);
    watch();
    auto all = count(devices.get(), &DeviceMgnModel::sigAllDeviceUpdated);
    auto ticks = count(devices.get(), &DeviceMgnModel::sigDeviceExpireCountdownTick);

    // With a 20 ms interval, two countdown ticks are awaited so that at least one check has run
    // before asserting.
    devices->setCheckInterval(20);
    ASSERT_TRUE(TestEnv::waitFor([&] { return *ticks >= 2; }, 5000));
    EXPECT_EQ(idsOf(devices->allDevices()), (std::vector<std::string> { "far" }));
    // The lent device is reported first because lent devices come first in the list, as the push
    // test also shows.
    EXPECT_EQ(expiredIds, (std::vector<std::string> { "zero", "past" }));
    // Both removals produce a single whole-list update.
    EXPECT_EQ(*all, 1);
    // The selection of "far" is cleared even though "far" itself was not removed.
    EXPECT_TRUE(selection->selectedDeviceIds().empty());
}

// Three days are 259200 s. So 259190 s left (10 s under) counts as expiring, 259210 s does not,
// and a device already past expiry is not expiring.
TEST_F(DeviceUpkeep, ExpiringMeansLessThanThreeDaysLeft)
{
    world.setOwn({ { "hour", "H", 3600 }, { "under", "U", 259190 }, { "over", "O", 259210 }, { "gone", "G", -10 } });
    ASSERT_TRUE(reload().result.success);
    EXPECT_TRUE(devices->isDeviceExpiring("hour"));
    EXPECT_TRUE(devices->isDeviceExpiring("under"));
    EXPECT_FALSE(devices->isDeviceExpiring("over"));
    EXPECT_FALSE(devices->isDeviceExpiring("gone"));
    LogCapture log;
    // An unknown id answers false and leaves a log line, not an error.
    EXPECT_FALSE(devices->isDeviceExpiring("nope"));
    EXPECT_TRUE(log.contains("non-exist id nope"));
}

TEST_F(DeviceUpkeep, PushedStatusAndInfoPatchOneRecord)
{
    world.setOwn({ { "a", "Alpha", 3600, "", "rebooting" }, { "b", "Beta", 7200 } });
    world.setLent({ { "l", "Lent", 1800 } });
    ASSERT_TRUE(reload().result.success);
    openPushChannel();
    watch();
    server.clearRequests();

    // A running container reads as status 0 and allows lending.
    ASSERT_EQ(server.push("device_status", { { "id", "a" }, { "container_status", "running" } }), 1);
    ASSERT_TRUE(TestEnv::waitFor([&] { return updatedIds.size() == 1; }, 15000));
    EXPECT_EQ(devices->deviceStatus("a"), 0);
    EXPECT_TRUE(devices->deviceById("a").can_accredit);

    LogCapture log;
    // A change of op_code alone is reported, and the log line shows an empty container status.
    ASSERT_EQ(server.push("device_status", { { "id", "b" }, { "op_code", "failed" } }), 1);
    ASSERT_TRUE(TestEnv::waitFor([&] { return updatedIds.size() == 2; }, 15000));
    EXPECT_EQ(devices->deviceById("b").op_code, "failed");
    EXPECT_TRUE(log.contains("onPushDeviceStatus device id b, container, status "));

    // Unknown ids, or nothing that changes: no report.
    ASSERT_EQ(server.push("device_status", { { "id", "ghost" }, { "container_status", "running" } }), 1);
    // Zero and an empty name count as no change, so this push adds no update.
    ASSERT_EQ(server.push("device_info", { { "id", "b" }, { "expire_time", 0 }, { "name", "" } }), 1);
    // Then a name and the flags of a device lent out.
    ASSERT_EQ(server.push("device_info",
                          { { "id", "a" }, { "name", "Renamed" }, { "is_accredit_device", true } }),
              1);
    // Only the rename of "a" produces the third update; the unknown id and the empty info push
    // produce none.
    ASSERT_TRUE(TestEnv::waitFor([&] { return updatedIds.size() == 3; }, 15000));
    EXPECT_TRUE(log.contains("onPushDeviceStatus of non-exist id ghost"));
    EXPECT_EQ(updatedIds, (std::vector<std::string> { "a", "b", "a" }));
    const auto a = devices->deviceById("a");
    EXPECT_EQ(a.name, "Renamed");
    EXPECT_TRUE(a.is_accredit_device);
    // Once the device is marked as lent out, it can no longer be lent.
    EXPECT_FALSE(a.can_accredit);
    // Patches do not re-sort, and nothing reloaded.
    EXPECT_EQ(idsOf(devices->allDevices()), (std::vector<std::string> { "l", "a", "b" }));
    // Requests were cleared before the pushes, so zero means no push caused a reload.
    EXPECT_EQ(reloads(), 0);
    signOut();
}

TEST_F(DeviceUpkeep, PushedExpiryRemovesLentDevicesUntilAnOwnOneReloads)
{
    world.setOwn({ { "own", "Own", 3600 } });
    world.setLent({ { "l1", "Lent 1", 1800 }, { "l2", "Lent 2", 1800 } });
    ASSERT_TRUE(reload().result.success);
    openPushChannel();
    watch();
    server.clearRequests();
    world.setLent({ { "l2", "Lent 2", 1800 } });
    // Before this push the server serves only l2 as lent. The ids are handled in order: l1 is
    // dropped as a lent expiry, the unknown id is skipped, and the own id starts a reload, after
    // which l2 is not reported as a lent expiry.
    ASSERT_EQ(server.push("device_expired", { { "device_ids", { "l1", "ghost", "own", "l2" } } }), 1);
    // After the reload the list holds "own" and the still-served "l2".
    ASSERT_TRUE(TestEnv::waitFor([&] { return reloads() == 1 && devices->allDevices().size() == 2; }, 15000));
    // Every id in the push is signalled as expired, known or not.
    EXPECT_EQ(expiredIds, (std::vector<std::string> { "l1", "ghost", "own", "l2" }));
    EXPECT_EQ(lentExpiredIds, (std::vector<std::string> { "l1" }));
    signOut();
}

// New ids, paid orders, transfers and lending all make the list reload. A new_devices push whose
// ids are all known, or whose list is empty, reloads nothing.
TEST_F(DeviceUpkeep, PushedEventsThatReload)
{
    world.setOwn({ { "a", "A", 3600 } });
    ASSERT_TRUE(reload().result.success);
    openPushChannel();
    server.clearRequests();
    struct Case {
        std::string op;
        json data;
        int reloads;
    };
    const std::vector<Case> cases = {
        { "new_devices", { { "device_ids", json::array({ "a" }) } }, 0 },
        { "new_devices", { { "device_ids", json::array() } }, 0 },
        { "new_devices", { { "device_ids", { "a", "fresh" } } }, 1 },
        { "order_paid", json::object(), 1 },
        { "device_transfer", json::object(), 1 },
        { "accredit_device", json::array({ { { "id", "a" } } }), 1 },
    };
    int expected = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.op);
        // Each case uses a fresh counter, so a value of 1 means exactly the reload caused by that
        // case.
        auto all = count(devices.get(), &DeviceMgnModel::sigAllDeviceUpdated);
        ASSERT_EQ(server.push(c.op, c.data), 1);
        expected += c.reloads;
        if (c.reloads) {
            ASSERT_TRUE(TestEnv::waitFor([&] { return *all == 1; }, 15000));
        } else {
            // A marker event behind it shows this one was handled.
            ASSERT_EQ(server.push("order_paid", json::object()), 1);
            ASSERT_TRUE(TestEnv::waitFor([&] { return *all == 1; }, 15000));
            // The marker's own reload is added here, so the running total still matches.
            ++expected;
        }
        EXPECT_EQ(reloads(), expected);
    }
    signOut();
}

TEST_F(DeviceUpkeep, ExpiringDevicesOfferRenewal)
{
    std::vector<ConfirmDialogParam> shown;
    // Factories record each dialog's parameters and show a real modal dialog, so the test can
    // accept it.
    UINotificationModel::setWindowFactories(
        [&shown](const ConfirmDialogParam& param) {
            shown.push_back(param);
            auto* dialog = new ConfirmDialog(param, nullptr);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->setWindowModality(Qt::ApplicationModal);
            dialog->show();
            return dialog;
        },
        [](ConfirmDialog* dialog) -> QDialog* { return dialog; }, nullptr);
    std::vector<int> tabs;
    auto bus = ZorApplication::instance()->eventBus();
    connections.push_back(QObject::connect(bus.get(),
                                           qOverload<ZorEventDataType::ShowPurchasePage>(&ZorEventBus::sigOnZorEvent),
                                           [&tabs](ZorEventDataType::ShowPurchasePage e) { tabs.push_back(e.tab); }));

    // An empty id list shows no dialog.
    devices->onPushDeviceExpiring({ {}, 2 });
    EXPECT_TRUE(shown.empty());
    // The day count 2 appears in the text as "2 Days".
    devices->onPushDeviceExpiring({ { "a", "b" }, 2 });
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].content.toStdString(),
              "You have devices expired in 2 Days, data will be deleted after expiration, please renewal devices to "
              "avoid that");
    EXPECT_EQ(shown[0].title, "Tips");
    EXPECT_EQ(shown[0].okText, "Renewal");
    EXPECT_TRUE(shown[0].cancelText.isEmpty());
    EXPECT_TRUE(shown[0].showCancel);
    EXPECT_FALSE(shown[0].showNoMoreRemind);
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_TRUE(dialog);
    // Accepting "Renewal" asks the event bus to open purchase tab 1.
    dialog->accept();
    EXPECT_EQ(tabs, (std::vector<int> { 1 }));
    // The first factory captures `shown` by reference, so it is removed before `shown` leaves
    // scope.
    UINotificationModel::setWindowFactories(nullptr, nullptr, nullptr);
}

TEST_F(DeviceUpkeep, SignOutEmptiesTheListAndReconnectionReloads)
{
    world.setOwn({ { "a", "A", 3600 } });
    ASSERT_TRUE(reload().result.success);
    auto state = getModel<SystemStateModel>();
    auto all = count(devices.get(), &DeviceMgnModel::sigAllDeviceUpdated);
    server.clearRequests();
    // Going offline and back online together cause exactly one reload.
    Q_EMIT state->sigNetworkConnectivityChanged(false);
    Q_EMIT state->sigNetworkConnectivityChanged(true);
    ASSERT_TRUE(TestEnv::waitFor([&] { return *all == 1; }, 15000));
    EXPECT_EQ(reloads(), 1);

    // Sign-out empties the list without another whole-list update, so the count stays 1.
    signOut();
    EXPECT_TRUE(devices->allDevices().empty());
    EXPECT_EQ(*all, 1);
}

}

namespace {

// The answers of a reload still in flight at sign-out belong to the account
// that left: they are dropped, and the caller hears of the sign-out at once.
TEST_F(DeviceUpkeep, SignOutDropsAReloadInFlight)
{
    world.setOwn({ { "a", "A", 3600 } });
    // A copy of the world is captured by value so the handler does not depend on the fixture's
    // object.
    const StandIn::DeviceWorld w = world;
    server.on("GET", kDevicesPath, [w](const StandIn::Request& r) {
        StandIn::Reply late = w.devicesReply(r);
        late.delayMs = 1500;
        return late;
    });
    LogCapture log;
    auto out = startQuery(*devices);
    // Waiting for the request to reach the server makes sure the reload is really in flight.
    ASSERT_TRUE(TestEnv::waitFor([&] { return !server.requestsTo(kDevicesPath).empty(); }, 15000));
    signOut();
    ASSERT_TRUE(out->called);
    EXPECT_FALSE(out->result.success);
    EXPECT_EQ(out->result.message, "signed out");
    ASSERT_TRUE(TestEnv::waitFor([&] { return log.contains("drop device list of superseded query"); }, 15000));
    EXPECT_TRUE(devices->allDevices().empty());
    // The late answer, once dropped, does not call the callback a second time.
    EXPECT_EQ(out->calls, 1);
}

}
