// The device model's operations on one device against the local operator
// stand-in: the status checks that keep a request from being sent, what each
// request carries, the records handed back, server failures, callbacks after
// the model is gone, the one-camera rule, and the count of failed streams
// that offers customer service.
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "CustomizeSettingsModel.h"
#include "../devices/DeviceFixture.h"
#include "DeviceOpsService.h"
#include "LogCapture.h"
#include "OpsAnswer.h"
#include "ToastWindow.h"
#include "ViewTypes.h"
#include "ZorViewManagerImpl.h"

using nlohmann::json;

namespace {

// Settings endpoint shared by the fixture's usual reply, answerStreamSetting's replies and the
// request count in streamSettingFetches.
const char kSettingsPath[] = "/api/v1/group-customize-settings";
// The log text whose count the stream tests read as the number of times the customer-service
// dialog was routed; each expected opening adds one.
const char kDialogRoute[] = "route to 27, parent 0";
// Skip message for when streamSettingUsable finds the settings model already holding a different
// stream value.
const char kStaleSetting[] = "the stream setting was read earlier in this process with another value; "
                             "run this test on its own (ctest does)";

using TestEnv::drain;

// Casts the application's view manager to the implementation so tests can call findView and
// closeAllViews; this assumes that implementation is the concrete type.
ZorViewManagerImpl* views()
{
    return static_cast<ZorViewManagerImpl*>(ZorApplication::instance()->viewManager().get());
}

QString labelText(QWidget* w, const char* name)
{
    // A null widget or an absent label both give "<missing>", so a dialog that never opened fails
    // the text comparison instead of crashing the test.
    auto* label = w ? w->findChild<QLabel*>(name) : nullptr;
    return label ? label->text() : QString("<missing>");
}

// Lines of that level whose message is exactly msg.
size_t logLines(const LogCapture& log, const std::string& level, const std::string& msg)
{
    // Counts lines that start with level followed by "|" and end with "|" followed by msg; for
    // level "info" and msg "camera hold by A", a line ending "camera hold by AB" does not count.
    size_t n = 0;
    std::istringstream in(log.text());
    for (std::string line; std::getline(in, line);) {
        const std::string tail = "|" + msg;
        // rfind at position 0 is a prefix test, and the size check keeps the suffix comparison
        // from starting before the line begins.
        n += line.rfind(level + "|", 0) == 0 && line.size() >= tail.size()
            && line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
    }
    return n;
}

// Expected texts go through the same translation context as the model's, so they match whatever
// translation is loaded.
QString trModel(const char* text)
{
    return QCoreApplication::translate("DeviceMgnModel", text);
}

// The toasts shown since the watch began (or since the last take).
class ToastWatch {
public:
    // The text of a toast's "lbl" label, and whether its "icongreen" icon was visible, which marks
    // the success style.
    struct Toast {
        std::string text;
        bool success = false;
    };

    // Marks every toast that already exists as seen, so take reports only toasts created after the
    // watch began.
    ToastWatch() { take(); }

