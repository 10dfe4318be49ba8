// The IP proxy as the README walks it: a person ticks a device on the device
// page, finds it ticked on the main window's IP-proxy tab, picks a package
// and pays with the QR code; the client switches the proxy on; the device's
// window shows its address, changes it, and agrees with the page on the time
// left.
#include <QRegularExpression>

#include "Journey.h"
#include "TestEnv.h"

using namespace Journeys;

namespace {

const QString kDevice = QStringLiteral("Idle-01");

// The device's row on the IP-proxy page.
std::optional<Seen> pageRow(const Screen& s)
{
    return s.holding("IpAgentDeviceItem", kDevice, "MainWindow");
}

// The remaining time of the device's proxy as its row on the page shows it.
QString pageTime(const Screen& s)
{
    const auto row = pageRow(s);
    if (!row)
        return {};
    for (const Seen& l : s.all("QLabel", "agentTimeLbl", "MainWindow")) {
        if (row->rect.contains(l.rect) && l.window == row->window)
            return l.text;
    }
    return {};
}

// The device window's IP-proxy panel and what it shows.
std::optional<Seen> panel(const Screen& s)
{
    auto p = s.find("IpAgentRunPageView", {}, "CloudPhoneWindow");
    return p && p->onScreen ? p : std::nullopt;
}

QString panelTime(const Screen& s)
{
    auto l = s.find("QLabel", "timeValueLbl", "CloudPhoneWindow");
    return l && l->onScreen ? l->text : QString();
}

// "当前IP:198.51.100.N": the address the panel shows, empty when none.
QString panelIp(const Screen& s)
{
    static const QRegularExpression ip(QStringLiteral("(\\d+\\.\\d+\\.\\d+\\.\\d+)"));
    auto row = s.find("QWidget", "currentIPWig", "CloudPhoneWindow");
    if (!row || !row->onScreen)
        return {};
    for (const Seen& l : s.all("QLabel", {}, "CloudPhoneWindow")) {
        if (l.onScreen && row->rect.contains(l.rect)) {
            const auto m = ip.match(l.text);
            if (m.hasMatch())
                return m.captured(1);
        }
    }
    return {};
}

}

