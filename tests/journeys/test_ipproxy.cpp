// The IP proxy as the README walks it: a person ticks a device on the device
// page, finds it ticked on the main window's IP-proxy tab, picks a package
// and pays with the QR code; the client switches the proxy on; the device's
// window shows its address, changes it, and agrees with the page on the time
// left.
#include <cstdlib>
#include <functional>

#include <QColor>
#include <QImage>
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

// The price bar: how many devices it counts, its total (the service card
// shows its lowest price the same way), its pay button.
QString barLabel(const Screen& s, const QString& name)
{
    auto bar = s.find("IpAgentPriceView", {}, "MainWindow");
    if (!bar || !bar->onScreen)
        return {};
    for (const Seen& l : s.all("QLabel", name, "MainWindow")) {
        if (l.onScreen && l.window == bar->window && bar->rect.contains(l.rect))
            return l.text;
    }
    return {};
}

QString barCount(const Screen& s)
{
    return barLabel(s, "deviceCountValueLbl");
}

QString barTotal(const Screen& s)
{
    return barLabel(s, "totalValueLbl");
}

std::optional<Seen> payButton(const Screen& s)
{
    auto b = s.find("QAbstractButton", "pay", "MainWindow");
    return b && b->onScreen ? b : std::nullopt;
}

// An amount as shown ("¥9.90", "19.80", "0") in cents; -1 when it shows none.
long long cents(const QString& shown)
{
    static const QRegularExpression amount(QStringLiteral("(\\d+)(?:\\.(\\d{1,2}))?"));
    const auto m = amount.match(shown);
    if (!m.hasMatch())
        return -1;
    return m.captured(1).toLongLong() * 100 + m.captured(2).leftJustified(2, '0').toLongLong();
}

// The seven-day package's card and the price it shows.
std::optional<Seen> sevenDays(const Screen& s)
{
    auto card = s.holding("IpAgentPackageItem", QStringLiteral("7天"), "MainWindow");
    return card && card->onScreen ? card : std::nullopt;
}

long long cardPrice(const Screen& s, const Seen& card)
{
    for (const Seen& l : s.all("QLabel", "price", "MainWindow")) {
        if (l.onScreen && card.rect.contains(l.rect) && l.window == card.window)
            return cents(l.text);
    }
    return -1;
}

// The payment dialog's QR code, once it is a picture.
std::optional<Seen> qrCode(const Screen& s)
{
    auto code = s.find("QLabel", "qrcode");
    return code && code->onScreen && code->text.startsWith("[picture") ? code : std::nullopt;
}

int distance(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// The orders the stand-in printed since the mark: "ip proxy order: <recharge
// id> for <ids>".
QList<QByteArray> ordersPrinted(StandIn& standin, int mark)
{
    QList<QByteArray> placed;
    for (const QByteArray& line : standin.out().mid(mark).split('\n')) {
        if (line.contains("ip proxy order:"))
            placed << line;
    }
    return placed;
}

// How many devices a printed order names.
int devicesOrdered(const QByteArray& line)
{
    return line.mid(line.indexOf(" for ") + 5).split(',').size();
}

// The bar with nothing to pay: that many devices counted, total 0, 支付 off.
bool nothingToPay(const Screen& s, const QString& count)
{
    auto pay = payButton(s);
    return pay && !pay->enabled && barCount(s) == count && barTotal(s) == "0";
}

// 支付 once it is on, with that many devices counted and that total.
std::optional<Seen> payable(const Screen& s, const QString& count, long long total)
{
    auto pay = payButton(s);
    return pay && pay->enabled && barCount(s) == count && cents(barTotal(s)) == total ? pay : std::nullopt;
}

std::optional<Seen> staticProxies(const Screen& s)
{
    auto card = s.holding("DevicePackageItem", QStringLiteral("静态IP代理"), "MainWindow");
    return card && card->onScreen ? card : std::nullopt;
}

using Find = std::function<std::optional<Seen>(const Screen&)>;

// A journey's own moves, lent to the steps the IP-proxy journeys share.
struct Moves {
    std::function<std::optional<Seen>(const QString&, const Find&, int ms)> waitSeen;
    std::function<std::optional<Seen>(const QString&, const Find&)> waitSettled;
    std::function<void(const Seen&)> clickOn;
    std::function<void(const QString&)> tickDevice;
};

// The IP-proxy tab, the static proxies' card: their 7-day package.
std::optional<Seen> openSevenDays(const Moves& m)
{
    auto tab = m.waitSettled("the IP-proxy tab", [](const Screen& s) { return navTab(s, 2); });
    if (!tab)
        return std::nullopt;
    m.clickOn(*tab);
    auto service = m.waitSettled("the static proxies' card", staticProxies);
    if (!service)
        return std::nullopt;
    m.clickOn(*service);
    return m.waitSettled("the 7-day package", sevenDays);
}

// On the device page another device is ticked; then the IP-proxy tab again.
bool tickAnotherOnTheDevicePage(const Moves& m, const QString& name)
{
    auto devices = m.waitSeen("the device tab", [](const Screen& s) { return navTab(s, 0); }, 30000);
    if (!devices)
        return false;
    m.clickOn(*devices);
    m.tickDevice(name);
    auto tab = m.waitSeen("the IP-proxy tab", [](const Screen& s) { return navTab(s, 2); }, 30000);
    if (!tab)
        return false;
    m.clickOn(*tab);
    return true;
}

// Pays with 支付, agreeing to the question a package that outlasts a device
// asks before its QR code, and waits until the demo payer has paid, so that
// the payment's pushes reach no later journey; the orders the stand-in
// printed since the mark.
QList<QByteArray> payAndWaitPaid(const Moves& m, StandIn& standin, const Seen& pay, int mark)
{
    m.clickOn(pay);
    auto next = m.waitSeen("the QR code or the question before it", [](const Screen& s) -> std::optional<Seen> {
        auto ok = s.find("QAbstractButton", "ok", "ConfirmDialog");
        return ok && ok->onScreen ? ok : qrCode(s);
    }, 30000);
    if (!next)
        return {};
    if (next->name == "ok")
        m.clickOn(*next);
    if (!m.waitSeen("the QR code picture", qrCode, 30000))
        return {};
    const bool paid = m.waitSeen("the paid page", [](const Screen& s) -> std::optional<Seen> {
        auto l = s.find("QLabel", "paySuccess");
        return l && l->onScreen ? l : std::nullopt;
    }, 60000).has_value();
    if (!paid || !TestEnv::waitFor([&] { return standin.printed("ip proxy order:", mark); }, 30000))
        return {};
    return ordersPrinted(standin, mark);
}

}