    // Scans all widgets; each ToastWindow not yet seen is recorded and returned once, so
    // consecutive takes never report the same toast twice.
    std::vector<Toast> take()
    {
        std::vector<Toast> fresh;
        for (QWidget* w : QApplication::allWidgets()) {
            auto* toast = qobject_cast<ToastWindow*>(w);
            if (!toast || isSeen(toast))
                continue;
            m_seen.push_back(toast);
            auto* green = toast->findChild<QLabel*>("icongreen");
            fresh.push_back({ labelText(toast, "lbl").toStdString(), green && !green->isHidden() });
        }
        return fresh;
    }

private:
    bool isSeen(ToastWindow* toast) const
    {
        for (const auto& p : m_seen) {
            if (p == toast)
                return true;
        }
        return false;
    }
    // QPointer entries become null when their toast is destroyed, so a new toast at a reused
    // address is not mistaken for a seen one.
    std::vector<QPointer<ToastWindow>> m_seen;
};

// ---- the records handed back, as JSON to compare whole ---------------------

json dump(const CommonDataType::DeviceDetails& r)
{
    // Field by field, with ip_agent nested, so comparing two whole records reports every differing
    // field in one failure message.
    return { { "id", r.id },
             { "container", r.container },
             { "region", r.region },
             { "container_status", r.container_status },
             { "gateway_url", r.gateway_url },
             { "root", r.root },
             { "expire_time", r.expire_time },
             { "ip_agent", { { "enabled", r.ip_agent.enabled }, { "expire_time", r.ip_agent.expire_time },
                             { "ip", r.ip_agent.ip } } },
             { "is_accredit_device", r.is_accredit_device },
             { "is_accredited_device", r.is_accredited_device },
             { "user_id", r.user_id } };
}

// Same field-by-field form for the identity record; the keys match those in kModel, so a dumped
// record compares directly with it.
json dump(const CommonDataType::DeviceModelInfo& r)
{
    return { { "brand", r.brand },         { "device_model", r.device_model }, { "serial_num", r.serial_num },
             { "android_id", r.android_id }, { "phone_num", r.phone_num },     { "imei", r.imei },
             { "imsi", r.imsi },           { "iccid", r.iccid },               { "wifi", r.wifi },
             { "wifimac", r.wifimac },     { "model_id", r.model_id } };
}

// Result wrappers that carry a record are dumped as that record.
json dump(const DeviceMgn::DeviceDetails::Res& r) { return dump(r.details); }
json dump(const DeviceMgn::DeviceModelInfo::Res& r) { return dump(r.info); }

template <class Res>
json dump(const Res&)
{
    // Rejects at compile time any Res type that holds data but has no dump of its own, so it can
    // never pass as an empty object.
    static_assert(std::is_empty<Res>::value, "a Res with data needs its own dump");
    return json::object();
}

// Details and identity unlike the defaults in every field, the 64-bit
// times beyond 32 bits.
const json kDetails = { { "id", "dev-7" },
                        { "container", "ctr-7" },
                        { "region", "cn-south" },
                        { "container_status", "rebooting" },
                        { "gateway_url", "wss://127.0.0.1/gateway/cn-south" },
                        { "root", true },
                        { "expire_time", 4102444800LL },
                        { "ip_agent", { { "enabled", true }, { "expire_time", 4102444801LL }, { "ip", "198.51.100.7" } } },
                        { "is_accredit_device", true },
                        { "is_accredited_device", true },
                        { "user_id", "u-777" } };

// As with kDetails, each value differs from a default-constructed record, so a field dropped on
// the way back shows up; model_id 2048 is also the value the save case sends.
const json kModel = { { "brand", "HUAWEI" },         { "device_model", "Mate 60 Pro" },
                      { "serial_num", "SN-42" },     { "android_id", "a1b2c3d4e5f60718" },
                      { "phone_num", "13900000077" }, { "imei", "860000000000077" },
                      { "imsi", "460000000000077" }, { "iccid", "89860000000000000077" },
                      { "wifi", "云机-WiFi" },        { "wifimac", "02:00:00:00:00:77" },
                      { "model_id", 2048 } };

// ---- one runner per operation ----------------------------------------------

using OpRun = std::function<OpsAnswer<json>(DeviceMgnModel&)>;

// Turns one model call into a runner that returns the call's ModelResult together with its Res as
// JSON, so every operation can sit in the same table.
template <class Res, class Call>
OpRun op(Call call)
{
    // The call is captured by value so the runner outlives the factory that built it.
    return [call](DeviceMgnModel& model) {
        // The callback is moved into the model call, and answerOf hands back the result and Res it
        // received.
        auto a = answerOf<Res>([&](ModelCallback<Res> done) { call(model, std::move(done)); });
        return OpsAnswer<json> { a.result, dump(a.res) };
    };
}

// Each factory binds its arguments when the runner is built; the model is called only when the
// runner runs.
OpRun reboot(std::string id)
{
    return op<DeviceMgn::RebootDevice::Res>([id](DeviceMgnModel& m, auto done) { m.rebootDevice(id, done); });
}
OpRun restore(std::string id)
{
    return op<DeviceMgn::RestoreDevice::Res>([id](DeviceMgnModel& m, auto done) { m.restoreDevice(id, done); });
}
OpRun recover(std::string id)
{
    return op<DeviceMgn::RecoverDevice::Res>([id](DeviceMgnModel& m, auto done) { m.recoverDevice(id, done); });
}
// The flag becomes operation "open" or "close" in the batch body, as the unchecked-operations
// cases expect.
OpRun root(std::string id, bool open)
{
    return op<DeviceMgn::OpenDeviceRoot::Res>(
        [id, open](DeviceMgnModel& m, auto done) { m.openDeviceRoot({ id, open }, done); });
}
OpRun quality(std::string id, std::string q)
{
    return op<DeviceMgn::SetDeviceQuality::Res>(
        [id, q](DeviceMgnModel& m, auto done) { m.setDeviceQuality({ id, q }, done); });
}
OpRun details(std::string id)
{
    return op<DeviceMgn::DeviceDetails::Res>([id](DeviceMgnModel& m, auto done) { m.deviceDetails(id, done); });
}
// The refresh flag travels as the query parameter refresh, "true" or "false".
OpRun modelInfo(std::string id, bool refresh)
{
    return op<DeviceMgn::DeviceModelInfo::Res>(
        [id, refresh](DeviceMgnModel& m, auto done) { m.deviceModelInfo({ id, refresh }, done); });
}
// The id goes in the path and the number as model_id in the body; the unchecked case sends it even
// for an unknown id.
OpRun saveModel(std::string id, int modelId)
{
    return op<DeviceMgn::SaveDeviceModel::Res>(
        [id, modelId](DeviceMgnModel& m, auto done) { m.saveDeviceModel({ id, modelId }, done); });
}

// The device ids of the fixture's world, by "container_status" ("Running"
// is not a status the client knows).
const std::map<std::string, std::string> kIdOf {
    { "running", "run" }, { "rebooting", "boot" }, { "restoring", "rest" }, { "idling", "idling" },
    { "idled", "idl" },   { "recovering", "rec" }, { "Running", "odd" },
};

// Each test starts with the ops service installed, a model loaded with one device per status, and
// no recorded op calls.
class DeviceOperations : public DeviceFixture {
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        // The service is installed before the model is created, so no request can reach the server
        // without it.
        ops.install(server);
        // The stand-in's usual settings, less the stream setting: a lookup
        // still on its way from setting up (the thumbnails' own) would teach
        // the settings model, which keeps what it learns, a stream setting
        // that a test is about to answer for itself.
        std::ifstream usual(TALDRIX_SOURCE_DIR "/tests/support/standin/data/config-settings.json");
        // Parsing without exceptions yields a discarded value on a bad or missing file, and that
        // fails the object check below instead of throwing.
        json settings = json::parse(usual, nullptr, false);
        ASSERT_TRUE(settings.is_object());
        settings["error_check"].erase("stream");
        server.reply("POST", kSettingsPath, StandIn::Reply::json(settings));
        std::vector<StandIn::DeviceRow> rows;
        // One row per status; the name repeats the status, and kIdOf gives the id.
        for (const char* status : { "running", "rebooting", "restoring", "idling", "idled", "recovering", "Running" }) {
            StandIn::DeviceRow row;
            // at() throws for a status missing from kIdOf, so this list and the map must stay in
            // step.
            row.id = kIdOf.at(status);
            row.name = status;
            row.status = status;
            rows.push_back(row);
        }
        world.setOwn(rows);
        model = std::make_shared<DeviceMgnModel>();
        // The model must load the world first, because the status checks decide from the statuses
        // it learned here.
        ASSERT_TRUE(reload(*model).result.success);
        // Requests made while setting up are not counted by any test.
        ops.clearCalls();
    }

