// The device transfer window against the stand-in: the device picker, the
// input refusals, the pre-check, the SMS captcha, the transfer of exactly the
// pre-checked devices, server failures, and the paged history.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QStackedWidget>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "DeviceServicesFixture.h"
#include "DeviceTransferWindow.h"
#include "ElidedText.h"
#include "UxDefaultButton.h"
#include "ViewTypes.h"

using nlohmann::json;

namespace {

// Translates a source string in the window's context, the way the window's labels and buttons show
// it.
QString winText(const char* source)
{
    return QCoreApplication::translate("DeviceTransferWindow", source);
}

// Translates a source string in the view model's context, where the toasts for refused input come
// from.
QString vmText(const char* source)
{
    return QCoreApplication::translate("DeviceTransferViewModel", source);
}

// Record n gets the id "tr-n" and a phone that ends in 10 plus n modulo 80, so the phone always
// has eleven digits; for example n = 5 gives "13900000015".
json transferRecord(int n)
{
    return { { "id", "tr-" + std::to_string(n) },
             { "to_phone", "139000000" + std::to_string(10 + n % 80) },
             { "update_time", 1717833660 + n },
             { "transfer_detail",
               json::array({ { { "device_id", "d" }, { "name", "n" }, { "mobile_type_code", "SD-8G" },
                               { "remain_time", 86400 } } }) } };
}

// Records numbered from to from + count - 1, in order, so a card's id shows which load it came
// from.
json transferRecords(int count, int from = 0)
{
    json out = json::array();
    for (int i = 0; i < count; ++i)
        out.push_back(transferRecord(from + i));
    return out;
}

class TransferWindowTest : public DeviceServicesFixture {
protected:
    void SetUp() override
    {
        DeviceServicesFixture::SetUp();
        // Three own devices, one with markup in its name, plus one lent-in device that the picker
        // must not offer.
        world.setOwn({ { "d1", "Phone <b>1</b>" }, { "d2", "Phone 2" }, { "d3", "Phone 3" } });
        world.setLent({ { "lent1", "Lent in", 86400, "accredit_group" } });
        // Devices are loaded before the window is routed, so it opens with its picker already
        // filled.
        ASSERT_TRUE(reload().result.success);
        window = route<DeviceTransferWindow>(ViewType::DeviceTransfer);
        ASSERT_TRUE(window);
    }

    // Looks the row up again on each call, because a reload can rebuild the rows; returns null
    // when no row has the id.
    TransferDeviceItem* row(const std::string& id) const
    {
        for (TransferDeviceItem* r : window->deviceList()->rows())
            if (r->device().id == id)
                return r;
        return nullptr;
    }

    // A missing id stops ticking with a fatal failure, which in gtest returns only from this
    // helper, not from the calling test.
    void tick(const std::vector<std::string>& ids)
    {
        for (const auto& id : ids) {
            ASSERT_TRUE(row(id)) << id;
            row(id)->checkBox()->setChecked(true);
        }
    }

    // Fills the form and passes the pre-check.
    void passPrecheck(const std::vector<std::string>& ids, const QString& phone = "13912345678")
    {
        tick(ids);
        window->receiverEdit()->setText(phone);
        click(window->nextButton());
        // Page 1 of the stacked pages is the captcha step, so reaching it means the pre-check
        // succeeded.
        ASSERT_TRUE(TestEnv::waitFor([&] { return window->pages()->currentIndex() == 1; }, 15000));
    }

