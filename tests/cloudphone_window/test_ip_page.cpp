// The IP-proxy page of a device window against the stand-in's IP-proxy
// service: what an opening shows, switching on and off with the user's
// answers, changing the IP with and without the reminder, a failed operation,
// pushed changes, a lent device and "buy".
#include <memory>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../devices/DeviceFixture.h"
#include "../view/SuccessToasts.h"
#include "PanelTestSupport.h"
#include "DeviceOpsService.h"
#include "IpAgentRunPageView.h"
#include "IpProxyService.h"
#include "PushSrv.h"
#include "RepositoryModel.h"
#include "SlideSwitchControl.h"
#include "ZorEventBus.h"
#include "utils.h"

using nlohmann::json;

namespace {

// Looks a source string up in the page's own translation context, so expected texts match whatever
// language the page itself shows.
QString pageText(const char* source)
{
    return QCoreApplication::translate("IpAgentRunPageView", source);
}

// Title and content of the confirm dialog on show; empty when none.
std::pair<QString, QString> dialogTexts()
{
    // Returns an empty pair when no confirm dialog is visible, so callers can poll it before the
    // dialog appears.
    ConfirmDialog* d = ViewTest::visibleConfirmDialog();
    if (!d)
        return {};
    // A missing label gives an empty string instead of failing, so a dialog without a title still
    // compares cleanly.
    auto text = [d](const char* name) {
        auto* l = d->findChild<QLabel*>(name);
        return l ? l->text() : QString();
    };
    return { text("titlebar"), text("content") };
}

}

class IpProxyPage : public DeviceFixture {
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        world.setOwn({ { "d1", "Phone 1" }, { "d2", "Phone 2" } });
        world.setLent({ { "l1", "Lent 1" } });
        proxies.attach(world);
        proxies.install(server);
        ops.install(server);
        // Every device starts with the proxy off, no IP and the shared expiry, so a test overrides
        // only the device it looks at.
        for (const char* id : { "d1", "d2", "l1" })
            setDetails(id, false, "", expire);
        // Devices must be loaded before any page is made, or the page has no device to ask details
        // for.
        ASSERT_TRUE(reload().result.success);
        // Toasts stay up for a minute, so a test that waits for one still finds it.
        ToastWindow::setCloseInterval(60000);
        // The change-IP reminder starts on in every test, so the first click on "change" asks.
        getModel<RepositoryModel>()->setNoMoreIpAgentRemind(false);
        host = PanelTest::newHost();
    }

    void TearDown() override
    {
        // The host goes first, taking the pages parented to it, before dialogs and the fixture are
        // cleared.
        host.reset();
        ViewTest::clearDialogsAndToasts();
        DeviceFixture::TearDown();
    }

    // The proxy as both the details route and the IP-proxy service know it.
    void setDetails(const std::string& id, bool enabled, const std::string& ip, long long expireTime)
    {
        ops.setDetails(id, { { "id", id },
                             { "container_status", "running" },
                             { "ip_agent", { { "enabled", enabled }, { "ip", ip }, { "expire_time", expireTime } } } });
        // The lent device is known only to the details route; the IP-proxy service is given own
        // devices only.
        if (id != "l1")
            proxies.setProxy(id, enabled, ip, expireTime);
    }

    // Makes the page as the device window does and waits for its details.
    IpAgentRunPageView* makePage(const std::string& id)
    {
        // Counting first lets the wait end on this page's own details call, not on one made
        // earlier.
        const size_t before = detailCalls();
        auto* page = new IpAgentRunPageView(host.get(), OpenParams { { "id", id } });
        // Kept hidden like a window's page before it is opened; OpeningShowsTheDetailsState checks
        // this.
        page->hide();
        EXPECT_TRUE(TestEnv::waitFor([&] { return detailCalls() == before + 1; }, TestEnv::kArrivalMs));
        // Draining after the call arrives lets its reply reach the page before the test looks at
        // it.
        TestEnv::drain();
        return page;
    }

    size_t detailCalls() const
    {
        size_t n = 0;
        for (const auto& c : ops.calls())
            n += c.kind == "details" ? 1 : 0;
        return n;
    }

    std::vector<StandIn::IpProxyService::Call> opCalls() const { return proxies.callsTo("op"); }

    // The user clicks the switch.
    static void clickSwitch(IpAgentRunPageView* page)
    {
        // A real press and release at the centre go through the switch's own click handling
        // instead of setting its state directly.
        SlideSwitchControl* s = page->switchControl();
        const QPoint c = s->rect().center();
        ViewTest::sendMouse(s, QEvent::MouseButtonPress, c, Qt::LeftButton, Qt::LeftButton);
        ViewTest::sendMouse(s, QEvent::MouseButtonRelease, c, Qt::LeftButton, Qt::NoButton);
    }

    // A device-info push as the push service receives it from its socket.
    static void push(const json& data)
    {
        // Wrapped in the device_info envelope and sent as text, so it takes the same parsing path
        // as a socket message.
        ZorApplication::instance()->pushService()->onPushMessage(json { { "op", "device_info" }, { "data", data } }.dump());
    }

    // With an empty ip this is the bare prefix, which is what the page shows before any address is
    // known.
    static QString ipText(const std::string& ip) { return pageText("Current IP:") + QString::fromStdString(ip); }

    StandIn::IpProxyService proxies;
    StandIn::DeviceOpsService ops;
    // Two days, three hours and ten minutes ahead (184200 s), so the remaining time is never the
    // zero text checked against in the tests.
    const long long expire = nowSeconds() + 2 * 86400 + 3 * 3600 + 600;
    std::unique_ptr<QWidget> host;
};

