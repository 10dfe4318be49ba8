// The IP-proxy operation window and its view model against the stand-in:
// the lists by proxy state and group, checking rows, the refusals, the
// operations for one and many devices, and pushes moving rows.
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../view/SuccessToasts.h"
#include "../view/ViewTestSupport.h"
#include "DeviceGroupModel.h"
#include "IpAgentOpWindow.h"
#include "IPProxyModel.h"
#include "IpProxyFixture.h"
#include "ToastWindow.h"
#include "ViewFactory.h"
#include "ViewTypes.h"
#include "ZorViewManagerImpl.h"

using nlohmann::json;

// Lets gtest print QString values in quotes as text when an EXPECT_EQ on them fails.
static void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

QString winText(const char* source)
{
    // Translated in the window's context, so expected texts match whatever translation is loaded.
    return QCoreApplication::translate("IpAgentOpWindow", source);
}

QString vmText(const char* source)
{
    // Same, in the view model's context, where its dialog and toast texts live.
    return QCoreApplication::translate("IpAgentOpViewModel", source);
}

// Ignores every call, so the view model can run its checks and show its dialogs without a window.
struct NullDelegate : IpAgentOpViewModel::Delegate {
    void setDeviceList(const std::vector<IpAgentOpDeviceInfo>&, const std::vector<CommonDataType::DeviceGroup>&) override
    {
    }
    void setSelectedDevices(std::vector<std::string>, bool) override { }
    void updateDevice(const IpAgentOpDeviceInfo&) override { }
    void updateDeviceTimes(const std::vector<IpAgentOpDeviceInfo>&) override { }
    void setGroupFilter(std::string) override { }
};

class IpAgentOp : public IpProxyFixture {
protected:
    void SetUp() override
    {
        IpProxyFixture::SetUp();
        // Toasts stay up for a minute so their text can be read before they close; TearDown
        // restores the default.
        ToastWindow::setCloseInterval(60000);
        world.setOwn(ownRows());
        // One device lent to this account, in accredit_group; it is never listed in the window.
        world.setLent({ { "lent1", "Lent in", 86400, "accredit_group" } });
        // The server lists its own groups first.
        world.setGroups({ { "no_group", "Ungrouped" }, { "accredit_group", "Lent to me" }, { "grp-a", "Games" },
                          { "grp-b", "Office" } });
        // on1 and on2 enabled; off1, off2 and boot bought but off; lapsed ran out an hour ago;
        // never has no proxy at all.
        buyProxies();
        // The window reads the models, so they are reloaded from the server before it opens.
        ASSERT_TRUE(reload().result.success);
    }

    void buyProxies()
    {
        buyProxy("on1", 5 * 86400, true, "198.51.100.1");
        buyProxy("on2", 5 * 86400, true, "198.51.100.2");
        buyProxy("off1", 5 * 86400);
        buyProxy("off2", 5 * 86400);
        buyProxy("lapsed", -3600);
        buyProxy("boot", 5 * 86400);
    }

    static std::vector<StandIn::DeviceRow> ownRows()
    {
        // Thirty-day rentals; boot's extra field gives it the rebooting status, which makes the
        // view model refuse it.
        return { { "on1", "A on grouped", 30 * 86400, "grp-a" },
                 { "on2", "B on ungrouped", 30 * 86400, "" },
                 { "off1", "C off grouped", 30 * 86400, "grp-a" },
                 { "off2", "D off other group", 30 * 86400, "grp-b" },
                 { "never", "E never bought", 30 * 86400, "grp-b" },
                 { "lapsed", "F proxy ran out", 30 * 86400, "" },
                 { "boot", "G rebooting", 30 * 86400, "grp-b", "rebooting" } };
    }

    void TearDown() override
    {
        // The window goes first, then dialogs and toasts, then deferred deletes are flushed,
        // before the base signs out.
        delete window;
        closeDialogs();
        ViewTest::flushDeletes();
        ToastWindow::setCloseInterval(ToastWindow::kDefaultCloseInterval);
        IpProxyFixture::TearDown();
    }

