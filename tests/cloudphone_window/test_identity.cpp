// The identity editor of a device window against the stand-in's identity
// routes: loading at device switches and openings, random identities, the
// checks before saving, saving after the confirmation and a failed save.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../view/SuccessToasts.h"
#include "PanelTestSupport.h"
#include "AnalyticsRecords.h"
#include "BehaviorModel.h"
#include "DeviceOpsService.h"
#include "FlashPhoneView.h"
#include "StandInFixture.h"

using nlohmann::json;
using Outlet = AnalyticsSettings::Outlet;

namespace {

// SetUp points the behavior analytics at this path on the fixture's server, and behaviorReported
// reads back what arrived there.
const char kBehaviorPath[] = "/logsink/behavior";

// An identity whose every field is valid and distinct, marked by a digit.
json identity(int modelId, const std::string& tag)
{
    // The tag goes into every field, so two identities with different tags differ in all ten shown
    // values. For example, identity(11, "1") gives serial "SN10042" and Wi-Fi MAC
    // "02:1a:2b:3c:4d:11". Of these values, only model_id goes back to the server on a save.
    return json { { "brand", "Brand" + tag },
                  { "device_model", "Model " + tag },
                  { "serial_num", "SN" + tag + "0042" },
                  { "android_id", "a1b2c3d4e5f6" + tag },
                  { "phone_num", "+86138000" + tag + "000" },
                  { "imei", "86" + tag + "000000000012" },
                  { "imsi", "46000" + tag + "123456789" },
                  { "iccid", "8986" + tag + "00000000000012" },
                  { "wifi", "Home-" + tag },
                  { "wifimac", "02:1a:2b:3c:4d:" + tag + tag },
                  { "model_id", modelId } };
}

// Object name of the value label, JSON key and caption, in row order.
struct Row {
    const char* name;
    const char* key;
    const char* caption;
};
// Some label names differ from their JSON keys (label "model" shows "device_model"), so
// expectShows needs both; no code here reads the captions.
const std::vector<Row> kRows {
    { "brand", "brand", "Brand" },          { "model", "device_model", "Device Model" },
    { "serialNum", "serial_num", "Serial Num" }, { "androidId", "android_id", "Android Id" },
    { "phoneNum", "phone_num", "Phone Num" },  { "imei", "imei", "IMEI" },
    { "imsi", "imsi", "IMSI" },               { "iccid", "iccid", "ICCID" },
    { "wifi", "wifi", "WIFI" },               { "wifiMac", "wifimac", "WIFI MAC" },
};

// Looks the text up in the "FlashPhoneViewModel" translation context, so the expected toast
// matches whichever translation is loaded, and is the source text itself when none is.
QString vmText(const char* source)
{
    return QCoreApplication::translate("FlashPhoneViewModel", source);
}

// Polls the visible toast texts until this one appears, and returns false after kArrivalMs so
// callers can ASSERT on its arrival.
bool toastShown(const QString& text)
{
    return TestEnv::waitFor([&] { return ViewTest::toastTexts().contains(text); }, TestEnv::kArrivalMs);
}

// Hiding every open toast stops an earlier toast with the same text, such as "Save Success", from
// satisfying toastShown for a later save.
void closeToasts()
{
    for (QWidget* w : QApplication::allWidgets()) {
        if (auto* toast = qobject_cast<ToastWindow*>(w))
            toast->hide();
    }
}

}

class IdentityEditor : public StandInFixture {
protected:
    void SetUp() override
    {
        StandInFixture::SetUp();
        // Registers the identity routes on the server. After this, d1 answers with stored (model
        // 11) and d2 with the tag "2" identity (model 21).
        ops.install(server);
        ops.setModel("d1", stored);
        ops.setModel("d2", identity(21, "2"));
        // The production and the non-production behavior outlets both get the same URL, token and
        // secret, so reports reach kBehaviorPath whichever outlet the build uses.
        for (bool production : { true, false }) {
            AnalyticsSettings::setUrl(Outlet::Behavior, production, server.baseUrl() + kBehaviorPath);
            AnalyticsSettings::setToken(Outlet::Behavior, production, std::string(128, 'B'));
            AnalyticsSettings::setSecret(production, "Rel3aseSecret16c");
        }
        // A one-minute close interval keeps toasts up long enough for toastShown to find them.
        ToastWindow::setCloseInterval(60000);
        host = PanelTest::newHost();
        // As the device window makes it: hidden, without parameters.
        view = new FlashPhoneView(host.get(), OpenParams());
        view->hide();
    }