    DeviceTransferWindow* window = nullptr;
};

TEST_F(TransferWindowTest, ShowsOwnDevicesRulePhoneAndCount)
{
    std::vector<std::string> ids;
    // Rows are collected in list order; the lent-in device from SetUp must not be among them.
    for (TransferDeviceItem* r : window->deviceList()->rows())
        ids.push_back(r->device().id);
    EXPECT_EQ(ids, (std::vector<std::string> { "d1", "d2", "d3" })) << "lent-in devices are not offered";
    // The name with tags is shown as typed, and the plain-text format keeps the tags from being
    // rendered.
    EXPECT_EQ(row("d1")->nameLabel()->text(), "Phone <b>1</b>");
    EXPECT_EQ(row("d1")->nameLabel()->textFormat(), Qt::PlainText);
    // The account's own phone, which the captcha request later carries with a country code.
    EXPECT_EQ(window->verification().ownPhone->text(), "13800000000");
    // The rule text fills in after the window opens, so it is waited for rather than read at once.
    EXPECT_TRUE(TestEnv::waitFor([&] { return !window->ruleLabel()->text().isEmpty(); }, 15000));
    EXPECT_EQ(window->countLabel()->text(), winText("Devices Number:%1").arg(0));

    // The count label follows the ticks: two rows ticked gives two.
    tick({ "d1", "d3" });
    EXPECT_EQ(window->countLabel()->text(), winText("Devices Number:%1").arg(2));

    // A second open raises the same window.
    EXPECT_EQ(route<DeviceTransferWindow>(ViewType::DeviceTransfer), window);
}

TEST_F(TransferWindowTest, ReceiverFieldTakesElevenDigitsWithoutLeadingZero)
{
    QLineEdit* edit = window->receiverEdit();
    // "0139" becomes "139": the leading zero is refused and the digits after it are kept.
    QTest::keyClicks(edit, "0139");
    EXPECT_EQ(edit->text(), "139");
    edit->clear();
    // Twelve digits are typed but only the first eleven are kept.
    QTest::keyClicks(edit, "139123456789");
    EXPECT_EQ(edit->text(), "13912345678");
}

TEST_F(TransferWindowTest, RefusedInputSendsNothing)
{
    struct Case {
        std::vector<std::string> ticked;
        QString phone;
        const char* toast;
    };
    const Case cases[] = {
        { {}, "", "Please select at least one device" },
        { {}, "13912345678", "Please select at least one device" },
        { { "d2" }, "", "Please enter a valid phone number" },
    };
    for (const Case& c : cases) {
        // Each case first closes popups and clears every tick, so a toast or a tick left by the
        // case before cannot satisfy this one.
        closePopups();
        for (TransferDeviceItem* r : window->deviceList()->rows())
            r->checkBox()->setChecked(false);
        tick(c.ticked);
        window->receiverEdit()->setText(c.phone);
        click(window->nextButton());
        EXPECT_TRUE(waitToast(vmText(c.toast))) << c.toast;
        EXPECT_EQ(window->pages()->currentIndex(), 0);
    }
    // "OK" without a captcha asks for it.
    passPrecheck({ "d2" });
    // After a passed pre-check, OK with an empty captcha only shows a toast: no transfer request
    // is sent, and the pre-check was the single request made.
    click(window->verification().okButton);
    EXPECT_TRUE(waitToast(vmText("Please input sms code")));
    EXPECT_TRUE(services.calls(Route::Transfer).empty());
    EXPECT_EQ(services.calls(Route::TransferCheck).size(), 1u);
}

TEST_F(TransferWindowTest, TransfersExactlyThePrecheckedDevices)
{
    // The server's captcha answer will carry this code and a cooldown of 45 seconds.
    services.setCaptcha("482913", 45);
    passPrecheck({ "d1", "d3" });
    const auto check = services.calls(Route::TransferCheck);
    ASSERT_EQ(check.size(), 1u);
    EXPECT_EQ(check[0].body["to_phone"], "13912345678");
    // idsOf turns the JSON array into strings so the ids and their order can be compared.
    EXPECT_EQ(idsOf(check[0].body["device_ids"]), (std::vector<std::string> { "d1", "d3" }));

    // The captcha button is disabled while its request is under way.
    services.hold(Route::Captcha);
    // While the captcha request is held, the button has to be disabled, so a second click cannot
    // send another request.
    UxDefaultButton* captchaBtn = window->verification().captchaButton;
    click(captchaBtn);
    ASSERT_TRUE(waitHeld(Route::Captcha, 1));
    EXPECT_FALSE(captchaBtn->isEnabled());
    services.release(Route::Captcha);
    // The captcha field is filled with the code from the server's answer.
    ASSERT_TRUE(TestEnv::waitFor([&] { return window->verification().captcha->text() == "482913"; }, 15000));
    // The button stays disabled after the answer, now counting down from the server's cooldown of
    // 45.
    EXPECT_FALSE(captchaBtn->isEnabled());
    EXPECT_EQ(captchaBtn->text(), winText("retry in %1s").arg(45));
    const auto captchaCalls = services.calls(Route::Captcha);
    ASSERT_EQ(captchaCalls.size(), 1u);
    // The captcha path joins the country code and the own phone with a dash.
    EXPECT_EQ(captchaCalls[0].pathParams.at("ctcode_phone"), "86-13800000000");

    // The picker is rebuilt meanwhile (a device left): its ticks are gone,
    // yet the transfer carries the pre-checked devices.
    world.setOwn({ { "d1", "Phone 1" }, { "d3", "Phone 3" } });
    // Dropping d2 from the own devices makes the reload rebuild the picker and clear its ticks,
    // yet the transfer must still carry d1 and d3 from the pre-check.
    ASSERT_TRUE(reload().result.success);
    ASSERT_TRUE(window->deviceList()->checkedItems().isEmpty());
    click(window->verification().okButton);
    ASSERT_TRUE(waitCalls(Route::Transfer, 1));
    const auto sent = services.calls(Route::Transfer)[0].body;
    EXPECT_EQ(sent["to_phone"], "13912345678");
    EXPECT_EQ(sent["captcha"], "482913");
    EXPECT_EQ(idsOf(sent["device_ids"]), (std::vector<std::string> { "d1", "d3" }));

    // A successful transfer shows a confirm dialog and no toast.
    ASSERT_TRUE(TestEnv::waitFor([] { return ViewTest::visibleConfirmDialog() != nullptr; }, 15000));
    EXPECT_TRUE(toasts().empty()) << "success shows the dialog only";
    // The QPointer turns null if the window is deleted, so the check below holds whether accepting
    // the dialog hides the window or deletes it.
    QPointer<DeviceTransferWindow> alive(window);
    ViewTest::visibleConfirmDialog()->accept();
    // Runs pending deferred deletes so a window closed by the dialog is really gone before the
    // check.
    ViewTest::flushDeletes();
    EXPECT_TRUE(!alive || !alive->isVisible()) << "accepting the dialog closes the window";
}

TEST_F(TransferWindowTest, ServerRefusalsShowTheirMessage)
{
    // The pre-check fails with the server's message, and the window stays on the form.
    services.fail(Route::TransferCheck, 400, 40001, "receiver not found", "接收账号不存在");
    tick({ "d2" });
    window->receiverEdit()->setText("13912345678");
    click(window->nextButton());
    bool success = true;
    EXPECT_TRUE(waitToast(QString::fromUtf8("接收账号不存在"), &success));
    EXPECT_FALSE(success);
    EXPECT_EQ(window->pages()->currentIndex(), 0);

    closePopups();
    // The pre-check works again, and the transfer itself now fails, after the captcha step.
    services.succeed(Route::TransferCheck);
    services.fail(Route::Transfer, 400, 40002, "wrong code", "验证码错误");
    // The tick and the phone from before are kept, so Next passes the pre-check this time.
    click(window->nextButton());
    ASSERT_TRUE(TestEnv::waitFor([&] { return window->pages()->currentIndex() == 1; }, 15000));
    window->verification().captcha->setText("000000");
    click(window->verification().okButton);
    EXPECT_TRUE(waitToast(QString::fromUtf8("验证码错误"), &success));
    EXPECT_FALSE(success);
    // A failed transfer shows no dialog and leaves the window open for another try.
    EXPECT_EQ(ViewTest::visibleConfirmDialog(), nullptr);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(TransferWindowTest, CaptchaFailureAndCountdown)
{
    passPrecheck({ "d2" });
    UxDefaultButton* captchaBtn = window->verification().captchaButton;
    // A rate-limit error on the captcha route, with its own message for the toast.
    services.fail(Route::Captcha, 429, 42900, "too often", "请稍后再试");
    click(captchaBtn);
    EXPECT_TRUE(waitToast(QString::fromUtf8("请稍后再试")));
    // After a failed captcha request the button is usable again and no countdown runs.
    EXPECT_TRUE(captchaBtn->isEnabled()) << "a failed request re-enables the button";
    EXPECT_FALSE(window->captchaTimer()->isActive());

    services.succeed(Route::Captcha);
    // An empty code and a zero cooldown: the field stays empty and the countdown starts from 60
    // seconds.
    services.setCaptcha("", 0);
    click(captchaBtn);
    ASSERT_TRUE(TestEnv::waitFor([&] { return window->captchaTimer()->isActive(); }, 15000));
    // The countdown timer fires once a second.
    EXPECT_EQ(window->captchaTimer()->interval(), 1000);
    EXPECT_EQ(window->countdown(), 60);
    EXPECT_EQ(captchaBtn->text(), winText("retry in %1s").arg(60)) << "no cooldown from the server: 60 s";
    EXPECT_TRUE(window->verification().captcha->text().isEmpty());
    // The window's own timer drives the countdown.
    QSignalSpy ticks(window->captchaTimer(), &QTimer::timeout);
    // One real timeout shows the timer is wired to the countdown; after that the test calls
    // onCountDown itself instead of waiting.
    ASSERT_TRUE(ticks.wait(15000));
    EXPECT_EQ(window->countdown(), 59);
    EXPECT_EQ(captchaBtn->text(), winText("retry in %1s").arg(59));
    // 58 more calls take the count from 59 down to 1; the next call ends the countdown, stops the
    // timer and restores the button.
    for (int i = 0; i < 58; ++i)
        window->onCountDown();
    EXPECT_EQ(captchaBtn->text(), winText("retry in %1s").arg(1));
    window->onCountDown();
    EXPECT_TRUE(captchaBtn->isEnabled());
    EXPECT_FALSE(window->captchaTimer()->isActive());
    EXPECT_EQ(captchaBtn->text(), winText("Get Captcha"));

    // "Previous Step" goes back to the form with the ticks kept.
    click(window->verification().previousButton);
    // Going back to the form keeps the ticks from before the pre-check.
    EXPECT_EQ(window->pages()->currentIndex(), 0);
    EXPECT_EQ(window->deviceList()->checkedIds(), (std::vector<std::string> { "d2" }));
}

TEST_F(TransferWindowTest, PickerKeepsTicksOnRefreshAndDropsThemOnRebuild)
{
    tick({ "d1", "d2" });
    // The row pointers are kept so the test can show that the same row objects survive a refresh.
    const QList<TransferDeviceItem*> before = window->deviceList()->rows();
    // The same ids in another order, with new names: refreshed in place.
    std::vector<CommonDataType::Device> renamed = devices->ownDevices();
    // The same ids in reverse order with new names: the rows are refreshed in place, so id order
    // does not count as a change and the ticks stay.
    std::reverse(renamed.begin(), renamed.end());
    for (auto& d : renamed)
        d.name += " (renamed)";
    window->showTransferableDevices(renamed);
    EXPECT_EQ(window->deviceList()->rows(), before) << "no rebuild for the same ids";
    // The refreshed name is still shown raw, markup included.
    EXPECT_EQ(row("d1")->nameLabel()->text(), "Phone <b>1</b> (renamed)");
    EXPECT_EQ(window->deviceList()->checkedIds(), (std::vector<std::string> { "d1", "d2" }));

    // A click anywhere on a row flips its box.
    QListWidget* list = window->deviceList()->listWidget();
    // The click lands near the right edge of the third row, away from its checkbox, and still
    // flips the box; a second click flips it back.
    const QRect third = list->visualItemRect(list->item(2));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(third.right() - 4, third.center().y()));
    EXPECT_EQ(window->deviceList()->checkedIds(), (std::vector<std::string> { "d1", "d2", "d3" }));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(third.right() - 4, third.center().y()));
    EXPECT_EQ(window->deviceList()->checkedIds(), (std::vector<std::string> { "d1", "d2" }));