    // Order matters: pending work runs first, then open views are closed, then the model is
    // dropped, and only then is the base fixture torn down.
    void TearDown() override
    {
        drain();
        views()->closeAllViews();
        model.reset();
        DeviceFixture::TearDown();
    }

    // The setting that sets the threshold: a value, or none at all.
    void answerStreamSetting(std::optional<std::string> value)
    {
        // "image" stays in the group, so leaving value empty gives a group that has settings but
        // no stream key.
        json group = { { "image", "5" } };
        // Without a value the stream key is left out entirely, which is the case the no-setting
        // test relies on.
        if (value)
            group["stream"] = *value;
        server.reply("POST", kSettingsPath, StandIn::Reply::json({ { "error_check", group } }));
    }

    // Whether the settings model can still learn the given value (or, for
    // none, has not remembered any): it keeps a setting for the process.
    static bool streamSettingUsable(const std::optional<std::string>& value)
    {
        // An empty cached value means nothing has been remembered for this key yet.
        const std::string cached = getModel<CustomizeSettingsModel>()->getCachedConfig({ "error_check", "stream" });
        // For example, cached "3" allows the value "3" but not "three" or none; an empty cache
        // allows any value.
        return cached.empty() || (value && cached == *value);
    }

    size_t streamSettingFetches() const
    {
        size_t n = 0;
        for (const auto& r : server.requestsTo(kSettingsPath)) {
            const json body = r.json();
            if (body.is_object() && body.contains("groups") && body["groups"].is_array()) {
                for (const auto& g : body["groups"])
                    n += g == "error_check";
            }
        }
        return n;
    }