    void TearDown() override
    {
        // The view is a child of host, so resetting host destroys the view before dialogs and
        // toasts are cleared and the server is taken down.
        host.reset();
        ViewTest::clearDialogsAndToasts();
        StandInFixture::TearDown();
    }

    // Each GET on the model route is a load and each POST is a save; the tests count these calls
    // to know when a request went out.
    std::vector<StandIn::DeviceOpsService::Call> modelCalls(const std::string& method) const
    {
        std::vector<StandIn::DeviceOpsService::Call> out;
        for (const auto& c : ops.calls()) {
            if (c.kind == "model" && c.method == method)
                out.push_back(c);
        }
        return out;
    }

    static std::string refreshOf(const StandIn::DeviceOpsService::Call& c)
    {
        const auto it = c.query.find("refresh");
        return it == c.query.end() ? "<none>" : it->second;
    }

    // A missing label yields a text that names it, so the comparison fails with a readable message
    // and null is never dereferenced.
    std::string label(const std::string& name) const
    {
        auto* l = view->findChild<QLabel*>(QString::fromStdString(name));
        return l ? l->text().toStdString() : "<no label " + name + ">";
    }

    // The labels show exactly the record's ten values.
    void expectShows(const json& record) const
    {
        for (const Row& r : kRows)
            EXPECT_EQ(label(r.name), record.value(r.key, "")) << r.name;
    }

    bool waitForLabels(const json& record) const
    {
        // Only the brand label is polled. Each identity's brand carries its own tag, so a changed
        // brand marks the arrival, and expectShows then checks the other nine values.
        return TestEnv::waitFor([&] { return label("brand") == record.value("brand", ""); }, TestEnv::kArrivalMs);
    }

    void loadStored()
    {
        view->setDeviceId("d1");
        // Setting the device id loads in the background; the test stops here if stored's brand
        // never shows.
        ASSERT_TRUE(waitForLabels(stored));
    }

    // Opens the panel and waits for its load to be answered.
    void open()
    {
        // The GET count taken before opening lets the wait spot the one load that opening adds;
        // drain then lets its answer reach the labels.
        const size_t before = modelCalls("GET").size();
        view->openView();
        ASSERT_TRUE(TestEnv::waitFor([&] { return modelCalls("GET").size() == before + 1; }, TestEnv::kArrivalMs));
        TestEnv::drain();
    }

    void showRandom()
    {
        // The model is replaced before the click, so the load the button makes (the one with
        // refresh=true) is answered with random.
        ops.setModel("d1", random);
        view->randomButton()->click();
        ASSERT_TRUE(waitForLabels(random));
    }

    // Presses "Save" and answers the confirmation.
    void save(bool confirm)
    {
        view->saveButton()->click();
        // true accepts the confirmation dialog, false cancels it.
        PanelTest::answer(confirm);
    }

    bool behaviorReported(const std::string& action) const
    {
        // True once at least one record with this action has reached kBehaviorPath.
        return !StandIn::analyticsRecords(server, kBehaviorPath, action).empty();
    }

    StandIn::DeviceOpsService ops;
    // stored (model 11, tag "1") is d1's identity and random (model 77, tag "7") is what the
    // random button brings; all ten of their values differ.
    const json stored = identity(11, "1");
    const json random = identity(77, "7");
    std::unique_ptr<QWidget> host;
    // The view is owned by host through its parent, not by the fixture.
    FlashPhoneView* view = nullptr;
};

TEST_F(IdentityEditor, LoadsTheStoredIdentityAtEverySwitchAndOpening)
{
    loadStored();
    EXPECT_FALSE(view->isVisible()) << "loaded in the background";
    expectShows(stored);
    EXPECT_EQ(view->shownDeviceModel().model_id, 11);

    // The same id again still reloads; another device's identity replaces it.
    view->setDeviceId("d1");
    // Two GETs by now: the first switch and the repeat with the same id.
    ASSERT_TRUE(TestEnv::waitFor([&] { return modelCalls("GET").size() == 2; }, TestEnv::kArrivalMs));
    view->setDeviceId("d2");
    ASSERT_TRUE(waitForLabels(identity(21, "2")));

    // Opening loads again, so d1, d1, d2 and the opening make four GETs.
    view->openView();
    EXPECT_TRUE(view->isVisible());
    ASSERT_TRUE(TestEnv::waitFor([&] { return modelCalls("GET").size() == 4; }, TestEnv::kArrivalMs));
    TestEnv::drain();
    const auto gets = modelCalls("GET");
    // None of these loads asks the server to refresh, and the last one is for d2, the current
    // device.
    for (const auto& c : gets)
        EXPECT_EQ(refreshOf(c), "false");
    EXPECT_EQ(gets.back().target, "d2");
}