    // Select-all is checked only while every row is ticked, and clicking it ticks all three rows.
    QCheckBox* all = window->deviceList()->selectAllBox();
    EXPECT_FALSE(all->isChecked());
    row("d3")->checkBox()->setChecked(true);
    EXPECT_TRUE(all->isChecked()) << "every row ticked one by one";
    row("d3")->checkBox()->setChecked(false);
    EXPECT_FALSE(all->isChecked());
    all->click();
    EXPECT_EQ(window->deviceList()->checkedItems().size(), 3);
    EXPECT_EQ(window->countLabel()->text(), winText("Devices Number:%1").arg(3));

    // A different id set, with d4 in place of d3, rebuilds the rows, drops every tick and sets the
    // count back to zero.
    world.setOwn({ { "d1", "Phone 1" }, { "d2", "Phone 2" }, { "d4", "Phone 4" } });
    ASSERT_TRUE(reload().result.success);
    EXPECT_TRUE(window->deviceList()->checkedItems().isEmpty());
    EXPECT_EQ(window->countLabel()->text(), winText("Devices Number:%1").arg(0));

    // With no own devices the empty label shows and select-all is hidden; visibility is checked
    // relative to the list, which works even when the window is not shown on screen.
    world.setOwn({});
    ASSERT_TRUE(reload().result.success);
    EXPECT_TRUE(window->deviceList()->emptyLabel()->isVisibleTo(window->deviceList()));
    EXPECT_FALSE(window->deviceList()->selectAllBox()->isVisibleTo(window->deviceList()));
}

