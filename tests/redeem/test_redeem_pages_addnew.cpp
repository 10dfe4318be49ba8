// The redeem centre's "Add Devices" page against the redeemer-in: the speed test
// runs once for the regions, mixed batches mark the refused codes and add the
// granted devices to the device list, and the codes never reach the log.
#include <algorithm>
#include <string>
#include <vector>

#include <QLabel>
#include <QPushButton>
#include <QtTest/QTest>

#include "LogCapture.h"
#include "RedeemCenterAddNewView.h"
#include "RedeemCodeTextEdit.h"
#include "test_redeem_pages_fixture.h"

using nlohmann::json;
using namespace RedeemPages;

namespace {

class RedeemCenterAddNewTest : public Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        setDevices({ { "own-1" } });
        page = open<RedeemCenterAddNewView>();
    }

    // Types the text into the editor and presses OK.
    void enter(const QString& text)
    {
        page->editor()->setPlainText(text);
        QTest::mouseClick(page->okButton(), Qt::LeftButton);
    }

    // Waits for the n-th exchange request and for its answer to be shown.
    json awaitExchange(size_t n)
    {
        EXPECT_TRUE(TestEnv::waitFor([&] { return server.requestsTo(kNewDevicesPath).size() >= n; }, 20000))
            << "no exchange request";
        EXPECT_TRUE(TestEnv::waitFor([&] { return !hostOf(page)->loadingWindow(); }, 15000)) << "overlay stays";
        const auto sent = server.requestsTo(kNewDevicesPath);
        return sent.size() >= n ? sent[n - 1].json() : json();
    }

    bool hasDevice(const std::string& id) const
    {
        const auto all = devices->allDevices();
        return std::any_of(all.begin(), all.end(), [&](const auto& d) { return d.id == id; });
    }

    RedeemCenterAddNewView* page = nullptr;
};

}

TEST_F(RedeemCenterAddNewTest, MixedBatchMarksTheRefusedCodesAndListsTheGrantedDevices)
{
    EXPECT_TRUE(page->noteLabel()->text().startsWith(
        tr("RedeemCenterAddNewView",
           "Note:<br>Multiple redemption codes are supported at the same time (up to %1)<br>")
            .arg(100)))
        << page->noteLabel()->text().toStdString();
    enter(" TXNEW-STD-30A \nTXUSED-0001\r\n\ntx new 1\nTXNEW-STD-30B\nTXEXPIRED-0001\nTXNEW-STD-30A\n");
    EXPECT_TRUE(hostOf(page)->loadingWindow()) << "the overlay covers the speed test";
    const json body = awaitExchange(1);
    // Trimmed, empty lines dropped, a repeated code sent again (the server
    // judges it); regions fastest first.
    EXPECT_EQ(body["codes"], json({ "TXNEW-STD-30A", "TXUSED-0001", "tx new 1", "TXNEW-STD-30B", "TXEXPIRED-0001",
                                    "TXNEW-STD-30A" }));
    EXPECT_EQ(body["regions"], json({ "fast", "slow" }));
    EXPECT_EQ(speed.listRequests(), 1);

    EXPECT_TRUE(toastShown(QStringLiteral("兑换成功，新增2台设备")));
    const QStringList refused = page->editor()->invalidCodes();
    EXPECT_TRUE(refused.contains("TXUSED-0001") && refused.contains("tx new 1") && refused.contains("TXEXPIRED-0001"))
        << refused.join(',').toStdString();
    // The granted devices reach the device list; the text stays as typed,
    // the refused lines marked, for correcting.
    EXPECT_TRUE(TestEnv::waitFor([&] { return hasDevice("rdm-1") && hasDevice("rdm-2"); }, 15000));
    EXPECT_TRUE(hasDevice("own-1"));
    EXPECT_EQ(page->editor()->toPlainText(),
              " TXNEW-STD-30A \nTXUSED-0001\n\ntx new 1\nTXNEW-STD-30B\nTXEXPIRED-0001\nTXNEW-STD-30A\n");

    // Fixing the text clears the marks; the second OK reuses the regions.
    closeToasts();
    enter("TXNEW-STD-30C");
    EXPECT_TRUE(page->editor()->invalidCodes().isEmpty());
    const json second = awaitExchange(2);
    EXPECT_EQ(second["codes"], json({ "TXNEW-STD-30C" }));
    EXPECT_EQ(second["regions"], json({ "fast", "slow" }));
    EXPECT_EQ(speed.listRequests(), 1) << "no second speed test";
    EXPECT_TRUE(toastShown(QStringLiteral("兑换成功，新增1台设备")));
    EXPECT_TRUE(page->editor()->invalidCodes().isEmpty());
    EXPECT_TRUE(TestEnv::waitFor([&] { return hasDevice("rdm-3"); }, 15000));
    EXPECT_EQ(page->editor()->toPlainText(), "TXNEW-STD-30C") << "the text stays after a success";
}