TEST_F(IdentityEditor, AnswerForADeviceLeftBehindIsDropped)
{
    // Both answers are under way together and may arrive in either order.
    ops.setDelay(200);
    view->setDeviceId("d1");
    view->setDeviceId("d2");
    ASSERT_TRUE(waitForLabels(identity(21, "2")));
    ASSERT_TRUE(TestEnv::waitFor([&] { return modelCalls("GET").size() == 2; }, TestEnv::kArrivalMs));
    TestEnv::drain();
    // Whichever answer arrived last, the labels and the kept model both stay on d2's model 21.
    expectShows(identity(21, "2"));
    EXPECT_EQ(view->viewModel()->keptDeviceModel().model_id, 21);
}

TEST_F(IdentityEditor, RandomIdentityIsDroppedByTheCloseButtonOnly)
{
    loadStored();
    open();
    showRandom();
    // The random button's load is the one here that carries refresh=true.
    EXPECT_EQ(refreshOf(modelCalls("GET").back()), "true");
    EXPECT_EQ(view->shownDeviceModel().model_id, 77);

    // The window's control only hides: the random identity stays on display.
    view->hide();
    expectShows(random);

    // The panel's own close button brings the stored one back at once.
    view->show();
    view->closeButton()->click();
    // The stored identity is checked right after the click, without waiting for any server answer.
    EXPECT_FALSE(view->isVisible());
    expectShows(stored);
    EXPECT_EQ(view->shownDeviceModel().model_id, 11);
}

TEST_F(IdentityEditor, SaveSendsTheShownModelIdOnlyAfterConfirmation)
{
    loadStored();
    open();
    showRandom();

    save(false);
    // The drain lets any request sent despite the cancel be recorded before the check.
    TestEnv::drain();
    EXPECT_TRUE(modelCalls("POST").empty()) << "cancel sends nothing";

    save(true);
    ASSERT_TRUE(toastShown(vmText("Save Success")));
    EXPECT_FALSE(ViewTest::successToastTexts().contains(vmText("Save Success"))) << "shown with the success mark";
    // Exactly one POST, for the current device d1, carrying only the shown model id 77.
    const auto posts = modelCalls("POST");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].target, "d1");
    EXPECT_EQ(posts[0].body, (json { { "model_id", 77 } }));
    // A successful save also sends a behavior record with this action.
    EXPECT_TRUE(TestEnv::waitFor([&] { return behaviorReported("model_modified_successfully"); }, TestEnv::kArrivalMs));

    // What was saved is what the device has now: closing keeps showing it.
    view->closeButton()->click();
    expectShows(random);
}

TEST_F(IdentityEditor, FailedSaveKeepsTheShownIdentity)
{
    loadStored();
    open();
    showRandom();

    // From here on the server answers with HTTP 500, code 30001 and the two messages, and the
    // toast checked below shows the second message.
    ops.fail(500, 30001, "device busy", "设备忙");
    save(true);
    ASSERT_TRUE(toastShown(QStringLiteral("设备忙")));
    expectShows(random);
    EXPECT_EQ(view->shownDeviceModel().model_id, 77);
    EXPECT_TRUE(view->isVisible());
    EXPECT_FALSE(behaviorReported("model_modified_successfully"));

    // Trying again sends the same identity.
    ops.succeed();
    save(true);
    ASSERT_TRUE(toastShown(vmText("Save Success")));
    const auto posts = modelCalls("POST");
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[1].body, (json { { "model_id", 77 } }));
}