    // Reports unhealthy streams of the device and lets the lookups finish.
    void failStreams(const std::string& id, int times)
    {
        // All reports are made first and drain runs once after them, so the lookups the failures
        // start have finished before the caller checks logs or views.
        for (int i = 0; i < times; ++i)
            model->reportStreamHealth(id, false);
        drain();
    }

    // Signs in again with a user record that has (or lacks) exclusive
    // customer service.
    void loadUser(bool exclusive)
    {
        // The reply is registered before the session is refreshed, so the user fetch below
        // receives it.
        server.reply("GET", "/api/v2/users/@me",
                     StandIn::Reply::json({ { "user_id", "u-10001" },
                                            { "phone", "13800000000" },
                                            { "nickname", "demo" },
                                            { "exclusive_customer_service", exclusive } }));
        auto session = getModel<UserSessionModel>();
        // An already signed-in session is signed out and back in, so it does not keep the previous
        // user record.
        if (!session->userInfo().user_id.empty()) {
            signOut();
            signIn(kOffset);
        }
        bool fetched = false;
        // Waits up to 15000 ms for the fetch to call back, then checks that the session picked up
        // the flag that was sent.
        session->getUserInfo([&fetched](ModelResult, UserSession::GetUserInfo::Res) { fetched = true; });
        ASSERT_TRUE(TestEnv::waitFor([&] { return fetched; }, 15000));
        ASSERT_EQ(session->hasExclusiveCustomerService(), exclusive);
    }

    // Records every request the model sends, and can delay replies or answer them with failures.
    StandIn::DeviceOpsService ops;
    // Held by shared_ptr so a test can drop it while requests are still in flight.
    std::shared_ptr<DeviceMgnModel> model;
};

}

// ---- status checks -----------------------------------------------------------

TEST_F(DeviceOperations, StatusChecksDecideWhetherARequestIsSent)
{
    // One row per operation: how to start it, the batch op it should send (or none when refused),
    // and the refusal message.
    struct Case {
        const char* name;
        std::function<void(DeviceMgnModel&, std::function<void(ModelResult)>)> start;
        std::string op;      // the batch op sent; "" when refused
        std::string id;
        std::string message; // of a refusal
    };
    // Both reboot and restore refuse an unknown id or an unrecognised status with this message.
    const std::string abnormal = "The device is abnormal, please contact customer service";
    const std::string restoring = "The device is restoring, please try again later";
    // Adapters that discard the Res, so the three operations share one callback type.
    auto rebootOf = [](DeviceMgnModel& m, std::string id, std::function<void(ModelResult)> done) {
        m.rebootDevice(id, [done](ModelResult r, auto) { done(r); });
    };
    auto restoreOf = [](DeviceMgnModel& m, std::string id, std::function<void(ModelResult)> done) {
        m.restoreDevice(id, [done](ModelResult r, auto) { done(r); });
    };
    auto recoverOf = [](DeviceMgnModel& m, std::string id, std::function<void(ModelResult)> done) {
        m.recoverDevice(id, [done](ModelResult r, auto) { done(r); });
    };
    using Start = std::function<void(DeviceMgnModel&, std::function<void(ModelResult)>)>;
    // Binds a device id to an adapter, giving the Start shape the cases store.
    auto with = [](auto f, std::string id) -> Start {
        return [f, id](DeviceMgnModel& m, std::function<void(ModelResult)> done) { f(m, id, std::move(done)); };
    };
    // Reboot and restore go ahead only for a running device; recover only for an idled one, and
    // every other recover case gets "internal error".
    const std::vector<Case> cases {
        { "reboot a running device", with(rebootOf, "run"), "reboot", "run", "" },
        { "reboot a restoring device", with(rebootOf, "rest"), "", "rest", restoring },
        { "reboot a rebooting device", with(rebootOf, "boot"), "", "boot",
          "The device is rebooting, please try again later" },
        { "reboot an idled device", with(rebootOf, "idl"), "", "idl", "The device is idled, please try again later" },
        { "reboot an abnormal device", with(rebootOf, "odd"), "", "odd", abnormal },
        { "reboot an unknown id", with(rebootOf, "ghost"), "", "ghost", abnormal },
        { "restore a running device", with(restoreOf, "run"), "restore", "run", "" },
        { "restore a restoring device", with(restoreOf, "rest"), "", "rest", restoring },
        { "restore an idling device", with(restoreOf, "idling"), "", "idling",
          "Detected that you have not logged in for a long time, the cloud phone is entering idle state, please "
          "wait for it to switch to idle state and click to restore use" },
        { "restore an unknown id", with(restoreOf, "ghost"), "", "ghost", abnormal },
        { "recover an idled device", with(recoverOf, "idl"), "recover", "idl", "" },
        { "recover a running device", with(recoverOf, "run"), "", "run", "internal error" },
        { "recover an idling device", with(recoverOf, "idling"), "", "idling", "internal error" },
        { "recover a recovering device", with(recoverOf, "rec"), "", "rec", "internal error" },
        { "recover an unknown id", with(recoverOf, "ghost"), "", "ghost", "internal error" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ops.clearCalls();
        // returned becomes true only after start comes back, so a callback that ran during the
        // call leaves calledInside true.
        bool returned = false;
        bool calledInside = false;
        int calls = 0;
        ModelResult result;
        c.start(*model, [&](ModelResult r) {
            calledInside = !returned;
            ++calls;
            result = r;
        });
        returned = true;
        // Waits up to 15000 ms for a first answer; refusals must arrive later too, never
        // synchronously.
        ASSERT_TRUE(TestEnv::waitFor([&] { return calls > 0; }, 15000)) << "no answer";
        EXPECT_FALSE(calledInside) << "the callback ran inside the call";
        // Letting pending work finish before counting catches a second callback.
        drain();
        EXPECT_EQ(calls, 1);

        const auto sent = ops.calls();
        // A refusal carries code -1 and its message, and sends nothing to the server.
        if (c.op.empty()) {
            EXPECT_FALSE(result.success);
            EXPECT_EQ(result.code, -1);
            EXPECT_EQ(result.message, c.message);
            EXPECT_TRUE(sent.empty()) << "a refused operation sent " << sent.size() << " request(s)";
        } else {
            EXPECT_TRUE(result.success) << result.message;
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].kind, "batch");
            EXPECT_EQ(sent[0].target, c.op);
            // The batch body holds exactly the one device id.
            EXPECT_EQ(sent[0].body, json({ { "device_ids", { c.id } } }));
        }
    }
}

