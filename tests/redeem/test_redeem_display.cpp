// The redeem code display window as the view manager opens it: the codes one
// a line, the validity line, the copy button and the clipboard, the close
// that waits for a confirmation, and a paid order with codes opening it.
#include <algorithm>
#include <string>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "../purchase/PurchaseFixture.h"
#include "../view/ViewTestSupport.h"
#include "LogCapture.h"
#include "RedeemCodeDisplayWindow.h"
#include "ToastWindow.h"
#include "ViewTypes.h"
#include "ZorViewManagerImpl.h"

namespace {

// Takes the context as an argument because the expected texts come from both the window's and the
// view model's translations.
QString tr(const char* context, const char* text)
{
    return QCoreApplication::translate(context, text);
}

ZorViewManagerImpl* manager()
{
    return dynamic_cast<ZorViewManagerImpl*>(ZorApplication::instance()->viewManager().get());
}

// Only visible windows count, so a window that is closed but not yet deleted is not taken for an
// open one.
std::vector<RedeemCodeDisplayWindow*> openWindows()
{
    std::vector<RedeemCodeDisplayWindow*> out;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<RedeemCodeDisplayWindow*>(w); window && window->isVisible())
            out.push_back(window);
    }
    return out;
}

OpenParams paramsWith(std::string codes)
{
    // The codes go in as a JSON text under "exchange_codes"; the other three keys are fixed, so
    // the validity line is the same in every test.
    return { { "exchange_codes", std::move(codes) },
             { "expire_time", "20270113-10:30" },
             { "recharge", "30" },
             { "recharge_type", "Standard" } };
}

}

class RedeemCodeDisplay : public PurchaseFixture {
protected:
    void SetUp() override
    {
        PurchaseFixture::SetUp();
        ToastWindow::setCloseInterval(60000);
    }

    void TearDown() override
    {
        manager()->closeAllViews();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // A close on a display window can leave a confirmation dialog open, so those are
            // closed here along with toasts.
            if (qobject_cast<ConfirmDialog*>(w) || qobject_cast<ToastWindow*>(w))
                w->close();
        }
        ViewTest::flushDeletes();
        ToastWindow::setCloseInterval(ToastWindow::kDefaultCloseInterval);
        PurchaseFixture::TearDown();
    }

    // Opens one more window as the purchase model does and returns it.
    RedeemCodeDisplayWindow* open(OpenParams params)
    {
        // Compares the visible windows before and after the route to find the new one; if none
        // appeared, the EXPECT fails and nullptr is returned for the caller's ASSERT.
        const auto before = openWindows();
        manager()->Route(ViewType::RedeemCodeDisplay, std::move(params), 0, false);
        const auto after = openWindows();
        EXPECT_EQ(after.size(), before.size() + 1);
        for (auto* w : after)
            if (std::find(before.begin(), before.end(), w) == before.end())
                return w;
        return nullptr;
    }
};

TEST_F(RedeemCodeDisplay, ShowsAndCopiesTheCodes)
{
    struct Case {
        const char* name;
        std::string param;
        // The expected text is the codes joined with "\n", or empty when the parameter is not a
        // JSON array of strings.
        QString shown; // also what the clipboard gets
    };
    const std::vector<Case> cases = {
        { "one code", R"(["AAAA-1111"])", "AAAA-1111" },
        { "three codes", R"(["AAAA-1111","BBBB-2222","CCCC-3333"])", "AAAA-1111\nBBBB-2222\nCCCC-3333" },
        { "markup stays text", R"(["<b>X</b>","Y&amp;"])", "<b>X</b>\nY&amp;" },
        { "not an array", R"({"codes":["A"]})", "" },
        { "not strings", R"([1,2])", "" },
        { "missing", "", "" },
    };
    for (const auto& c : cases) {
        OpenParams params = paramsWith(c.param);
        // An empty parameter stands for the "missing" case, so the key is removed rather than sent
        // empty.
        if (c.param.empty())
            params.erase("exchange_codes");
        QPointer<RedeemCodeDisplayWindow> window = open(params);
        ASSERT_TRUE(window) << c.name;
        EXPECT_EQ(window->codeEdit()->toPlainText(), c.shown) << c.name;
        EXPECT_TRUE(window->codeEdit()->isReadOnly());

        // Seeding the clipboard with "before" shows that the copy overwrites it, even where the
        // copied text is empty.
        QApplication::clipboard()->setText("before", QClipboard::Clipboard);
        QTest::mouseClick(window->copyButton(), Qt::LeftButton);
        EXPECT_EQ(QApplication::clipboard()->text(QClipboard::Clipboard), c.shown) << c.name;
        EXPECT_TRUE(ViewTest::toastTexts().contains(tr("RedeemCodeDisplayWindow", "Copy success"))) << c.name;
        // Each case closes its window and flushes deletes, so the next case's open sees exactly
        // one new window.
        manager()->closeAllViews();
        ViewTest::flushDeletes();
    }
}