// Adds helpers for the history tab of the same transfer window.
class TransferRecordsTest : public TransferWindowTest {
protected:
    RecordList* list() const { return window->recordList(); }

    void openRecords()
    {
        // On the history tab the form's Next button is hidden.
        click(window->recordTab());
        EXPECT_FALSE(window->nextButton()->isVisibleTo(window));
    }

    // Waits until the card count matches and loading has ended, or gives up after 15 seconds.
    bool waitCards(int n)
    {
        return TestEnv::waitFor([&] { return list()->items().size() == n && !list()->loading(); }, 15000);
    }
};

// A time left from the server that does not fit now plus seconds is far
// ahead, not over (before, it wrapped and showed "N/A").
TEST(TransferRecordTimes, TheLongestTimeLeftDoesNotWrap)
{
    // Values at the int64 limit and just below it; both must give the same large figure in the
    // detail text.
    for (const int64_t left : { std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max() - 1000 }) {
        SCOPED_TRACE(left);
        CommonDataType::DeviceTransferRecord record;
        CommonDataType::TransferDetail detail;
        detail.mobile_type_code = "SD-8G";
        detail.remain_time = left;
        record.transfer_detail.push_back(detail);
        // The item is built on the stack from a record with only one detail set, and detailText
        // gives the tooltip text built from that detail.
        const QString text = RecordItem(record).detailText();
        EXPECT_TRUE(text.contains(QStringLiteral("1067519911"))) << text.toStdString();
    }
}

