// Getting a device as the README says: buying one on the purchase tab (the
// QR code shows, the demo payer pays, the device appears) and redeeming a
// demo code in the redeem centre.
#include <QRegularExpression>

#include "Journey.h"
#include "TestEnv.h"

using namespace Journeys;

namespace {

// "我的设备(N)": how many devices the device page lists in all.
int deviceCount(const Screen& s)
{
    // The pattern must match the whole label text, so "我的设备(3)" yields 3 while any other groupname
    // label is passed over; being static, it is built once for all calls.
    static const QRegularExpression counted(QStringLiteral("^我的设备\\((\\d+)\\)$"));
    // Several groupname labels may be listed, and the first one whose text matches gives the
    // count.
    for (const Seen& l : s.all("QLabel", "groupname", "MainWindow")) {
        const auto m = counted.match(l.text);
        if (m.hasMatch())
            return m.captured(1).toInt();
    }
    // -1 means that no label matched; callers keep waiting until the count is 0 or more.
    return -1;
}

}

TEST_F(Journey, BuyADeviceWithTheQrCode)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signIn(QStringLiteral("13700000003")));

    // The navigation tabs are counted from 0: tab 1 is taken as the purchase tab, and tab 0 is the
    // device tab below.
    auto purchase = waitSettled("the purchase tab", [](const Screen& s) { return navTab(s, 1); });
    ASSERT_TRUE(purchase);
    clickOn(*purchase);
    auto pay = waitSeen("a priced payment page", [](const Screen& s) -> std::optional<Seen> {
        auto money = s.find("QLabel", "money", "MainWindow");
        auto button = s.find("QAbstractButton", "pay", "MainWindow");
        // The page counts as ready only once a price shows and the pay button is enabled, so the
        // click never lands on a page still without its price.
        if (!money || money->text.isEmpty() || !button || !button->enabled)
            return std::nullopt;
        return button;
    });
    ASSERT_TRUE(pay);
    // Beside the price the price before discount shows, struck through.
    EXPECT_TRUE(waitScreen("the price before discount", [](const Screen& s) {
        auto before = s.find("QLabel", "beforediscountmoney", "MainWindow");
        // The text must start with the fullwidth currency sign U+FFE5.
        return before && before->text.startsWith(QStringLiteral("\uFFE5"));
    }));
    step("payment page");

    const int mark = standin().mark();
    clickOn(*pay);
    // The QR code is a picture, shown before the payer has scanned it; then
    // the stand-in's payer pays.
    const QRegularExpression line(QStringLiteral("^bought: \\S+ \\(([^,]+),"), QRegularExpression::MultilineOption);
    // The pattern's first group is the text between "(" and the first comma, taken as the bought
    // device's name; for example "bought: x (Game-05, ..." gives "Game-05".
    QString bought;
    bool qrShown = false;
    ASSERT_TRUE(TestEnv::waitFor(
        [&] {
            // The screen is checked only until the code has been seen once, so the step and
            // picture are taken a single time while polling goes on.
            if (!qrShown) {
                m_last = client().look();
                auto code = m_last.find("QLabel", "qrcode");
                qrShown = code && code->text.startsWith("[picture");
                if (qrShown) {
                    step("qr code");
                    picture("payment-page", *code);
                }
            }
            // Each poll rereads all the output since the mark, so a line that is printed across
            // two polls still matches once it is whole.
            const auto m = line.match(QString::fromUtf8(standin().out().mid(mark)));
            if (m.hasMatch())
                bought = m.captured(1);
            // The wait ends on the sale line alone; whether the QR code showed is asserted at the
            // end, after the device has been looked for.
            return m.hasMatch();
        },
        60000))
        << "the stand-in sold nothing";
    step("paid");

    // Back on the device page, the new device has its tile.
    if (auto back = waitSeen("the payment's back button",
                             [](const Screen& s) { return s.withText("QAbstractButton", QStringLiteral("返回")); }))
        clickOn(*back);
    // Whether or not a back button turned up, the device tab is clicked to reach the device page.
    auto devices = waitSeen("the device tab", [](const Screen& s) { return navTab(s, 0); });
    ASSERT_TRUE(devices);
    clickOn(*devices);
    EXPECT_TRUE(waitSeen("the bought device " + bought, [&](const Screen& s) { return s.holding("DeviceThumbnailItemView", bought); }));
    step("device appeared");
    EXPECT_TRUE(qrShown) << "no QR code picture was on screen before the order was paid";
}

TEST_F(Journey, RedeemACodeForANewDevice)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signIn(QStringLiteral("13700000004")));
    // The lambda stores each reading, so before holds the first count of 0 or more.
    int before = -1;
    ASSERT_TRUE(waitScreen("the device count", [&](const Screen& s) { return (before = deviceCount(s)) >= 0; }));

    auto avatar = waitSettled("the avatar button",
                              [](const Screen& s) { return s.find("QAbstractButton", "avatarbtn", "MainWindow"); });
    ASSERT_TRUE(avatar);
    clickOn(*avatar);
    auto entry = waitSeen("the redeem centre entry",
                          [](const Screen& s) { return s.withText("QAction", QStringLiteral("兑换中心")); });
    ASSERT_TRUE(entry);
    step("avatar menu");
    clickOn(*entry);

    // The editor is looked for only inside the redeem page, so no other plain text edit can be
    // clicked.
    auto editor = waitSettled("the code editor", [](const Screen& s) -> std::optional<Seen> {
        auto page = s.find("RedeemCenterAddNewView");
        return page ? s.inside(*page, "QPlainTextEdit") : std::nullopt;
    });
    ASSERT_TRUE(editor);
    clickOn(*editor);
    ASSERT_TRUE(desktop().type("TXNEW-STD-30A"));
    auto send = waitSeen("the redeem button", [](const Screen& s) -> std::optional<Seen> {
        auto page = s.find("RedeemCenterAddNewView");
        auto editor = page ? s.inside(*page, "QPlainTextEdit") : std::nullopt;
        auto button = s.find("QAbstractButton", "btn", "RedeemCenterWindow");
        // The button is clicked only after the typed code has reached the editor and the button is
        // enabled.
        return editor && editor->text.contains("TXNEW-STD-30A") && button && button->enabled ? button : std::nullopt;
    });
    ASSERT_TRUE(send);
    step("code typed");
    clickOn(*send);

    // Exactly one device more is required; a count that stays the same or rises by two fails after
    // 60 seconds.
    EXPECT_TRUE(waitScreen("one device more on the device page",
                           [&](const Screen& s) { return deviceCount(s) == before + 1; }, 60000))
        << "before: " << before;
    step("redeemed");
    // The code stays in the editor after the answer.
    EXPECT_TRUE(waitScreen("the code still in the editor", [](const Screen& s) {
        auto page = s.find("RedeemCenterAddNewView");
        auto editor = page ? s.inside(*page, "QPlainTextEdit") : std::nullopt;
        return editor && editor->text.contains("TXNEW-STD-30A");
    }));
}