// A package priced for the devices ticked then is not left chosen, nor its
// total payable, once the ticks changed on the device page: the page shown
// again has no card chosen, the bar shows 0 with 支付 off and a click on it
// orders nothing; the card chosen anew is priced for every ticked device.
TEST_F(Journey, IpProxyTotalOfAnEarlierTickIsNotPayable)
{
    const Moves moves { [this](const QString& w, const Find& f, int ms) { return waitSeen(w, f, ms); },
                        [this](const QString& w, const Find& f) { return waitSettled(w, f); },
                        [this](const Seen& seen) { clickOn(seen); }, [this](const QString& n) { tickDevice(n); } };
    startClient();
    ASSERT_NO_FATAL_FAILURE(signIn(QStringLiteral("13700000041")));
    ASSERT_NO_FATAL_FAILURE(tickDevice(QStringLiteral("Game-02")));
    auto card = openSevenDays(moves);
    ASSERT_TRUE(card);
    const long long unit = cardPrice(m_last, *card);
    ASSERT_GT(unit, 0) << "the card shows no price";

    // Whether a card is chosen shows only in its picture: its mean colour,
    // once two shots agree, before and after the click.
    const QString shot = TestEnv::root() + "/card-shade.png";
    auto shade = [&](const QRect& area) {
        QColor now, before;
        TestEnv::waitFor([&] {
            client().look(); // what the last look saw is drawn by now
            before = now;
            if (!desktop().screenshot(shot))
                return false;
            const QImage image = QImage(shot).convertToFormat(QImage::Format_RGB32).copy(area);
            long long r = 0, g = 0, b = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb p = image.pixel(x, y);
                    r += qRed(p), g += qGreen(p), b += qBlue(p);
                }
            }
            const long long n = std::max(1, image.width() * image.height());
            now = QColor(int(r / n), int(g / n), int(b / n));
            return now == before;
        }, 10000);
        return now;
    };
    const QColor plain = shade(card->rect);
    clickOn(*card);
    ASSERT_TRUE(waitSeen("priced for one device, 支付 on", [&](const Screen& s) { return payable(s, "1", unit); }))
        << "count " << barCount(m_last).toStdString() << ", total " << barTotal(m_last).toStdString();
    const QColor chosen = shade(card->rect);
    ASSERT_GT(distance(plain, chosen), 30) << "a chosen card looks like the others";
    step("priced for one");

    ASSERT_TRUE(tickAnotherOnTheDevicePage(moves, QStringLiteral("Game-03")));

    // Back on the page: the packages afresh, none chosen; the bar counts both
    // devices and has nothing to pay.
    auto idle = [](const Screen& s) { return sevenDays(s) && nothingToPay(s, "2"); };
    ASSERT_TRUE(waitScreen("the page afresh: two devices, total 0, 支付 off", idle))
        << "count " << barCount(m_last).toStdString() << ", total " << barTotal(m_last).toStdString();
    card = waitSettled("the 7-day package again", sevenDays);
    ASSERT_TRUE(card);
    const QColor now = shade(card->rect);
    EXPECT_LT(distance(now, plain), distance(now, chosen)) << "the card still looks chosen";
    step("page afresh");

    // 支付 takes no click: nothing opens, nothing is ordered.
    auto pay = payButton(m_last);
    ASSERT_TRUE(pay);
    const int mark = standin().mark();
    clickOn(*pay);
    EXPECT_TRUE(waitScreen("still nothing to pay", idle));

    // The card chosen anew is priced for both devices.
    clickOn(*card);
    pay = waitSeen("priced for two devices, 支付 on", [&](const Screen& s) { return payable(s, "2", 2 * unit); });
    ASSERT_TRUE(pay) << "count " << barCount(m_last).toStdString() << ", total " << barTotal(m_last).toStdString();
    step("priced for two");
    // Paid now: the stand-in prints each order it takes, so the one order
    // since the disabled click, for both devices, is this one.
    const QList<QByteArray> placed = payAndWaitPaid(moves, standin(), *pay, mark);
    ASSERT_EQ(placed.size(), 1) << "the disabled 支付 placed an order too, or none was paid";
    EXPECT_EQ(devicesOrdered(placed[0]), 2) << placed[0].toStdString();
}