TEST_F(RedeemCenterAddNewTest, AllRefusedShowsTheServerMessageAndMarksEveryCode)
{
    server.clearRequests();
    enter("TXUSED-0001\nTXREN-STD-30A");
    awaitExchange(1);
    EXPECT_TRUE(toastShown(QStringLiteral("兑换码无效")));
    // A renewal code does not add a device either.
    EXPECT_EQ(page->editor()->invalidCodes(), QStringList({ "TXUSED-0001", "TXREN-STD-30A" }));
    EXPECT_FALSE(hasDevice("rdm-1"));

    // A fault of the server's own, with no list: earlier marks go.
    redeemer.fail(StandIn::RedeemService::Route::NewDevices, 500, 50000, "Service busy");
    closeToasts();
    QTest::mouseClick(page->okButton(), Qt::LeftButton);
    awaitExchange(2);
    EXPECT_TRUE(toastShown(QStringLiteral("Service busy")));
    EXPECT_TRUE(page->editor()->invalidCodes().isEmpty());
}

TEST_F(RedeemCenterAddNewTest, ASuccessCarriesTheServersMessageAsItIs)
{
    // A success with an empty "msg" shows that empty text, with no words of
    // our own; the code stays in the editor.
    server.reply("POST", kNewDevicesPath, StandIn::Reply::json({ { "msg", "" }, { "invalid_codes", nlohmann::json::array() } }));
    closeToasts();
    enter("TXNEW-STD-30A");
    awaitExchange(1);
    EXPECT_TRUE(toastShown(QString()));
    EXPECT_EQ(ViewTest::toastTexts(), QStringList { QString() });
    EXPECT_EQ(page->editor()->toPlainText(), "TXNEW-STD-30A");
}

TEST_F(RedeemCenterAddNewTest, NothingToSendWithoutCodes)
{
    for (const char* text : { "", "\n\r\n\n" }) {
        SCOPED_TRACE(text);
        closeToasts();
        enter(QString::fromUtf8(text));
        EXPECT_TRUE(ViewTest::toastTexts().contains(tr("RedeemCenterAddNewView", "Please input redeem code")));
        EXPECT_FALSE(hostOf(page)->loadingWindow());
    }
    EXPECT_EQ(speed.listRequests(), 0);
    EXPECT_TRUE(server.requestsTo(kNewDevicesPath).empty());
}

TEST_F(RedeemCenterAddNewTest, SpeedTestWithoutMediaServersSendsNothingAndRunsAgainNextTime)
{
    speed.setServers(json::array());
    enter("TXNEW-STD-30A");
    EXPECT_TRUE(toastShown(tr("RedeemCenterAddNewViewModel", "Speed test failed")));
    EXPECT_FALSE(hostOf(page)->loadingWindow());
    EXPECT_TRUE(server.requestsTo(kNewDevicesPath).empty());
    EXPECT_TRUE(page->viewModel()->regions().empty());

    // The failed list request reports itself; the page adds nothing to it.
    closeToasts();
    speed.fail(500, 50000, "media list down");
    QTest::mouseClick(page->okButton(), Qt::LeftButton);
    EXPECT_TRUE(TestEnv::waitFor([&] { return speed.listRequests() == 2 && !hostOf(page)->loadingWindow(); }, 15000));
    EXPECT_FALSE(ViewTest::toastTexts().contains(tr("RedeemCenterAddNewViewModel", "Speed test failed")));

    closeToasts();
    speed.succeed();
    speed.setServers(json::array({ StandIn::SpeedTestService::mediaServer(
        "only", StandIn::SpeedTestService::pingUrl(speed.addPingListener())) }));
    QTest::mouseClick(page->okButton(), Qt::LeftButton);
    EXPECT_EQ(awaitExchange(1)["regions"], json({ "only" }));
    EXPECT_EQ(speed.listRequests(), 3);
}

TEST_F(RedeemCenterAddNewTest, CodesNeverReachTheLog)
{
    LogCapture log;
    enter("TXNEW-STD-30A\nTXUSED-0001\nSECRET-CODE-77");
    awaitExchange(1);
    ASSERT_TRUE(toastShown(QStringLiteral("兑换成功，新增1台设备")));
    EXPECT_TRUE(TestEnv::waitFor([&] { return hasDevice("rdm-1"); }, 15000));
    for (const char* code : { "TXNEW-STD-30A", "TXUSED-0001", "SECRET-CODE-77" })
        EXPECT_FALSE(log.contains(code)) << code;
}

TEST_F(RedeemCenterAddNewTest, AnAnswerAfterThePageClosedIsDropped)
{
    redeemer.setDelay(StandIn::RedeemService::Route::NewDevices, 300);
    enter("TXNEW-STD-30A");
    ASSERT_TRUE(TestEnv::waitFor([&] { return server.requestsTo(kNewDevicesPath).size() == 1; }, 20000));
    delete hosts.back();
    ViewTest::flushDeletes();
    // The answer arrives with nothing left to show it on.
    TestEnv::drain();
    EXPECT_EQ(redeemer.records().size(), 1u);
    EXPECT_FALSE(ViewTest::toastTexts().contains(QStringLiteral("兑换成功，新增1台设备")));
}