    static void closeDialogs()
    {
        // Error dialogs and toasts are top-level windows, so they are closed here or they would
        // carry into the next test.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<ConfirmDialog*>(w) || qobject_cast<ToastWindow*>(w))
                w->close();
        ViewTest::flushDeletes();
    }

    void open()
    {
        // Each open makes a new window; the test body or TearDown deletes it.
        window = new IpAgentOpWindow(OpenParams());
        window->show();
    }

    std::vector<std::string> shownIds() const
    {
        std::vector<std::string> ids;
        for (auto* r : window->rows())
            ids.push_back(r->info().id.toStdString());
        // Sorted, so comparisons ignore the list's own order.
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    IpAgentDeviceWigItem* row(const std::string& id) const
    {
        for (auto* r : window->rows())
            if (r->info().id.toStdString() == id)
                return r;
        // nullptr when the device has no row, which tests use to see a row leave the list.
        return nullptr;
    }

    QListWidgetItem* itemOf(const std::string& id) const
    {
        QListWidget* list = window->currentList();
        // Only the list now shown is searched: a row in the other state's list yields nullptr.
        for (int i = 0; i < list->count(); ++i)
            if (list->itemWidget(list->item(i)) == row(id))
                return list->item(i);
        return nullptr;
    }

    void clickRow(const std::string& id)
    {
        QListWidgetItem* item = itemOf(id);
        ASSERT_TRUE(item) << id;
        QListWidget* list = window->currentList();
        // Clicks the centre of the item in the viewport as a user would, so the window's own click
        // handling toggles the check.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    }

    template <class T>
    T* child(const char* name) const
    {
        return window->findChild<T*>(name);
    }

    QRadioButton* radio(const char* source) const
    {
        // Found by translated label; nullptr if none matches.
        for (auto* r : window->findChildren<QRadioButton*>())
            if (r->text() == winText(source))
                return r;
        return nullptr;
    }

    QString countText() const
    {
        // The first label named countLbl; the checks look for the number between tags in its text.
        for (auto* l : window->findChildren<QLabel*>("countLbl"))
            return l->text();
        return {};
    }

    // The error dialog's content, closing it; empty when none is shown.
    static QString takeErrorDialog()
    {
        ConfirmDialog* d = ViewTest::visibleConfirmDialog();
        if (!d)
            return {};
        const auto* title = d->findChild<QLabel*>("titlebar");
        // An error dialog has the Error title and no visible cancel button.
        EXPECT_TRUE(title && title->text() == vmText("Error"));
        EXPECT_FALSE(d->findChild<QPushButton*>("cancel") && d->findChild<QPushButton*>("cancel")->isVisible());
        const QString content = d->findChild<QLabel*>("content")->text();
        // Closed and flushed so the next call sees no dialog.
        d->close();
        ViewTest::flushDeletes();
        return content;
    }

    IpAgentOpWindow* window = nullptr;
};

TEST_F(IpAgentOp, ListsByProxyStateAndGroup)
{
    open();
    // The window opens on the enabled list.
    EXPECT_TRUE(radio("agent on")->isChecked());
    EXPECT_TRUE(child<QPushButton>("opCloseBtn")->isVisible());
    EXPECT_FALSE(child<QPushButton>("opOpenBtn")->isVisible());
    EXPECT_EQ(shownIds(), (std::vector<std::string> { "on1", "on2" }));
    // Enabled rows are 72 high with an IP line; rows in the other list are 52 high and have none.
    EXPECT_EQ(itemOf("on1")->sizeHint().height(), 72);
    EXPECT_EQ(row("on1")->findChild<QLabel*>("agentIPLbl")->text(),
              QCoreApplication::translate("IpAgentDeviceWigItem", "Current device IP:") + "198.51.100.1");

    // My Devices, then the listed groups as the group model has them (the
    // lent devices' group left out). Entry 1 holds the devices outside every
    // listed group; each later entry its group.
    auto* combo = window->findChild<QComboBox*>();
    ASSERT_TRUE(combo);
    QStringList entries;
    for (int i = 0; i < combo->count(); ++i)
        entries << combo->itemText(i);
    EXPECT_EQ(entries, (QStringList { winText("My Devices"), "Ungrouped", "Games", "Office" }));
    struct Pick {
        int entry;
        std::vector<std::string> on;
    };
    // Entry 1 (Ungrouped) holds on2 alone, entry 2 (Games) on1, entry 3 (Office) no enabled
    // device, and entry 0 all of them.
    for (const Pick& p : std::vector<Pick> { { 1, { "on2" } }, { 2, { "on1" } }, { 3, {} }, { 0, { "on1", "on2" } } }) {
        SCOPED_TRACE(p.entry);
        combo->setCurrentIndex(p.entry);
        EXPECT_EQ(shownIds(), p.on);
    }

    // The other state: the rest of the own devices, lower rows, no IP line.
    combo->setCurrentIndex(2);
    radio("agent off")->click();
    EXPECT_EQ(combo->currentIndex(), 0) << "a state change shows all devices again";
    EXPECT_FALSE(child<QPushButton>("opCloseBtn")->isVisible());
    EXPECT_TRUE(child<QPushButton>("opOpenBtn")->isVisible());
    // Every own device not enabled is listed, eligible or not: never bought, lapsed and rebooting
    // ones included.
    EXPECT_EQ(shownIds(), (std::vector<std::string> { "boot", "lapsed", "never", "off1", "off2" }));
    EXPECT_EQ(itemOf("off1")->sizeHint().height(), 52);
    EXPECT_EQ(row("off1")->findChild<QLabel*>("agentIPLbl"), nullptr);
    EXPECT_EQ(row("off1")->findChild<QLabel*>("timeTipsLbl")->text(),
              QCoreApplication::translate("IpAgentDeviceWigItem", "IP agent Remaining time"));
    EXPECT_FALSE(row("off1")->findChild<QLabel*>("timeLbl")->text().isEmpty());
    // lapsed's proxy ran out an hour ago, so it shows the not-enabled tip and no time, while off1
    // shows its remaining time.
    EXPECT_EQ(row("lapsed")->findChild<QLabel*>("timeTipsLbl")->text(),
              QCoreApplication::translate("IpAgentDeviceWigItem", "Not enabled IP proxy"));
    EXPECT_TRUE(row("lapsed")->findChild<QLabel*>("timeLbl")->text().isEmpty());

    // "switch IP" stays off in this state whatever is checked.
    clickRow("off1");
    EXPECT_TRUE(row("off1")->isChecked());
    // Checking one row updates the count at once.
    EXPECT_TRUE(countText().contains(">1<")) << countText().toStdString();
    EXPECT_FALSE(child<QPushButton>("switchIPBtn")->isEnabled());
}

// Each entry after "My Devices" bears a group's name and shows that group's
// devices, wherever the server lists "no_group"; "no_group" also takes the
// devices of no listed group, which a server listing no "no_group" leaves
// under "My Devices" alone. "select all" then acts on the devices named.
TEST_F(IpAgentOp, EachGroupEntryShowsTheDevicesOfTheGroupItNames)
{
    using Ids = std::vector<std::string>;
    auto rows = ownRows();
    // grp-gone is in no group list, so stray falls under Ungrouped when the server lists no_group
    // and under My Devices alone when it does not.
    rows.push_back({ "stray", "H group gone", 30 * 86400, "grp-gone" });
    world.setOwn(rows);
    buyProxies();
    // The "agent off" list of each entry, by the entry's name.
    const std::map<QString, Ids> devicesOf = {
        { "Games", { "off1" } },
        { "Office", { "boot", "never", "off2" } },
        { "Ungrouped", { "lapsed", "stray" } },
    };
    const StandIn::GroupRow none { "no_group", "Ungrouped" }, lent { "accredit_group", "Lent to me" },
        games { "grp-a", "Games" }, office { "grp-b", "Office" };
    // no_group first, in the middle, last and absent; the lent group appears in some orders but
    // never becomes an entry.
    const std::vector<std::vector<StandIn::GroupRow>> orders = {
        { none, lent, games, office },
        { games, none, office },
        { office, games, lent, none },
        { games, office },
    };
    for (const auto& order : orders) {
        QStringList names { winText("My Devices") };
        for (const auto& g : order)
            if (g.id != "accredit_group")
                names << QString::fromStdString(g.name);
        SCOPED_TRACE(names.join(", ").toStdString());
        world.setGroups(order);
        // Reloaded after setGroups, so the models hold the new order before the window opens.
        ASSERT_TRUE(reload().result.success);
        open();
        radio("agent off")->click();
        auto* combo = window->findChild<QComboBox*>();
        ASSERT_TRUE(combo);
        QStringList entries;
        for (int i = 0; i < combo->count(); ++i)
            entries << combo->itemText(i);
        ASSERT_EQ(entries, names);
        // Entry 0 is checked separately below.
        for (int i = 1; i < combo->count(); ++i) {
            combo->setCurrentIndex(i);
            EXPECT_EQ(shownIds(), devicesOf.at(entries[i])) << entries[i].toStdString();
        }
        combo->setCurrentIndex(0);
        // My Devices shows all six devices that are not enabled, stray included.
        EXPECT_EQ(shownIds(), (Ids { "boot", "lapsed", "never", "off1", "off2", "stray" }));

        // Switching on from "Games" with everything checked: its device only.
        combo->setCurrentIndex(entries.indexOf("Games"));
        // select all checks only the rows shown under Games, so the request names off1 alone.
        radio("select all")->click();
        // Calls pile up across orders, so the count before the click is the baseline.
        const size_t before = proxies.callsTo("op").size();
        child<QPushButton>("opOpenBtn")->click();
        ASSERT_TRUE(TestEnv::waitFor([&] { return proxies.callsTo("op").size() == before + 1; }, TestEnv::kArrivalMs));
        EXPECT_EQ(proxies.callsTo("op").back().body["device_ids"], json::array({ "off1" }));
        // The reload that follows the operation ends before the next order.
        TestEnv::drain();
        delete window;
        window = nullptr;
        closeDialogs();
        // The switch_on enabled off1, so the proxies are bought again to put it back in the off
        // list for the next order.
        buyProxies();
    }
}

TEST_F(IpAgentOp, CheckingRowsFollowsSelectAllAndAListUpdateClearsThem)
{
    open();
    // Records only the signal from clicking select all, not from rows checked by hand.
    QSignalSpy selectAll(window, &IpAgentOpWindow::sigSelectAll);
    auto* all = radio("select all");
    auto* switchIp = child<QPushButton>("switchIPBtn");
    EXPECT_FALSE(switchIp->isEnabled());
    clickRow("on1");
    EXPECT_FALSE(all->isChecked());
    EXPECT_TRUE(switchIp->isEnabled());
    clickRow("on2");
    // Checking every row by hand ticks select all without emitting sigSelectAll, as the count of 0
    // below shows.
    EXPECT_TRUE(all->isChecked()) << "every row checked by hand";
    EXPECT_TRUE(countText().contains(">2<"));
    clickRow("on2");
    EXPECT_FALSE(all->isChecked());
    EXPECT_FALSE(row("on2")->isChecked());
    EXPECT_EQ(selectAll.count(), 0);

    all->click();
    // Clicking select all emits once and checks every row.
    EXPECT_EQ(selectAll.count(), 1);
    EXPECT_TRUE(row("on1")->isChecked() && row("on2")->isChecked());
    all->click();
    EXPECT_FALSE(row("on1")->isChecked() || row("on2")->isChecked());
    EXPECT_TRUE(countText().contains(">0<"));

    all->click();
    // A reload with select all on clears every check, the select-all mark, the count and the
    // switch-IP button.
    ASSERT_TRUE(reload().result.success);
    EXPECT_FALSE(row("on1")->isChecked() || row("on2")->isChecked());
    EXPECT_FALSE(all->isChecked());
    EXPECT_TRUE(countText().contains(">0<"));
    EXPECT_FALSE(switchIp->isEnabled());
}

TEST_F(IpAgentOp, RefusalsShowTheErrorDialogAndSendNothing)
{
    // A device whose rental ran out while its proxy still runs.
    auto rows0 = ownRows();
    // The rental ran out an hour ago while the proxy bought next still has five days.
    rows0.push_back({ "rentout", "H rental ran out", -3600, "" });
    world.setOwn(rows0);
    buyProxies();
    buyProxy("rentout", 5 * 86400);
    ASSERT_TRUE(reload().result.success);
    NullDelegate delegate;
    // A view model with no window: refusals still open the error dialog.
    auto vm = std::make_shared<IpAgentOpViewModel>(&delegate);
    vm->init(OpenParams());
    // The texts expected for boot and an unknown id come from the device model, so the test
    // follows whatever it says.
    const QString bootTip = QString::fromStdString(devices->ipProxyStatusTip("boot"));
    const QString ghostTip = QString::fromStdString(devices->ipProxyStatusTip("ghost"));
    using Op = void (IpAgentOpViewModel::*)(std::vector<std::string>);
    struct Row {
        const char* what;
        Op op;
        std::vector<std::string> ids;
        QString dialog; // empty: none
    };
    // A single refused device gets its own reason; several with none eligible get the operation's
    // generic failure; an empty list shows nothing.
    const std::vector<Row> rows = {
        { "start one never bought", &IpAgentOpViewModel::openIpProxy, { "never" },
          vmText("The current device has not purchased IP proxy. Please purchase and try again") },
        // The rental's expiry decides, not the proxy's.
        { "start one whose rental ran out", &IpAgentOpViewModel::openIpProxy, { "rentout" },
          vmText("The IP proxy for this device has expired. Please purchase again.") },
        { "start one rebooting", &IpAgentOpViewModel::openIpProxy, { "boot" }, bootTip },
        { "stop one rebooting", &IpAgentOpViewModel::stopIpProxy, { "boot" }, bootTip },
        { "change one unknown", &IpAgentOpViewModel::changeIpAddress, { "ghost" }, ghostTip },
        { "start three none eligible", &IpAgentOpViewModel::openIpProxy, { "never", "rentout", "boot" },
          vmText("Failed to start IP proxy. Please try again later.") },
        { "stop two none eligible", &IpAgentOpViewModel::stopIpProxy, { "never", "rentout" },
          vmText("Failed to stop IP proxy. Please try again later.") },
        { "change two none eligible", &IpAgentOpViewModel::changeIpAddress, { "boot", "never" },
          vmText("Failed to change IP address. Please try again later.") },
        { "an empty list", &IpAgentOpViewModel::openIpProxy, {}, QString() },
        { "an empty list to change", &IpAgentOpViewModel::changeIpAddress, {}, QString() },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        ((*vm).*(r.op))(r.ids);
        QCoreApplication::processEvents();
        EXPECT_EQ(takeErrorDialog(), r.dialog);
    }
    // None of the rows sent a request.
    EXPECT_TRUE(proxies.callsTo("op").empty());

    // A proxy that lapsed on a current rental passes the client's checks and
    // goes to the server, which answers for it.
    // The server's own refusal may already be on screen (it answers quickly);
    // the client's expiry refusal never is.
    vm->openIpProxy({ "lapsed" });
    QCoreApplication::processEvents();
    // EXPECT_NE accepts an empty result or the server's refusal, but not the client's expiry text.
    EXPECT_NE(takeErrorDialog(), vmText("The IP proxy for this device has expired. Please purchase again."));
    ASSERT_TRUE(TestEnv::waitFor([&] { return proxies.callsTo("op").size() == 1; }, 15000));
    EXPECT_EQ(proxies.callsTo("op")[0].body, (json { { "main_device_id", "lapsed" }, { "device_ids", { "lapsed" } } }));
}

TEST_F(IpAgentOp, OperationsForManyDevicesReloadTheLists)
{
    open();
    // Operations run from the off list, where switch IP stays disabled.
    radio("agent off")->click();
    // A rebooting device is dropped without a word; the first eligible one
    // is the main device.
    for (const char* id : { "boot", "off1", "off2" })
        clickRow(id);
    // Read before the click, in the window's order; the first eligible id becomes the main device.
    const auto requested = window->checkedIds();
    child<QPushButton>("opOpenBtn")->click();
    ASSERT_TRUE(TestEnv::waitFor([&] { return proxies.callsTo("op").size() == 1; }, 15000));
    std::vector<std::string> eligible;
    // boot is rebooting, so it is left out, and no dialog is expected for it.
    for (const auto& id : requested)
        if (id != "boot")
            eligible.push_back(id);
    const auto call = proxies.callsTo("op")[0];
    EXPECT_EQ(call.target, "switch_on");
    EXPECT_EQ(call.body, (json { { "main_device_id", eligible.front() }, { "device_ids", eligible } }));
    // The reload shows them among the enabled ones.
    radio("agent on")->click();
    // The operation reloads the lists; waiting until four rows are shown means the reload has
    // arrived.
    ASSERT_TRUE(TestEnv::waitFor([&] { return shownIds().size() == 4; }, 15000));
    EXPECT_EQ(shownIds(), (std::vector<std::string> { "off1", "off2", "on1", "on2" }));
    EXPECT_TRUE(ViewTest::toastTexts().isEmpty()) << "no toast for switching";

    // A new IP for two: the toast, and the rows show the new addresses.
    clickRow("on1");
    clickRow("off1");
    child<QPushButton>("switchIPBtn")->click();
    ASSERT_TRUE(TestEnv::waitFor([&] { return proxies.callsTo("op").size() == 2; }, 15000));
    EXPECT_EQ(proxies.callsTo("op")[1].target, "change_ip");
    ASSERT_TRUE(TestEnv::waitFor(
        [&] { return ViewTest::toastTexts().contains(vmText("Your IP proxy has been changed")); }, 15000));
    // The toast is shown in the plain look, not among the success toasts.
    EXPECT_FALSE(ViewTest::successToastTexts().contains(vmText("Your IP proxy has been changed")))
        << "in the plain look";
    // The new address appears once the reload after the operation lands.
    ASSERT_TRUE(TestEnv::waitFor([&] { return row("on1") && row("on1")->info().proxyIp != "198.51.100.1"; }, 15000));

    // Switching one off moves it to the other list.
    clickRow("on2");
    child<QPushButton>("opCloseBtn")->click();
    // on2 leaves the enabled list after the reload.
    ASSERT_TRUE(TestEnv::waitFor([&] { return shownIds().size() == 3; }, 15000));
    EXPECT_EQ(row("on2"), nullptr);
}

TEST_F(IpAgentOp, AFailedOperationShowsTheServersMessageAndKeepsTheWindow)
{
    open();
    // HTTP 400 with code 40077; the dialog shows the second message argument.
    proxies.fail("op", 400, 40077, "proxy pool exhausted", "代理资源不足");
    clickRow("on1");
    child<QPushButton>("switchIPBtn")->click();
    ASSERT_TRUE(TestEnv::waitFor([] { return ViewTest::visibleConfirmDialog() != nullptr; }, 15000));
    EXPECT_EQ(takeErrorDialog(), QString::fromUtf8("代理资源不足"));
    EXPECT_TRUE(window->isVisible());
    // On failure nothing is reloaded, so the check marks stay.
    EXPECT_TRUE(row("on1")->isChecked()) << "nothing reloaded";
    // The window still works: the next try goes out.
    proxies.succeed("op");
    // Same selection, second click: the request goes out once the failure is removed.
    child<QPushButton>("switchIPBtn")->click();
    ASSERT_TRUE(TestEnv::waitFor([&] { return proxies.callsTo("op").size() == 2; }, 15000));
}

TEST_F(IpAgentOp, PushesMoveRowsBetweenTheLists)
{
    openPush();
    open();
    EXPECT_EQ(shownIds(), (std::vector<std::string> { "on1", "on2" }));
    // Another client switched on1 off and gave on2 a new IP.
    auto info = [](const std::string& id, bool enabled, const std::string& ip) {
        return json { { "id", id },
                      { "ip_agent", { { "enabled", enabled }, { "ip", ip }, { "expire_time", nowSeconds() + 86400 } } } };
    };
    // Checked before the push, to see whether the update keeps the mark.
    clickRow("on2");
    ASSERT_EQ(server.push("device_info", info("on2", true, "198.51.100.77")), 1);
    ASSERT_TRUE(TestEnv::waitFor([&] { return row("on2")->info().proxyIp == "198.51.100.77"; }, 15000));
    EXPECT_TRUE(row("on2")->isChecked()) << "an IP change keeps the check mark";
    // A disabled state moves on1 out of the enabled list.
    ASSERT_EQ(server.push("device_info", info("on1", false, "")), 1);
    ASSERT_TRUE(TestEnv::waitFor([&] { return shownIds() == std::vector<std::string> { "on2" }; }, 15000));
    // A device lent to this account is not listed, pushed or not.
    ASSERT_EQ(server.push("device_info", info("lent1", true, "198.51.100.80")), 1);
    ASSERT_EQ(server.push("device_info", info("off1", true, "198.51.100.81")), 1);
    ASSERT_TRUE(TestEnv::waitFor([&] { return shownIds() == std::vector<std::string> { "off1", "on2" }; }, 15000));
}

TEST_F(IpAgentOp, PushesBeforeItOpensDecideItsLists)
{
    openPush();
    auto proxy = getModel<IPProxyModel>();
    ASSERT_TRUE(proxy);
    // Connected before the pushes, so all three are counted.
    QSignalSpy pushed(proxy.get(), &IPProxyModel::sigIpProxyChanged);
    // off1 switched on (as after a purchase's 立即开启), on1 switched off; a
    // rename of on2 names no proxy and leaves its proxy as it was.
    const json pushes[] = {
        { { "id", "off1" },
          { "ip_agent", { { "enabled", true }, { "ip", "198.51.100.81" }, { "expire_time", nowSeconds() + 86400 } } } },
        { { "id", "on1" }, { "ip_agent", { { "enabled", false }, { "ip", "" }, { "expire_time", nowSeconds() + 86400 } } } },
        { { "id", "on2" }, { "name", "B renamed" } },
    };
    for (const json& p : pushes)
        ASSERT_EQ(server.push("device_info", p), 1);
    // Every push has reached the model before the window opens and reads it.
    ASSERT_TRUE(TestEnv::waitFor([&] { return pushed.count() == 3; }, 15000));
    open();
    // on1 left and off1 joined; on2 stays with its address even though its push had no ip_agent,
    // and the model relays defaults for such a push.
    EXPECT_EQ(shownIds(), (std::vector<std::string> { "off1", "on2" }));
    ASSERT_TRUE(row("off1"));
    EXPECT_EQ(row("off1")->info().proxyIp, "198.51.100.81");
    EXPECT_EQ(row("on2")->info().proxyIp, "198.51.100.2");
}

TEST_F(IpAgentOp, TheViewManagerOpensItAsViewType16)
{
    auto manager = std::static_pointer_cast<ZorViewManagerImpl>(ZorApplication::instance()->viewManager());
    ASSERT_TRUE(manager);
    // Routing ViewType::IpAgentOp builds the window, and findView returns it.
    manager->Route(ViewType::IpAgentOp, OpenParams(), 0, false);
    EXPECT_TRUE(qobject_cast<IpAgentOpWindow*>(manager->findView(ViewType::IpAgentOp)));
    // Closed and flushed so the routed window does not outlast the test.
    manager->closeAllViews();
    ViewTest::flushDeletes();
}

TEST_F(IpAgentOp, OutsideNamesAndAddressesShowAsPlainText)
{
    // The device name, the group name and the address all carry hostile text.
    world.setOwn({ { "on1", hostileText("Dev").toStdString(), 30 * 86400, "grp-a" } });
    world.setGroups({ { "grp-a", hostileText("Grp").toStdString() } });
    buyProxy("on1", 5 * 86400, true, hostileText("198.51.100.9").toStdString());
    ASSERT_TRUE(reload().result.success);
    open();
    ASSERT_EQ(shownIds(), (std::vector<std::string> { "on1" }));
    // At least two labels carry it, the device's name and its address; each must show as plain
    // text, tooltips included.
    EXPECT_GE(expectOutsideTextInert(window), 2) << "the device's name and address";
}

}