// ---- what the unchecked operations send ------------------------------------

TEST_F(DeviceOperations, UncheckedOperationsSendTheirArgumentsWhateverTheStatus)
{
    // Besides the target, each case also checks the HTTP method, the request kind, the body and
    // the query.
    struct Case {
        const char* name;
        OpRun run;
        std::string method, kind, target;
        json body;
        std::multimap<std::string, std::string> query;
    };
    // Data for "boot", a rebooting device, lets the details and identity reads succeed where the
    // status checks would refuse a reboot.
    ops.setModel("boot", kModel);
    ops.setDetails("boot", kDetails);
    // GET cases expect a null body, and the POST cases an empty query.
    const std::vector<Case> cases {
        { "root on", root("boot", true), "POST", "batch", "root",
          { { "device_ids", { "boot" } }, { "operation", "open" } }, {} },
        { "root off", root("boot", false), "POST", "batch", "root",
          { { "device_ids", { "boot" } }, { "operation", "close" } }, {} },
        // The quality name goes out as the caller wrote it.
        { "stream quality", quality("idl", "超清 1080P"), "POST", "batch", "switch_stream",
          { { "device_ids", { "idl" } }, { "quality", "超清 1080P" } }, {} },
        { "details", details("boot"), "GET", "details", "boot", nullptr, {} },
        { "identity, cached", modelInfo("boot", false), "GET", "model", "boot", nullptr, { { "refresh", "false" } } },
        { "identity, refreshed", modelInfo("boot", true), "GET", "model", "boot", nullptr, { { "refresh", "true" } } },
        { "save identity", saveModel("ghost", 2048), "POST", "model", "ghost", { { "model_id", 2048 } }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ops.clearCalls();
        // The runner returns once the answer has arrived, so the calls are recorded by then.
        const auto a = c.run(*model);
        EXPECT_TRUE(a.result.success) << a.result.message;
        const auto sent = ops.calls();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].method, c.method);
        EXPECT_EQ(sent[0].kind, c.kind);
        EXPECT_EQ(sent[0].target, c.target);
        EXPECT_EQ(sent[0].body, c.body);
        EXPECT_EQ(sent[0].query, c.query);
    }
}

TEST_F(DeviceOperations, DetailsAndIdentityAreHandedBackAsSent)
{
    // "dev-7" is not one of the fixture's rows, yet these reads still go out and succeed.
    ops.setDetails("dev-7", kDetails);
    ops.setModel("dev-7", kModel);

    auto d = details("dev-7")(*model);
    EXPECT_TRUE(d.result.success) << d.result.message;
    // The whole-record comparison covers every field, including the 64-bit times beyond 32 bits.
    EXPECT_EQ(d.res, kDetails);

    auto m = modelInfo("dev-7", true)(*model);
    EXPECT_TRUE(m.result.success) << m.result.message;
    EXPECT_EQ(m.res, kModel);
}

