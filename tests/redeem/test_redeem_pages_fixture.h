#pragma once
// The redeem centre's code pages in a frameless window of their own, against
// the redeemer-in: its redeem codes judged code by code, the account's devices
// (each of a renewal type), the renewal types on sale, and two media servers
// of which "fast" answers at once and "slow" only after the ping time-out.
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QPointer>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../purchase/PurchaseFixture.h"
#include "../view/ViewTestSupport.h"
#include "RedeemService.h"
#include "RepositoryModel.h"
#include "SpeedTestModel.h"
#include "SpeedTestService.h"
#include "ToastWindow.h"
#include "ViewHelpers.h"
#include "ZorBaseWindow.h"

namespace RedeemPages {

inline const std::string kNewDevicesPath = "/api/v2/doruvidivaz/exchange/new-devices";
inline const std::string kRenewPath = "/api/v2/doruvidivaz/exchange/postpone-devices";
inline const std::string kDevicesPath = "/api/v2/doruvidivaz/devices";
inline const std::string kMediaServersPath = "/api/v2/media-servers";
inline const std::string kRechargesPath = "/api/v2/doruvidivaz/recharges_list";

inline QString tr(const char* context, const char* text)
{
    return QCoreApplication::translate(context, text);
}

// The redeem centre's part the pages rely on: a frameless window with a
// loading overlay.
template <class Page>
class HostWindow : public ZorBaseWindow {
public:
    HostWindow()
        : ZorBaseWindow({}, false)
    {
        auto* layout = new QVBoxLayout(this);
        page = new Page();
        layout->addWidget(page);
        resize(800, 520);
    }
    Page* page = nullptr;
};

// One device of the account.
struct Device {
    std::string id;
    std::string type = "prt-std"; // its "pay_recharge_type_id"
    long long secondsLeft = 30 * 86400;
    std::string group;
    bool lentIn = false;
    std::string name; // "" : "Name <id>"
};

class Fixture : public PurchaseFixture {
protected:
    void SetUp() override
    {
        PurchaseFixture::SetUp();
        ToastWindow::setCloseInterval(60000);
        redeemer.attach(world);
        redeemer.install(server);
        redeemer.setCodes(StandIn::RedeemService::demoCodes(nowSeconds()));
        speed.install(server);
        const int fast = speed.addPingListener();
        ASSERT_TRUE(fast);
        // Listed first, measured slower: the order sent is the speed test's.
        speed.setServers(nlohmann::json::array(
            { StandIn::SpeedTestService::mediaServer("slow", StandIn::SpeedTestService::pingUrl(
                                                                 StandIn::SpeedTestService::closedPort())),
              StandIn::SpeedTestService::mediaServer("fast", StandIn::SpeedTestService::pingUrl(fast)) }));
        speedTest = getModel<SpeedTestModel>();
        ASSERT_TRUE(speedTest);
        speedTest->setPingTimeout(150);
        getModel<RepositoryModel>()->setMediasDelay(QString());
        purchases.setProducts("repay", nlohmann::json::array({ type("Standard", "standard", "prt-std"),
                                                               type("Pro", "pro", "prt-pro") }));
        world.setGroups({ { "g1", "Work" }, { "g2", "Play" }, { "no_group", "Ungrouped" } });
    }

    void TearDown() override
    {
        for (QWidget* w : hosts) {
            if (w)
                delete w;
        }
        closeToasts();
        ViewTest::flushDeletes();
        speedTest->setPingTimeout(SpeedTestModel::kDefaultPingTimeoutMs);
        PurchaseFixture::TearDown();
    }

    static nlohmann::json type(const std::string& name, const std::string& mobileType, const std::string& id)
    {
        return { { "name", name }, { "mobile_type", mobileType }, { "pay_recharge_type_id", id },
                 { "recharges", nlohmann::json::array() } };
    }

    // The account's devices, loaded into the device model.
    void setDevices(const std::vector<Device>& list)
    {
        nlohmann::json own = nlohmann::json::array();
        nlohmann::json lent = nlohmann::json::array();
        for (const Device& d : list) {
            nlohmann::json rec = world.record({ d.id, d.name.empty() ? "Name " + d.id : d.name, d.secondsLeft, d.group }, d.lentIn);
            rec["pay_recharge_type_id"] = d.type;
            rec["mobile_type"] = d.type == "prt-pro" ? "pro" : "standard";
            (d.lentIn ? lent : own).push_back(std::move(rec));
        }
        world.setOwnRecords(own);
        world.setLentRecords(lent);
        ASSERT_TRUE(reload().result.success);
    }

    template <class Page>
    Page* open()
    {
        auto* host = new HostWindow<Page>();
        hosts.push_back(host);
        host->show();
        return host->page;
    }

    static ZorBaseWindow* hostOf(QWidget* page) { return findBaseWindow(page); }

    static void closeToasts()
    {
        for (QWidget* w : QApplication::allWidgets()) {
            if (qobject_cast<ToastWindow*>(w))
                w->close();
        }
        ViewTest::flushDeletes();
    }

    // Waits for a toast with the text.
    static bool toastShown(const QString& text)
    {
        return TestEnv::waitFor([&] { return ViewTest::toastTexts().contains(text); }, 15000);
    }

    StandIn::RedeemService redeemer;
    StandIn::SpeedTestService speed;
    std::shared_ptr<SpeedTestModel> speedTest;
    std::vector<QPointer<QWidget>> hosts;
};

}