TEST_F(IpProxyPage, OpeningShowsTheDetailsState)
{
    setDetails("d1", true, "198.51.100.7", expire);
    IpAgentRunPageView* page = makePage("d1");
    // Details only fill the page's state; nothing shows until openView.
    EXPECT_FALSE(page->isVisible()) << "details are only kept until the next opening";
    page->openView();
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(page->remainingTimeLabel()->text(), Util::durationText(expire));
    EXPECT_NE(page->remainingTimeLabel()->text(), Util::durationText(0));
    EXPECT_TRUE(page->switchControl()->isToggled());
    EXPECT_TRUE(page->currentIpRow()->isVisible());
    EXPECT_EQ(page->currentIpLabel()->text(), ipText("198.51.100.7"));
    EXPECT_TRUE(page->operationRow()->isVisible());
    EXPECT_TRUE(page->buyButton()->isVisible());
    EXPECT_TRUE(page->changeButton()->isVisible());
}

TEST_F(IpProxyPage, OpeningBeforeTheDetailsShowsTheInitialState)
{
    setDetails("d1", true, "198.51.100.7", expire);
    // The 300 ms delay makes the opening happen before the details arrive.
    ops.setDelay(300);
    auto* page = new IpAgentRunPageView(host.get(), OpenParams { { "id", "d1" } });
    page->openView();
    EXPECT_EQ(page->remainingTimeLabel()->text(), Util::durationText(0));
    EXPECT_FALSE(page->switchControl()->isToggled());
    EXPECT_FALSE(page->currentIpRow()->isVisible());
    EXPECT_EQ(page->currentIpLabel()->text(), ipText(""));
    // Waiting for the reply keeps it from landing after the test has ended.
    ASSERT_TRUE(TestEnv::waitFor([&] { return page->viewModel()->isEnabled(); }, TestEnv::kArrivalMs));
}

TEST_F(IpProxyPage, SwitchAsksFirstAndSendsOnlyWhenConfirmed)
{
    // One case per start state and answer; startOn false means the click asks to switch on.
    struct Case {
        const char* what;
        bool startOn;
        bool confirm;
        const char* op; // "" : nothing sent
        QString title;
        QString okText;
    };
    const std::vector<Case> cases {
        { "on, later", false, false, "", pageText("Whether to enable IP proxy"), pageText("Activate now") },
        { "on, now", false, true, "switch_on", pageText("Whether to enable IP proxy"), pageText("Activate now") },
        { "off, later", true, false, "", pageText("Whether to disable IP proxy"), pageText("Stop now") },
        { "off, now", true, true, "switch_off", pageText("Whether to disable IP proxy"), pageText("Stop now") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Calls are cleared per case so opCalls only sees this case's requests.
        proxies.clearCalls();
        setDetails("d1", c.startOn, c.startOn ? "198.51.100.7" : "", expire);
        // The page is deleted at the end of each case, before the next case makes its own.
        std::unique_ptr<IpAgentRunPageView> page(makePage("d1"));
        page->openView();
        ASSERT_EQ(page->switchControl()->isToggled(), c.startOn);

        clickSwitch(page.get());
        // The switch moves as soon as it is clicked, before the user answers.
        EXPECT_EQ(page->switchControl()->isToggled(), !c.startOn);
        EXPECT_EQ(dialogTexts().first, c.title);
        ConfirmDialog* d = ViewTest::visibleConfirmDialog();
        ASSERT_TRUE(d);
        EXPECT_EQ(d->findChild<QPushButton*>("ok")->text(), c.okText);
        EXPECT_EQ(d->findChild<QPushButton*>("cancel")->text(), pageText("Later please"));
        // Unlike the change-IP dialog, this one offers no "don't ask again" box.
        EXPECT_EQ(d->findChild<QCheckBox*>(), nullptr);
        PanelTest::answer(c.confirm);

        // An empty op marks the cancel cases.
        if (!*c.op) {
            EXPECT_EQ(page->switchControl()->isToggled(), c.startOn) << "cancel puts the switch back";
            EXPECT_EQ(ViewTest::visibleConfirmDialog(), nullptr);
            TestEnv::drain();
            EXPECT_TRUE(opCalls().empty());
            continue;
        }
        // The view model flipping its enabled flag shows the reply has been applied.
        ASSERT_TRUE(TestEnv::waitFor([&] { return page->viewModel()->isEnabled() != c.startOn; }, TestEnv::kArrivalMs));
        const auto calls = opCalls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].target, c.op);
        // Only the main device is named; device_ids is sent empty.
        EXPECT_EQ(calls[0].body, (json { { "main_device_id", "d1" }, { "device_ids", json::array() } }));
        EXPECT_EQ(page->switchControl()->isToggled(), !c.startOn);
        EXPECT_EQ(page->currentIpRow()->isVisible(), !c.startOn);
        // Switching on keeps the address held before; a new one comes with a push.
        EXPECT_EQ(page->currentIpLabel()->text(), ipText(c.startOn ? "198.51.100.7" : ""));
    }
}