// ---- failures ------------------------------------------------------------------

TEST_F(DeviceOperations, ServerFailuresReachTheCallerWithAnEmptyRes)
{
    // Data is set, so only the failure the server is told to return makes these calls fail.
    ops.setDetails("run", kDetails);
    ops.setModel("run", kModel);
    // Recover uses the idled device because its check refuses every other status before sending.
    const std::vector<std::pair<const char*, OpRun>> runs {
        { "reboot", reboot("run") },
        { "restore", restore("run") },
        { "recover", recover("idl") },
        { "root", root("run", true) },
        { "quality", quality("run", "HD") },
        { "details", details("run") },
        { "identity", modelInfo("run", false) },
        { "save identity", saveModel("run", 7) },
    };
    // Default-constructed records, dumped: what a failed details or identity call must hand back.
    const json emptyDetails = dump(CommonDataType::DeviceDetails {});
    const json emptyModel = dump(CommonDataType::DeviceModelInfo {});
    struct Failure {
        const char* name;
        int status, errcode;
        std::string errmsg, errmsgcn, message;
    };
    // The Chinese message is the one shown.
    const std::vector<Failure> failures {
        { "server busy", 503, 50301, "busy", "服务器繁忙", "服务器繁忙" },
        { "request refused", 400, 40017, "device locked", "设备已锁定", "设备已锁定" },
    };
    for (const auto& f : failures) {
        // From here on the service answers every operation with this failure, until succeed.
        ops.fail(f.status, f.errcode, f.errmsg, f.errmsgcn);
        for (const auto& [name, run] : runs) {
            SCOPED_TRACE(std::string(f.name) + ", " + name);
            ops.clearCalls();
            const auto a = run(*model);
            EXPECT_FALSE(a.result.success);
            EXPECT_EQ(a.result.code, f.errcode);
            EXPECT_EQ(a.result.message, f.message);
            EXPECT_EQ(a.result.httpStatus, f.status);
            const std::string n = name;
            // Details and identity expect an empty record; every other operation expects an empty
            // object.
            EXPECT_EQ(a.res, n == "details" ? emptyDetails : n == "identity" ? emptyModel : json::object());
            // Exactly one request per operation, so a failed call is not retried.
            EXPECT_EQ(ops.calls().size(), 1u) << "no retry";
        }
    }

    // A device the server does not know.
    ops.succeed();
    const auto a = details("ghost")(*model);
    EXPECT_FALSE(a.result.success);
    EXPECT_EQ(a.result.code, 40400);
    EXPECT_EQ(a.result.message, "设备不存在");
    EXPECT_EQ(a.res, emptyDetails);
}

// The callers (tiles, device windows) may go before the model; the model may
// also go before the answer: the caller still hears back, once.
TEST_F(DeviceOperations, CallbacksRunOnceAfterTheModelIsGone)
{
    ops.setDetails("run", kDetails);
    ops.setModel("run", kModel);
    // Replies are delayed 300 ms so they arrive after the model is reset below.
    ops.setDelay(300);
    // Slots 0 to 7 are sent operations; slots 8 and 9 are refusals decided without any request.
    std::vector<int> calls(10, 0);
    std::vector<ModelResult> results(10);
    auto slot = [&](size_t i) {
        // calls and results are captured by reference and outlive the model; i is copied, since
        // the slot factory returns before the callback runs.
        return [&, i](ModelResult r, auto) {
            ++calls[i];
            results[i] = r;
        };
    };
    model->rebootDevice("run", slot(0));
    model->restoreDevice("run", slot(1));
    model->recoverDevice("idl", slot(2));
    model->openDeviceRoot({ "run", true }, slot(3));
    model->setDeviceQuality({ "run", "HD" }, slot(4));
    model->deviceDetails("run", slot(5));
    model->deviceModelInfo({ "run", false }, slot(6));
    model->saveDeviceModel({ "run", 7 }, slot(7));
    // Refusals decided before any request.
    model->rebootDevice("rest", slot(8));
    model->recoverDevice("run", slot(9));
    // From here only pending work still holds the callbacks.
    model.reset();

    ASSERT_TRUE(TestEnv::waitFor(
        [&] {
            for (int n : calls) {
                if (n == 0)
                    return false;
            }
            return true;
        },
        15000));
    drain();
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(calls[i], 1);
        // Only the eight sent operations succeed; both refusals fail.
        EXPECT_EQ(results[i].success, i < 8) << results[i].message;
    }
    // Eight requests in total: the two refusals sent none.
    EXPECT_EQ(ops.calls().size(), 8u);
}