TEST_F(TransferRecordsTest, PagesThroughTheHistory)
{
    services.setTransferRecords(transferRecords(25));
    // The current page is -1 before any page is loaded and 0 after the first.
    EXPECT_EQ(list()->currentPage(), -1);
    openRecords();
    ASSERT_TRUE(waitCards(20));
    EXPECT_EQ(list()->currentPage(), 0);
    // The request path ends in page/page_size, here 0/20.
    EXPECT_EQ(services.calls(Route::TransferRecords)[0].path,
              "/api/v2/doruvidivaz/device_transfer_record_list/0/20");
    // Card content is shown as plain text, so markup in the record is not rendered.
    EXPECT_EQ(list()->items()[0]->findChild<QLabel*>("content")->textFormat(), Qt::PlainText);

    // Page 1 brings the last five records; the next scroll gets an empty page 2, which sets
    // noMore.
    scrollToBottom(list()->scrollArea());
    ASSERT_TRUE(waitCards(25));
    scrollToBottom(list()->scrollArea());
    ASSERT_TRUE(TestEnv::waitFor([&] { return list()->noMore(); }, 15000));
    EXPECT_EQ(services.calls(Route::TransferRecords).size(), 3u);
    scrollToBottom(list()->scrollArea());
    TestEnv::drain();
    EXPECT_EQ(services.calls(Route::TransferRecords).size(), 3u) << "after an empty page nothing more is asked";
    EXPECT_EQ(list()->items().size(), 25);
    // An empty page leaves the current page at the last page that had records.
    EXPECT_EQ(list()->currentPage(), 1) << "an empty page is no page shown";
}