TEST_F(Journey, IpProxyBoughtForADeviceAndItsIpChanged)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signIn(QStringLiteral("13700000008")));
    // Ticked on the device page: one selection for the whole client.
    ASSERT_NO_FATAL_FAILURE(tickDevice(kDevice));

    auto tab = waitSettled("the IP-proxy tab", [](const Screen& s) { return navTab(s, 2); });
    ASSERT_TRUE(tab);
    clickOn(*tab);

    // The services' cards say what they cost in the user's language, never a
    // raw service id.
    auto card = waitSettled("a service card with its price text", [](const Screen& s) -> std::optional<Seen> {
        auto desc = s.find("QLabel", "itemPriceDescLbl", "MainWindow");
        return desc && desc->onScreen && !desc->text.isEmpty() ? s.find("DevicePackageItem", {}, "MainWindow")
                                                                : std::nullopt;
    });
    ASSERT_TRUE(card);
    step("ip proxy page");
    for (const Seen& l : m_last.all("QLabel", {}, "MainWindow"))
        EXPECT_FALSE(l.onScreen && l.text.contains("ip_agent")) << "a raw id on screen: " << l.text.toStdString();

    // The page counts the device ticked on the device page.
    ASSERT_TRUE(waitScreen("one device ticked", [](const Screen& s) {
        auto n = s.find("QLabel", "deviceCountValueLbl", "MainWindow");
        return n && n->text.contains('1');
    }));

    // The device's row: its group opens with the arrow on its header.
    if (!pageRow(m_last)) {
        auto expand = waitSettled("the device's group arrow", [](const Screen& s) -> std::optional<Seen> {
            auto group = s.withText("QLabel", QStringLiteral("Idle farming"), false);
            for (const Seen& b : s.all("QAbstractButton", "expandbtn", "MainWindow")) {
                if (group && b.onScreen && std::abs(b.center().y() - group->center().y()) < group->rect.height())
                    return b;
            }
            return std::nullopt;
        });
        ASSERT_TRUE(expand);
        clickOn(*expand);
    }
    auto row = waitSettled(kDevice + "'s row", pageRow);
    ASSERT_TRUE(row);
    const QString before = pageTime(m_last);

    // The static proxies' card opens their packages: the seven-day one, then
    // the pay button once it is priced.
    auto service = m_last.holding("DevicePackageItem", QStringLiteral("静态IP代理"), "MainWindow");
    ASSERT_TRUE(service);
    clickOn(*service);
    auto package = waitSettled("the 7-day package", [](const Screen& s) {
        return s.holding("IpAgentPackageItem", QStringLiteral("7天"), "MainWindow");
    });
    ASSERT_TRUE(package);
    clickOn(*package);
    auto pay = waitSeen("an enabled pay button", [](const Screen& s) -> std::optional<Seen> {
        auto b = s.find("QAbstractButton", "pay", "MainWindow");
        return b && b->enabled && b->onScreen ? b : std::nullopt;
    });
    ASSERT_TRUE(pay);
    step("package chosen");
    picture("ip-proxy-page", *pay);
    clickOn(*pay);

    // The QR code is a picture a phone could scan, shown before the demo
    // payer pays; then the dialog says the order is paid.
    ASSERT_TRUE(waitSeen("the QR code picture", [](const Screen& s) -> std::optional<Seen> {
        auto code = s.find("QLabel", "qrcode");
        return code && code->onScreen && code->text.startsWith("[picture") ? code : std::nullopt;
    }));
    step("qr code");
    ASSERT_TRUE(waitSeen("the paid page", [](const Screen& s) -> std::optional<Seen> {
        auto l = s.find("QLabel", "paySuccess");
        return l && l->onScreen ? l : std::nullopt;
    }, 60000));
    step("paid");
    // The client offers to switch the new proxy on at once; a person agrees.
    auto enable = waitSettled("the offer to switch the proxy on", [](const Screen& s) {
        return s.withText("QAbstractButton", QStringLiteral("立即开启"));
    });
    ASSERT_TRUE(enable);
    clickOn(*enable);
    auto back = waitSeen("the payment's back button, the offer gone", [](const Screen& s) -> std::optional<Seen> {
        auto b = s.find("QAbstractButton", "back");
        return b && b->onScreen && !s.withText("QAbstractButton", QStringLiteral("立即开启")) ? b : std::nullopt;
    });
    ASSERT_TRUE(back);
    clickOn(*back);

    // The page shows the device's proxy time from now on.
    QString onPage;
    EXPECT_TRUE(waitScreen("the proxy's remaining time on the page", [&](const Screen& s) {
        onPage = pageTime(s);
        auto paid = s.find("QLabel", "paySuccess");
        return !onPage.isEmpty() && onPage != before && !(paid && paid->onScreen);
    })) << "before: " << before.toStdString() << ", now: " << onPage.toStdString();
    step("time on the page");

    // The device page's IP-proxy window lists the device as switched on, as
    // the pushes said, without a 刷新.
    auto devices = waitSeen("the device tab", [](const Screen& s) { return navTab(s, 0); });
    ASSERT_TRUE(devices);
    clickOn(*devices);
    auto ipAgent = waitSettled("the device page's IP代理 entry",
                               [](const Screen& s) { return s.find("QAbstractButton", "ipAgent", "MainWindow"); });
    ASSERT_TRUE(ipAgent);
    clickOn(*ipAgent);
    // Each state's list, once its radio button is on and the list shows the
    // device that tells it is filled: on, the device; off, Game-02 (no proxy).
    auto showList = [&](const QString& state, const QString& shows) {
        auto radio = waitSettled(state, [&](const Screen& s) { return s.withText("QRadioButton", state); });
        ASSERT_TRUE(radio);
        clickOn(*radio);
        ASSERT_TRUE(waitScreen(state + " listing " + shows, [&](const Screen& s) {
            auto r = s.withText("QRadioButton", state);
            return r && r->checked == 1 && s.holding("IpAgentDeviceWigItem", shows, "IpAgentOpWindow");
        }));
    };
    ASSERT_NO_FATAL_FAILURE(showList(QStringLiteral("已开启代理"), kDevice));
    step("ip proxy window");
    ASSERT_NO_FATAL_FAILURE(showList(QStringLiteral("未开启代理"), QStringLiteral("Game-02")));
    EXPECT_FALSE(m_last.holding("IpAgentDeviceWigItem", kDevice, "IpAgentOpWindow"))
        << kDevice.toStdString() << " is listed as off too";
    auto closeOp = waitSeen("the IP-proxy window's close button",
                            [](const Screen& s) { return s.find("QAbstractButton", "closebtn", "IpAgentOpWindow"); });
    ASSERT_TRUE(closeOp);
    clickOn(*closeOp);
    ASSERT_TRUE(waitScreen("the IP-proxy window closed", [](const Screen& s) { return !s.topLevel("IpAgentOpWindow"); }));

    // The device's window: its IP-proxy panel shows the same time.
    ASSERT_TRUE(openDevice(kDevice));
    auto button = waitSettled("the window's IP-proxy button",
                              [](const Screen& s) { return s.find("TextImageButton", "ipproxy", "CloudPhoneWindow"); });
    ASSERT_TRUE(button);
    clickOn(*button);
    ASSERT_TRUE(waitSettled("the IP-proxy panel", panel));
    ASSERT_TRUE(waitScreen("the remaining time in the panel", [&](const Screen& s) { return !panelTime(s).isEmpty(); }));
    step("panel");

    // Switched on after the payment, the proxy has an address; a change
    // gives it another.
    QString first;
    ASSERT_TRUE(waitScreen("the proxy's address", [&](const Screen& s) { return !(first = panelIp(s)).isEmpty(); }));
    auto change = waitSeen("the change button", [](const Screen& s) -> std::optional<Seen> {
        auto b = s.find("QAbstractButton", "changeIPBtn", "CloudPhoneWindow");
        return b && b->onScreen && b->enabled ? b : std::nullopt;
    });
    ASSERT_TRUE(change);
    clickOn(*change);
    // The network drops for a moment: the client asks first.
    auto confirm = waitSettled("the change's confirmation",
                               [](const Screen& s) { return s.find("QAbstractButton", "ok", "ConfirmDialog"); });
    ASSERT_TRUE(confirm);
    clickOn(*confirm);
    QString second;
    EXPECT_TRUE(waitScreen("another address", [&](const Screen& s) {
        second = panelIp(s);
        return !second.isEmpty() && second != first;
    })) << "still " << first.toStdString();
    step("ip changed");

    // After the change the page, shown again, and the panel agree on the
    // time left.
    auto main = waitSeen("the IP-proxy tab again", [](const Screen& s) { return navTab(s, 2); });
    ASSERT_TRUE(main);
    clickOn(*main);
    EXPECT_TRUE(waitScreen("the page and the panel agree after the change", [&](const Screen& s) {
        return !pageTime(s).isEmpty() && pageTime(s) == panelTime(s);
    })) << "page: " << pageTime(m_last).toStdString() << ", panel: " << panelTime(m_last).toStdString();
    step("times agree");
}