TEST_F(IpProxyPage, ChangeIpAsksUnlessTheUserSaidNotTo)
{
    setDetails("d1", true, "198.51.100.7", expire);
    IpAgentRunPageView* page = makePage("d1");
    page->openView();
    auto repository = getModel<RepositoryModel>();

    // Confirmed without the box: sent, the new address shown, asked again next time.
    page->changeButton()->click();
    ConfirmDialog* d = ViewTest::visibleConfirmDialog();
    ASSERT_TRUE(d);
    ASSERT_TRUE(d->findChild<QCheckBox*>("noMoreCkb"));
    PanelTest::answer(true);
    // The request is sent only after the answer, then the change toast follows its reply.
    ASSERT_TRUE(TestEnv::waitFor([&] { return opCalls().size() == 1; }, TestEnv::kArrivalMs));
    ASSERT_TRUE(TestEnv::waitFor(
        [&] { return ViewTest::toastTexts().contains(
                  QCoreApplication::translate("IpAgentRunPageViewModel", "Your IP proxy has been changed")); },
                      TestEnv::kArrivalMs));
    EXPECT_FALSE(ViewTest::successToastTexts().contains(
        QCoreApplication::translate("IpAgentRunPageViewModel", "Your IP proxy has been changed")))
        << "shown with the success mark";
    EXPECT_EQ(opCalls()[0].target, "change_ip");
    const std::string newIp = page->viewModel()->currentIp().toStdString();
    EXPECT_NE(newIp, "198.51.100.7");
    EXPECT_EQ(newIp.rfind("198.51.100.", 0), 0u) << newIp;
    EXPECT_EQ(page->currentIpLabel()->text(), ipText(newIp));
    // Confirming with the box unticked leaves the reminder on.
    EXPECT_FALSE(repository->noMoreIpAgentRemind());

    // The box ticked and cancelled: nothing sent, and never asked again.
    page->changeButton()->click();
    d = ViewTest::visibleConfirmDialog();
    ASSERT_TRUE(d);
    // The ticked box is saved even though the user then cancels.
    d->findChild<QCheckBox*>("noMoreCkb")->click();
    PanelTest::answer(false);
    TestEnv::drain();
    EXPECT_EQ(opCalls().size(), 1u);
    EXPECT_TRUE(repository->noMoreIpAgentRemind());

    // With the reminder off, the click sends at once and no dialog opens.
    page->changeButton()->click();
    EXPECT_EQ(ViewTest::visibleConfirmDialog(), nullptr);
    ASSERT_TRUE(TestEnv::waitFor([&] { return opCalls().size() == 2; }, TestEnv::kArrivalMs));
    EXPECT_EQ(opCalls()[1].target, "change_ip");
}

TEST_F(IpProxyPage, FailedOperationShowsTheServerMessageAndClosesThePage)
{
    IpAgentRunPageView* page = makePage("d1");
    page->openView();
    // The op route now answers with a 500, an error code and two messages; the page is expected to
    // show the last one.
    proxies.fail("op", 500, 50010, "proxy pool empty", "代理资源不足");
    clickSwitch(page);
    // Switching on is confirmed so that the failing request is actually sent.
    PanelTest::answer(true);
    ASSERT_TRUE(TestEnv::waitFor([&] { return dialogTexts().second == QStringLiteral("代理资源不足"); }, TestEnv::kArrivalMs));
    ConfirmDialog* error = ViewTest::visibleConfirmDialog();
    EXPECT_EQ(dialogTexts().first, QCoreApplication::translate("IpAgentRunPageViewModel", "Error"));
    // The error dialog has only an OK button.
    EXPECT_EQ(error->findChild<QPushButton*>("cancel"), nullptr);
    EXPECT_TRUE(page->switchControl()->isToggled()) << "the user's move stays while the error is up";
    // Dismissing the error closes the page.
    PanelTest::answer(true);
    EXPECT_FALSE(page->isVisible());

    // Reopening shows the state from before the click: the failed operation changed nothing.
    page->openView();
    EXPECT_FALSE(page->switchControl()->isToggled());
    EXPECT_FALSE(page->viewModel()->isEnabled());
}