TEST_F(TransferRecordsTest, EmptyHistoryShowsTheEmptyLabel)
{
    openRecords();
    // An empty first page sets noMore and shows the empty label with its translated text.
    ASSERT_TRUE(TestEnv::waitFor([&] { return list()->noMore(); }, 15000));
    EXPECT_TRUE(list()->emptyLabel()->isVisibleTo(list()));
    EXPECT_EQ(list()->emptyLabel()->text(), QCoreApplication::translate("RecordList", "No transfer record"));
}

TEST_F(TransferRecordsTest, SecondLoadWhileOneIsUnderWayIsIgnored)
{
    services.setTransferRecords(transferRecords(45));
    openRecords();
    ASSERT_TRUE(waitCards(20));
    // With the page-1 answer held, the scrolls and the direct request below must not send a second
    // request.
    services.hold(Route::TransferRecords);
    scrollToBottom(list()->scrollArea());
    ASSERT_TRUE(waitHeld(Route::TransferRecords, 1));
    scrollToBottom(list()->scrollArea());
    list()->requestNextPage();
    services.release(Route::TransferRecords);
    // 45 records: page 1 adds 20 more, giving 40 cards in all.
    ASSERT_TRUE(waitCards(40));
    TestEnv::drain();
    EXPECT_EQ(services.calls(Route::TransferRecords).size(), 2u);
}

TEST_F(TransferRecordsTest, StalePageOfAnEarlierVisitIsDropped)
{
    // The first visit's page 0 is held, so its answer arrives only after the second visit's.
    services.setTransferRecords(transferRecords(3, 100));
    services.hold(Route::TransferRecords);
    openRecords();
    ASSERT_TRUE(waitHeld(Route::TransferRecords, 1));
    // Leave and enter the tab again: a fresh load of newer data.
    services.setTransferRecords(transferRecords(2, 200));
    // Leaving the tab and entering it again starts a fresh load against two newer records.
    click(window->transferTab());
    click(window->recordTab());
    ASSERT_TRUE(waitHeld(Route::TransferRecords, 2));
    // The newer load is answered first; the earlier one, released after it, must not replace or
    // extend the cards.
    services.releaseNewest(Route::TransferRecords);
    ASSERT_TRUE(waitCards(2));
    services.release(Route::TransferRecords);
    TestEnv::drain();
    ASSERT_EQ(list()->items().size(), 2) << "the earlier visit's page is dropped";
    EXPECT_EQ(list()->items()[0]->record().id, "tr-200");
}

TEST_F(TransferRecordsTest, FailedPageShowsTheMessage)
{
    // The first page fails, so the server's message is shown as a failure toast and no card is
    // added.
    services.fail(Route::TransferRecords, 500, 50000, "busy", "服务繁忙");
    openRecords();
    bool success = true;
    EXPECT_TRUE(waitToast(QString::fromUtf8("服务繁忙"), &success));
    EXPECT_FALSE(success);
    EXPECT_TRUE(list()->items().isEmpty());
}

}