TEST_F(IdentityEditor, FailedRandomKeepsWhatIsShown)
{
    loadStored();
    open();
    // The random request fails here, so the labels keep stored and model 11.
    ops.fail(500, 30002, "generator down", "生成失败");
    view->randomButton()->click();
    ASSERT_TRUE(toastShown(QStringLiteral("生成失败")));
    expectShows(stored);
    EXPECT_EQ(view->shownDeviceModel().model_id, 11);
}

TEST_F(IdentityEditor, FieldsAreTheServersToJudge)
{
    // Before any identity arrived there is nothing to save.
    view->saveButton()->click();
    // No confirmation opens; only the toast tells that there is nothing to save.
    EXPECT_EQ(ViewTest::visibleConfirmDialog(), nullptr);
    EXPECT_TRUE(ViewTest::toastTexts().contains(vmText("There is no model configuration to save")));

    // Whatever the fields hold, the identity the server gave is offered for
    // saving and its model id sent; the server's answer is what the user sees.
    struct Case {
        const char* key;
        json value;
        bool serverRefuses;
    };
    // The imei case is refused only through the server answer set in the loop, not by the panel.
    const std::vector<Case> cases {
        { "phone_num", "", false },
        { "serial_num", "SN-0042-" + std::string(40, 'X'), false },
        { "brand", "   ", false },
        { "wifimac", "00:00:00:00:00:00", false },
        { "imei", "86000000000001x", true },
    };
    // loads counts the GETs expected so far. Model ids run from 40 to 44, one per case, so each
    // load can be told apart from the one before.
    size_t loads = 0;
    size_t saves = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value.dump());
        json unusual = identity(int(40 + loads), "4");
        unusual[c.key] = c.value;
        ops.setModel("d1", unusual);
        view->setDeviceId("d1");
        ++loads;
        // setDeviceId with the same "d1" still reloads, adding one GET per case.
        ASSERT_TRUE(TestEnv::waitFor([&] { return modelCalls("GET").size() == loads; }, TestEnv::kArrivalMs));
        TestEnv::drain();
        ASSERT_EQ(view->shownDeviceModel().model_id, unusual["model_id"].get<int>());
        // The failure is set after the load has been answered, so only the save is refused.
        if (c.serverRefuses)
            ops.fail(400, 30010, "invalid imei", "IMEI 无效");
        closeToasts();
        save(true);
        ++saves;
        ASSERT_TRUE(TestEnv::waitFor([&] { return modelCalls("POST").size() == saves; }, TestEnv::kArrivalMs));
        // The POST carries the loaded identity's model_id, whatever the unusual field held.
        EXPECT_EQ(modelCalls("POST").back().body["model_id"], unusual["model_id"]);
        EXPECT_TRUE(toastShown(c.serverRefuses ? QStringLiteral("IMEI 无效") : vmText("Save Success")));
        // Restores successful answers for the next case.
        ops.succeed();
    }
}

TEST_F(IdentityEditor, IdentitiesTheServerMakesPassAndASavedOneIsStored)
{
    // The server now makes identities itself, so the test reads the ids from the view instead of
    // setting them.
    ops.generateModels(true);
    view->setDeviceId("fresh");
    ASSERT_TRUE(TestEnv::waitFor([&] { return view->shownDeviceModel().model_id > 0; }, TestEnv::kArrivalMs));
    const int storedId = view->shownDeviceModel().model_id;
    open();
    EXPECT_EQ(view->shownDeviceModel().model_id, storedId) << "the stored identity stays";

    // Several random identities in turn, each one valid and new.
    int randomId = storedId;
    // Each click waits for a model id that differs from the one shown before it, so five answers
    // have arrived in turn.
    for (int i = 0; i < 5; ++i) {
        const int before = view->shownDeviceModel().model_id;
        view->randomButton()->click();
        ASSERT_TRUE(TestEnv::waitFor([&] { return view->shownDeviceModel().model_id != before; }, TestEnv::kArrivalMs));
        randomId = view->shownDeviceModel().model_id;
    }
    // Keeps the IMEI of the last random identity for the comparison after reopening.
    const std::string randomImei = label("imei");

    save(true);
    ASSERT_TRUE(toastShown(vmText("Save Success")));
    // Closing and then opening loads from the server again, so the saved random identity has to be
    // what the device now stores.
    view->closeButton()->click();
    open();
    EXPECT_EQ(view->shownDeviceModel().model_id, randomId);
    EXPECT_EQ(label("imei"), randomImei);
}