TEST_F(IpProxyPage, FailedDetailsShowTheErrorAndKeepTheInitialState)
{
    // Every details call now fails, so the error shows while the page is still being made.
    ops.fail(500, 40401, "no such device", "设备不存在");
    auto* page = new IpAgentRunPageView(host.get(), OpenParams { { "id", "d1" } });
    ASSERT_TRUE(TestEnv::waitFor([&] { return dialogTexts().second == QStringLiteral("设备不存在"); }, TestEnv::kArrivalMs));
    PanelTest::answer(true);
    // After the error, opening still works and shows the initial state.
    page->openView();
    EXPECT_EQ(page->remainingTimeLabel()->text(), Util::durationText(0));
    EXPECT_FALSE(page->switchControl()->isToggled());
}

TEST_F(IpProxyPage, PushesForThisDeviceUpdateThePageShownOrNot)
{
    IpAgentRunPageView* page = makePage("d1");
    // Five days past the fixture's expiry, so the remaining time shown must come from the push.
    const long long later = expire + 5 * 86400;

    // Another device's push changes nothing.
    push({ { "id", "d2" }, { "ip_agent", { { "enabled", true }, { "ip", "203.0.113.2" }, { "expire_time", later } } } });
    // A single event pass is enough here, since nothing is expected to change.
    QCoreApplication::processEvents();
    EXPECT_FALSE(page->viewModel()->isEnabled());

    // A hidden page takes it and shows it at its opening.
    push({ { "id", "d1" }, { "ip_agent", { { "enabled", true }, { "ip", "203.0.113.9" }, { "expire_time", later } } } });
    // The page's view model takes the push while the page is hidden.
    ASSERT_TRUE(TestEnv::waitFor([&] { return page->viewModel()->isEnabled(); }, TestEnv::kArrivalMs));
    EXPECT_FALSE(page->isVisible());
    page->openView();
    EXPECT_TRUE(page->switchControl()->isToggled());
    EXPECT_EQ(page->currentIpLabel()->text(), ipText("203.0.113.9"));
    EXPECT_EQ(page->remainingTimeLabel()->text(), Util::durationText(later));

    // On an open page it shows at once.
    push({ { "id", "d1" }, { "ip_agent", { { "enabled", false }, { "ip", "" }, { "expire_time", 0 } } } });
    ASSERT_TRUE(TestEnv::waitFor([&] { return !page->switchControl()->isToggled(); }, TestEnv::kArrivalMs));
    EXPECT_FALSE(page->currentIpRow()->isVisible());
    EXPECT_EQ(page->remainingTimeLabel()->text(), Util::durationText(0));
    EXPECT_TRUE(page->isVisible());
}

TEST_F(IpProxyPage, LentDeviceOnlyInforms)
{
    // The lent device's details still carry an address and an expiry, so the page has something to
    // show.
    setDetails("l1", true, "198.51.100.30", expire);
    IpAgentRunPageView* page = makePage("l1");
    page->openView();
    EXPECT_TRUE(page->isVisible());
    // A lent device gets no operation row, change button or buy button; only the IP and remaining
    // time show.
    EXPECT_FALSE(page->operationRow()->isVisible());
    EXPECT_FALSE(page->changeButton()->isVisible());
    EXPECT_FALSE(page->buyButton()->isVisible());
    EXPECT_TRUE(page->currentIpRow()->isVisible());
    EXPECT_EQ(page->currentIpLabel()->text(), ipText("198.51.100.30"));
    EXPECT_EQ(page->remainingTimeLabel()->text(), Util::durationText(expire));
}

TEST_F(IpProxyPage, BuyAsksTheMainWindowForThePurchasePage)
{
    IpAgentRunPageView* page = makePage("d1");
    page->openView();
    // Counts the events the page sends to the main window.
    int shown = 0;
    auto c = QObject::connect(ZorApplication::instance()->eventBus().get(),
                              qOverload<ZorEventDataType::ShowIpAgentService>(&ZorEventBus::sigOnZorEvent),
                              [&shown](ZorEventDataType::ShowIpAgentService) { ++shown; });
    page->buyButton()->click();
    // Disconnecting right after the click counts only the signal that click emits on the spot.
    QObject::disconnect(c);
    EXPECT_EQ(shown, 1);
}