// ---- the camera ----------------------------------------------------------------

TEST_F(DeviceOperations, OneDeviceAtATimeHoldsTheCamera)
{
    // The expected toast text goes through the model's translation context.
    const std::string refusal = trModel("Turn on camera fail, only one CloudPhone window can use it at the same "
                                        "time, you can close other windows")
                                    .toStdString();
    LogCapture log;
    // Begun before the steps, so only toasts the steps cause are counted.
    ToastWatch toasts;
    struct Step {
        const char* name;
        char action; // 't' take, 'r' release
        std::string id;
        bool taken;  // take's answer
        int toasts;  // refusal toasts shown by the step
    };
    // A holder taking again succeeds; a refusal shows a toast the first time, not on repeats, and
    // again once the camera has passed to another holder.
    const std::vector<Step> steps {
        { "A takes the free camera", 't', "A", true, 0 },
        { "A's second window takes it too", 't', "A", true, 0 },
        { "B is refused, with a toast", 't', "B", false, 1 },
        { "B is refused again, quietly", 't', "B", false, 0 },
        { "C, who holds nothing, releases", 'r', "C", false, 0 },
        { "B is still refused, quietly", 't', "B", false, 0 },
        { "A releases", 'r', "A", false, 0 },
        { "B takes it", 't', "B", true, 0 },
        { "A is refused, with a toast again", 't', "A", false, 1 },
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // take answers true or false; release gives no answer, so only the toasts and the log can
        // be checked after it.
        if (s.action == 't')
            EXPECT_EQ(model->takeCameraOwnership(s.id), s.taken);
        else
            model->releaseCameraOwnership(s.id);
        const auto shown = toasts.take();
        // ASSERT stops the step if the toast count is wrong, before their texts are compared.
        ASSERT_EQ(shown.size(), static_cast<size_t>(s.toasts));
        for (const auto& t : shown) {
            EXPECT_EQ(t.text, refusal);
            EXPECT_FALSE(t.success) << "a refusal shows the error style";
        }
    }
    // The log is expected to hold three "camera hold by A" lines, one for B, and one warning for
    // C's release of a camera it never held.
    EXPECT_EQ(logLines(log, "info", "camera hold by A"), 3u);
    EXPECT_EQ(logLines(log, "info", "camera hold by B"), 1u);
    EXPECT_EQ(logLines(log, "warning", "camera not hold by C"), 1u);
}

// ---- failed streams --------------------------------------------------------------

TEST_F(DeviceOperations, TheDialogOpensWhenFailuresInARowExceedTheSetting)
{
    // The settings model keeps a stream value for the whole process, so a different earlier value
    // would make this test's numbers wrong.
    if (!streamSettingUsable("3"))
        GTEST_SKIP() << kStaleSetting;
    answerStreamSetting("3");
    // The reply for the user record says no exclusive customer service, which selects the plain
    // message in the dialog.
    loadUser(false);
    LogCapture log;

    // With the setting at 3, three failures do not exceed it; the fourth does.
    failStreams("A", 3);
    EXPECT_EQ(log.count(kDialogRoute), 0u) << "three failures are not more than 3";
    failStreams("A", 1);
    EXPECT_EQ(log.count(kDialogRoute), 1u);
    // The log states the running count, 4 here, while the dialog states the setting's number.
    EXPECT_EQ(logLines(log, "error", "A stream error for 4 times"), 1u);
    QWidget* dialog = views()->findView(ViewType::NavigateToCustomerService);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(labelText(dialog, "title"), trModel("Error"));
    // The setting's number, not the count.
    EXPECT_EQ(labelText(dialog, "content"),
              trModel("You have encountered streaming errors %1 times, please contact customer service to resolve "
                      "the issue.")
                  .arg(3));
    // Showing it does not start the count again: each further failure asks again.
    failStreams("A", 1);
    // The fifth failure routes the dialog a second time, and the count keeps climbing rather than
    // starting over.
    EXPECT_EQ(log.count(kDialogRoute), 2u);
    EXPECT_TRUE(log.contains("A stream error for 5 times"));
}