// 返回 from the packages leaves no package chosen: the bar has nothing to
// pay, and ticks changed on the device page later are counted but priced at
// nothing; 支付 stays off and orders nothing until a package on screen is
// chosen.
TEST_F(Journey, IpProxyBackForgetsTheChosenPackage)
{
    const Moves moves { [this](const QString& w, const Find& f, int ms) { return waitSeen(w, f, ms); },
                        [this](const QString& w, const Find& f) { return waitSettled(w, f); },
                        [this](const Seen& seen) { clickOn(seen); }, [this](const QString& n) { tickDevice(n); } };
    startClient();
    ASSERT_NO_FATAL_FAILURE(signIn(QStringLiteral("13700000044")));
    ASSERT_NO_FATAL_FAILURE(tickDevice(QStringLiteral("Game-02")));
    auto card = openSevenDays(moves);
    ASSERT_TRUE(card);
    const long long unit = cardPrice(m_last, *card);
    ASSERT_GT(unit, 0) << "the card shows no price";
    clickOn(*card);
    ASSERT_TRUE(waitSeen("priced for one device, 支付 on", [&](const Screen& s) { return payable(s, "1", unit); }))
        << "count " << barCount(m_last).toStdString() << ", total " << barTotal(m_last).toStdString();
    step("priced for one");

    // 返回: the services, no package on show, nothing to pay.
    auto back = waitSeen("the packages' 返回", [](const Screen& s) -> std::optional<Seen> {
        auto b = s.find("QAbstractButton", "backListView", "MainWindow");
        return b && b->onScreen ? b : std::nullopt;
    });
    ASSERT_TRUE(back);
    const int mark = standin().mark();
    clickOn(*back);
    auto servicesIdle = [](const QString& count) {
        return [count](const Screen& s) { return staticProxies(s) && !sevenDays(s) && nothingToPay(s, count); };
    };
    ASSERT_TRUE(waitScreen("the services, total 0, 支付 off", servicesIdle("1")))
        << "count " << barCount(m_last).toStdString() << ", total " << barTotal(m_last).toStdString();
    step("back to the services");

    // The page shown again counts the device ticked meanwhile, with nothing
    // to pay.
    ASSERT_TRUE(tickAnotherOnTheDevicePage(moves, QStringLiteral("Game-03")));
    ASSERT_TRUE(waitScreen("the services: two devices, total 0, 支付 off", servicesIdle("2")))
        << "count " << barCount(m_last).toStdString() << ", total " << barTotal(m_last).toStdString();
    step("two devices, nothing to pay");

    // 支付 takes no click: nothing opens.
    auto pay = payButton(m_last);
    ASSERT_TRUE(pay);
    clickOn(*pay);
    EXPECT_TRUE(waitScreen("still nothing to pay, nothing opened", [&](const Screen& s) {
        auto question = s.find("QAbstractButton", "ok", "ConfirmDialog");
        return servicesIdle("2")(s) && !qrCode(s) && !(question && question->onScreen);
    }));

    // The package chosen on screen now is priced for both and paid; the
    // stand-in prints each order it takes, so this one is the only one since
    // 返回.
    card = openSevenDays(moves);
    ASSERT_TRUE(card);
    clickOn(*card);
    pay = waitSeen("priced for two devices, 支付 on", [&](const Screen& s) { return payable(s, "2", 2 * unit); });
    ASSERT_TRUE(pay) << "count " << barCount(m_last).toStdString() << ", total " << barTotal(m_last).toStdString();
    const QList<QByteArray> placed = payAndWaitPaid(moves, standin(), *pay, mark);
    ASSERT_EQ(placed.size(), 1) << "a package off screen was ordered, or none was paid";
    EXPECT_EQ(devicesOrdered(placed[0]), 2) << placed[0].toStdString();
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
    auto package = waitSettled("the 7-day package", sevenDays);
    ASSERT_TRUE(package);
    clickOn(*package);
    auto pay = waitSeen("an enabled pay button", [](const Screen& s) -> std::optional<Seen> {
        auto b = payButton(s);
        return b && b->enabled ? b : std::nullopt;
    });
    ASSERT_TRUE(pay);
    step("package chosen");
    picture("ip-proxy-page", *pay);
    clickOn(*pay);

    // The QR code is a picture a phone could scan, shown before the demo
    // payer pays; then the dialog says the order is paid.
    ASSERT_TRUE(waitSeen("the QR code picture", qrCode));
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