TEST_F(RedeemCodeDisplay, UnreadableCodesAreLoggedWithoutThem)
{
    LogCapture log;
    // The second string is never closed, so the JSON cannot be parsed.
    QPointer<RedeemCodeDisplayWindow> window = open(paramsWith(R"(["SECRET-CODE-1", "SECRET-CODE-2)"));
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->codeEdit()->toPlainText().isEmpty());
    // Exactly one error line carries the view model's tag, and no part of the codes may appear in
    // it.
    EXPECT_EQ(log.count("error|RedeemCodeDisplayViewModel::init|"), 1u) << log.text();
    EXPECT_FALSE(log.contains("SECRET")) << log.text();
    // The validity line is there all the same.
    EXPECT_TRUE(window->validityLabel()->text().contains("20270113-10:30"));
}

TEST_F(RedeemCodeDisplay, ValidityLine)
{
    QPointer<RedeemCodeDisplayWindow> window = open(paramsWith(R"(["A"])"));
    ASSERT_TRUE(window);
    // The type part is "%1-%2 days" filled with "Standard" and "30", which gives "Standard-30
    // days" untranslated.
    const QString type = tr("RedeemCodeDisplayViewModel", "%1-%2 days").arg("Standard", "30");
    EXPECT_EQ(window->validityLabel()->text(),
              tr("RedeemCodeDisplayWindow",
                 "The above redemption code can be used for redemption:<font color=#6D52F7>%1</font><br>Valid "
                 "until:<font color=#6D52F7>%2</font> Please use it before the validity period")
                  .arg(type, "20270113-10:30"));

    // Names from the server are escaped before they go into the rich text.
    OpenParams odd = paramsWith(R"(["A"])");
    // A markup type and no expiry time: the label must show the tags escaped rather than render
    // them.
    odd["recharge_type"] = "<i>Pro</i>";
    odd.erase("expire_time");
    QPointer<RedeemCodeDisplayWindow> second = open(odd);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->validityLabel()->text().contains("&lt;i&gt;Pro&lt;/i&gt;"));
    EXPECT_FALSE(second->validityLabel()->text().contains("<i>"));
}

TEST_F(RedeemCodeDisplay, ClosesOnlyAfterConfirmation)
{
    QPointer<RedeemCodeDisplayWindow> window = open(paramsWith(R"(["AAAA-1111"])"));
    // A second window shows that confirming a close affects only the window it was asked for.
    QPointer<RedeemCodeDisplayWindow> other = open(paramsWith(R"(["BBBB-2222"])"));
    ASSERT_TRUE(window && other);
    auto* closeButton = window->findChild<QPushButton*>("closebtn");
    ASSERT_TRUE(closeButton);

    // Cancel: the window stays with its codes.
    QTest::mouseClick(closeButton, Qt::LeftButton);
    QPointer<ConfirmDialog> dialog = ViewTest::visibleConfirmDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->findChild<QLabel*>("content")->text(),
              tr("RedeemCodeDisplayViewModel", "After leaving this page, you will not be able to check the "
                                               "redemption code. Have you copied it?"));
    // The dialog must offer cancel, since the test then uses it to keep the window.
    EXPECT_TRUE(dialog->findChild<QPushButton*>("cancel")->isVisibleTo(dialog));
    QTest::mouseClick(dialog->findChild<QPushButton*>("cancel"), Qt::LeftButton);
    // Flushing deletes lets a dialog scheduled for deletion go before the check that none is
    // visible.
    ViewTest::flushDeletes();
    EXPECT_FALSE(ViewTest::visibleConfirmDialog());
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->codeEdit()->toPlainText(), "AAAA-1111");

    // Any other close request asks too; OK closes this window alone.
    window->close();
    dialog = ViewTest::visibleConfirmDialog();
    ASSERT_TRUE(dialog);
    QTest::mouseClick(dialog->findChild<QPushButton*>("ok"), Qt::LeftButton);
    ViewTest::flushDeletes();
    // The QPointer reads as null once OK has closed and deleted the window.
    EXPECT_FALSE(window);
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->isVisible());
    EXPECT_EQ(other->codeEdit()->toPlainText(), "BBBB-2222");
}

TEST_F(RedeemCodeDisplay, APaidOrderWithCodesOpensItsWindow)
{
    // The push channel has to be open before paying, since the paid order's codes reach the client
    // through it.
    openPushChannel();
    LogCapture log;
    purchases.setExchangeCodes({ "PAID-AAAA-1", "PAID-BBBB-2" });
    GenerateOrderParams params;
    params.recharge_id = "rc-std-90";
    params.count = 2;
    auto [made, order] = await<Purchase::GenerateOrder::Res>([&](auto cb) { model->generateOrder(params, cb); });
    ASSERT_TRUE(made.success);
    ASSERT_TRUE(purchases.pay(order.qrcode_info.id));
    // The window opens with no call from the test, only from the paid order arriving, so the test
    // polls for up to 15000 ms.
    ASSERT_TRUE(TestEnv::waitFor([] { return openWindows().size() == 1; }, 15000));
    EXPECT_EQ(openWindows().front()->codeEdit()->toPlainText(), "PAID-AAAA-1\nPAID-BBBB-2");
    EXPECT_FALSE(openWindows().front()->validityLabel()->text().isEmpty());
    // The codes must reach the window without being written to the log on the way.
    EXPECT_FALSE(log.contains("PAID-")) << "codes reached the log";
}