TEST_F(DeviceOperations, AHealthyStreamOrAnotherDeviceStartsTheCountAgain)
{
    if (!streamSettingUsable("3"))
        GTEST_SKIP() << kStaleSetting;
    answerStreamSetting("3");
    LogCapture log;
    struct Report {
        std::string id;
        bool healthy;
    };
    const struct {
        const char* name;
        std::vector<Report> reports;
    } cases[] = {
        { "a healthy stream in between", { { "A", false }, { "A", false }, { "A", false }, { "A", true },
                                           { "A", false }, { "A", false }, { "A", false } } },
        { "a healthy stream of another device", { { "A", false }, { "A", false }, { "A", false }, { "B", true },
                                                  { "A", false }, { "A", false }, { "A", false } } },
        { "another device fails in between", { { "A", false }, { "A", false }, { "A", false }, { "B", false },
                                                { "A", false }, { "A", false }, { "A", false } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh model for each case, so a count left by the earlier case does not carry over.
        model = std::make_shared<DeviceMgnModel>();
        log.clear();
        // Three failures, an interruption, then three more; the interruption restarts the count,
        // so no report goes past 3.
        for (const auto& r : c.reports)
            model->reportStreamHealth(r.id, r.healthy);
        drain();
        EXPECT_EQ(log.count(kDialogRoute), 0u);
        // The count went back to one: the fourth failure in a row opens it.
        failStreams("A", 1);
        EXPECT_EQ(log.count(kDialogRoute), 1u);
        EXPECT_TRUE(log.contains("A stream error for 4 times"));
        // Closes the dialog so the next case starts with no views open.
        views()->closeAllViews();
    }
}

TEST_F(DeviceOperations, ExclusiveCustomerServiceIsOfferedToThoseWhoHaveIt)
{
    if (!streamSettingUsable("3"))
        GTEST_SKIP() << kStaleSetting;
    answerStreamSetting("3");
    // The user record has exclusive customer service, which selects the other dialog text.
    loadUser(true);
    // Four failures exceed the setting of 3; the text states 3, not 4.
    failStreams("A", 4);
    QWidget* dialog = views()->findView(ViewType::NavigateToCustomerService);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(labelText(dialog, "content"),
              trModel("It has been detected that you have had %1 streaming errors in a row. Do you need exclusive "
                      "customer service to assist you?")
                  .arg(3));
}

TEST_F(DeviceOperations, AnUnreadableSettingCountsAsZero)
{
    if (!streamSettingUsable("three"))
        GTEST_SKIP() << kStaleSetting;
    // "three" does not read as a number, so the threshold is 0 and a single failure exceeds it.
    answerStreamSetting("three");
    loadUser(false);
    LogCapture log;
    failStreams("A", 1);
    EXPECT_EQ(log.count(kDialogRoute), 1u);
    // labelText copes with a null view, so a dialog that failed to open shows up as "<missing>".
    EXPECT_EQ(labelText(views()->findView(ViewType::NavigateToCustomerService), "content"),
              trModel("You have encountered streaming errors %1 times, please contact customer service to resolve "
                      "the issue.")
                  .arg(0));
}

TEST_F(DeviceOperations, NoDialogWithoutTheSetting)
{
    // Passes only if no stream value has been remembered, because either case here must find none.
    if (!streamSettingUsable(std::nullopt))
        GTEST_SKIP() << kStaleSetting;
    LogCapture log;
    const struct {
        const char* name;
        StandIn::Reply answer;
    } cases[] = {
        { "no such key", StandIn::Reply::json({ { "error_check", { { "image", "5" } } } }) },
        { "settings unavailable", StandIn::Reply::error(500, 500, "internal", "内部错误") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.reply("POST", kSettingsPath, c.answer);
        const size_t before = streamSettingFetches();
        failStreams("A", 5);
        // Nothing is remembered after either answer, so each of the five failures sends its own
        // lookup.
        EXPECT_EQ(streamSettingFetches(), before + 5) << "each failure looks the setting up";
        EXPECT_EQ(log.count(kDialogRoute), 0u);
    }
}

TEST_F(DeviceOperations, NoLookupWhenNobodyIsSignedIn)
{
    // The setting of 0 would open the dialog on the first failure, so seeing neither a lookup nor
    // a dialog shows the failures are dropped while nobody is signed in.
    answerStreamSetting("0");
    signOut();
    LogCapture log;
    const size_t before = streamSettingFetches();
    failStreams("A", 5);
    // Not a single settings lookup goes out for the five failures.
    EXPECT_EQ(streamSettingFetches(), before);
    EXPECT_EQ(log.count(kDialogRoute), 0u);
    EXPECT_EQ(views()->findView(ViewType::NavigateToCustomerService), nullptr);
}
