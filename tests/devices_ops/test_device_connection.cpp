// The device window routing model against the stand-in's device world: which
// requests open a window, raise one or are refused (status, window limit,
// group-control limits), what the windows are told, the windows' connection
// reports, the fast thumbnail refresh and the region split of a group.
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QLabel>
#include <QProcess>
#include <QTimer>
#include <QTranslator>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../devices/DeviceFixture.h"
#include "../view/ViewTestSupport.h"
#include "CustomizeSettingsModel.h"
#include "DeviceConnectionModel.h"
#include "LogCapture.h"
#include "ViewFactory.h"
#include "ViewTypes.h"
#include "ZorBaseWindow.h"
#include "ZorViewManagerImpl.h"
#include "http.h"

using nlohmann::json;

namespace {

// The body of every settings fetch is answered by settingsReply with the groups it asks for.
const char* const kSettingsPath = "/api/v1/group-customize-settings";
const char* const kUserPath = "/api/v2/users/@me";
const char* const kTokenPath = "/api/v2/doruvidivaz/tokens/snapshot";
const char* const kSnapshotPath = "/app/v1/snapshot";
// Set in the child process of runAlone, so that the child does not start yet another child.
const char* const kAloneVar = "TALDRIX_CONNECTION_TEST_ALONE";

// Translates in the model's context. Without an installed translator the source text comes back
// unchanged, so expectations follow whatever catalogue is loaded.
QString trc(const char* text)
{
    return QCoreApplication::translate("DeviceConnectionModel", text);
}

// The refusal texts the model shows, kept in their source form and passed through trc before
// comparing.
const char* const kWindowLimitText = "The maximum limit of opened cloud phone windows has been reached, open failed";
const char* const kNoGroupLimitText = "The number of selected devices has exceeded the upper limit, and the "
                                      "synchronization operation cannot be enabled. A maximum of %1 devices are "
                                      "supported";
const char* const kGroupLimitText = "The synchronous operation device changes, because the upper limit %1 is "
                                    "reached, and the synchronous operation cannot be performed on the exceeded "
                                    "equipment";
const char* const kAbnormalPlain = "It is detected that your device is in an abnormal state, please contact "
                                   "customer service to solve the problem";
const char* const kAbnormalExclusive = "It is detected that your device is in an abnormal state, do you need "
                                       "exclusive customer service to assist you?";

// An arg of -1 means no placeholder. For example, text(kGroupLimitText, 2) translates the text and
// replaces its %1 with 2.
std::string text(const char* source, int arg = -1)
{
    QString t = trc(source);
    if (arg >= 0)
        t = t.arg(arg);
    return t.toStdString();
}

// Sorts a copy and joins it with commas and no spaces, e.g. {"C", "A"} gives "[A,C]" and an empty
// list gives "[]". Signals whose order comes from a set can then be compared as text.
std::string list(std::vector<std::string> ids)
{
    std::sort(ids.begin(), ids.end());
    std::string out = "[";
    for (size_t i = 0; i < ids.size(); ++i)
        out += (i ? "," : "") + ids[i];
    return out + "]";
}

// A JSON array parameter as a sorted list; "<bad>" when it is not one.
std::string listParam(const std::string& value)
{
    // Parsing without exceptions gives a discarded value for bad text. That value is not an array,
    // so bad text yields "<bad>".
    const json parsed = json::parse(value, nullptr, false);
    if (!parsed.is_array())
        return "<bad>";
    // Non-string entries show up as "<bad>" inside the list instead of failing the whole
    // parameter.
    std::vector<std::string> ids;
    for (const auto& v : parsed)
        ids.push_back(v.is_string() ? v.get<std::string>() : "<bad>");
    return list(ids);
}

// A window routed through the view manager, recorded instead of shown for real.
class ProbeWindow : public ZorBaseWindow {
public:
    // Built by the test factories in place of the real windows, with the same parameters the view
    // manager passed.
    explicit ProbeWindow(OpenParams params)
        : ZorBaseWindow(std::move(params), false)
    {
    }
};

// The application's view manager as its implementation type, which the fixture needs for
// registerFactory and closeAllViews.
ZorViewManagerImpl* views()
{
    return dynamic_cast<ZorViewManagerImpl*>(ZorApplication::instance()->viewManager().get());
}

// Whether a toast on show has the success look (the green mark).
bool successToastShown()
{
    // Looks at every widget for a visible toast whose child label named "icongreen" is not hidden.
    for (QWidget* w : QApplication::allWidgets()) {
        if (qobject_cast<ToastWindow*>(w) && w->isVisible() && !w->findChild<QLabel*>("icongreen")->isHidden())
            return true;
    }
    return false;
}

// Runs until the steps queued so far on the GUI loop have run.
void settle()
{
    // runOnMain queues its step behind those already queued on the GUI loop. Once `done` is set,
    // the earlier steps have run too. The wait is capped at 5 s.
    bool done = false;
    runOnMain([&done] { done = true; });
    EXPECT_TRUE(TestEnv::waitFor([&] { return done; }, 5000));
}

// The own devices of every test: running ones in three regions, one
// rebooting, one abnormal, and one with a non-ASCII id.
struct Dev {
    // One row of the own device list: id, container status text and region.
    const char* id;
    const char* status;
    const char* region;
};
// Regions: r1 holds A, C, F, R, X and 设备-7, r2 holds B and D, and r3 holds E. The routing and
// region tests below depend on this layout.
const Dev kDevices[] = {
    { "A", "running", "r1" },   { "B", "running", "r2" },         { "C", "running", "r1" },
    { "D", "running", "r2" },   { "E", "running", "r3" },         { "F", "running", "r1" },
    { "R", "rebooting", "r1" }, { "X", "broken_beyond_repair", "r1" }, { "设备-7", "running", "r1" },
};

// The device world, the view manager's windows of the two routed types, and
// a recorder of everything the model tells the windows.
class ConnectionFixture : public DeviceFixture {
protected:
    // The settings handler is installed before anything can fetch settings. The own records are
    // served before reload, and the selection is cleared. The two window types are then routed to
    // recorders.
    void SetUp() override
    {
        DeviceFixture::SetUp();
        server.on("POST", kSettingsPath, [this](const StandIn::Request& r) { return settingsReply(r); });
        json own = json::array();
        for (const auto& d : kDevices) {
            StandIn::DeviceRow row;
            row.id = d.id;
            row.name = std::string("Phone ") + d.id;
            row.status = d.status;
            json record = world.record(row, false);
            record["region"] = d.region;
            // The snapshot URL is set to the test server's base URL, so any snapshot fetch made
            // from a record is answered there.
            record["snapshot_url"] = server.baseUrl();
            own.push_back(record);
        }
        world.setOwnRecords(own);
        // The device list must have loaded these records, since routing looks devices up by id in
        // it.
        ASSERT_TRUE(reload().result.success);
        selection->unselectAll();
        // Both routed types record the open and hand back a ProbeWindow, so no real window or
        // dialog is built.
        for (int type : { int(ViewType::CloudPhone), int(ViewType::NavigateToCustomerService) }) {
            views()->registerFactory(type, [this, type](const OpenParams& p) {
                recordOpen(type, p);
                return new ProbeWindow(p);
            });
        }
    }

    // Closes the windows and toasts first and runs pending deletes. The real factories are then
    // put back, because the view manager outlives the fixture. The model is dropped last, before
    // the base teardown.
    void TearDown() override
    {
        views()->closeAllViews();
        for (QWidget* w : QApplication::allWidgets()) {
            if (qobject_cast<ToastWindow*>(w))
                w->close();
        }
        ViewTest::flushDeletes();
        for (int type : { int(ViewType::CloudPhone), int(ViewType::NavigateToCustomerService) })
            views()->registerFactory(type, [type](const OpenParams& p) { return createViewWindow(type, p); });
        model.reset();
        DeviceFixture::TearDown();
    }

    // Answers the asked groups from `settings`; a group in `failingGroups`
    // fails the whole fetch.
    StandIn::Reply settingsReply(const StandIn::Request& r)
    {
        json body = json::object();
        const json req = r.json();
        if (req.is_object() && req.contains("groups") && req["groups"].is_array()) {
            for (const auto& g : req["groups"]) {
                const std::string name = g.is_string() ? g.get<std::string>() : "";
                if (failingGroups.count(name))
                    return StandIn::Reply::error(500, 500, "settings unavailable");
                if (settings.count(name))
                    body[name] = settings[name];
            }
        }
        return StandIn::Reply::json(body);
    }

    // Turns an open into one line with the known keys in a fixed order. For example, a CloudPhone
    // open with id=A and syncDevices=["C","B"] gives "open id=A syncDevices=[B,C]".
    void recordOpen(int type, const OpenParams& p)
    {
        opened.push_back(p);
        std::string line = type == ViewType::CloudPhone ? "open" : "dialog";
        for (const char* key : { "id", "syncDevices", "totalDevices", "title", "content" }) {
            const auto it = p.find(key);
            if (it == p.end())
                continue;
            // The two list parameters are normalised through listParam. Title, id and content are
            // written as given.
            const bool isList = std::string(key) == "syncDevices" || std::string(key) == "totalDevices";
            line += std::string(" ") + key + "=" + (isList ? listParam(it->second) : it->second);
        }
        // Any parameter besides the five known keys marks the line with "+unexpected".
        if (p.size() > (p.count("id") + p.count("syncDevices") + p.count("totalDevices") + p.count("title")
                        + p.count("content")))
            line += " +unexpected";
        events.push_back(line);
    }

    // A model of our own, following its signals; with init it reads its
    // settings and waits for the three answers.
    void makeModel(bool withInit)
    {
        // A new model. Its signals become events such as "show A", "close B", "closeSync A" and
        // "update A [B] total=[A,B]".
        model = std::make_shared<DeviceConnectionModel>();
        auto* m = model.get();
        auto add = [this](std::string e) { events.push_back(std::move(e)); };
        connections.push_back(QObject::connect(m, &DeviceConnectionModel::sigShowCloudPhoneWindow,
                                               [add](std::string id) { add("show " + id); }));
        connections.push_back(QObject::connect(m, &DeviceConnectionModel::sigCloseCloudPhoneWindow,
                                               [add](std::string id) { add("close " + id); }));
        connections.push_back(QObject::connect(m, &DeviceConnectionModel::sigCloseSyncCloudPhoneWindow,
                                               [add](std::string id) { add("closeSync " + id); }));
        connections.push_back(QObject::connect(
            m, &DeviceConnectionModel::sigUpdateSyncCloudPhoneWindowParams,
            [add](std::string master, std::vector<std::string> slaves, std::vector<std::string> total) {
                add("update " + master + " " + list(slaves) + " total=" + list(total));
            }));
        if (!withInit)
            return;
        // Each of the three settings logs a line starting with its key, whether it was read or
        // not. Waiting for every key therefore waits for all three answers, whatever their
        // outcome.
        model->init();
        for (const char* key : { "config limit_of_device_quantity.synchronous_operation",
                                 "config limit_of_device_window.pc_native", "config sync.image_frequency" })
            EXPECT_TRUE(TestEnv::waitFor([&] { return log.contains(key); }, 15000)) << key;
    }

    // Serves one setting of the model; nullptr leaves the key out of its group.
    void serve(const char* group, const char* key, const char* value)
    {
        // With nullptr nothing is written. A group with no served key is then absent from
        // `settings` entirely.
        if (value)
            settings[group][key] = value;
    }

    // The events in order; within a run of window closes, the first (the
    // group's master) stays first and the rest are sorted, because they follow
    // the selection, which is a set.
    std::vector<std::string> normalisedEvents() const
    {
        // For example, "close B", "close C", "close A" becomes "close B", "close A", "close C".
        // The first close keeps its place and the rest are sorted.
        std::vector<std::string> out = events;
        auto isClose = [](const std::string& e) { return e.rfind("close ", 0) == 0; };
        for (size_t i = 0; i < out.size();) {
            if (!isClose(out[i])) {
                ++i;
                continue;
            }
            size_t end = i + 1;
            while (end < out.size() && isClose(out[end]))
                ++end;
            // The start skips the first close of the run, so the master stays in front.
            std::sort(out.begin() + static_cast<long>(i) + 1, out.begin() + static_cast<long>(end));
            i = end;
        }
        return out;
    }

    // Fetches the user record with that exclusive customer-service flag.
    void signedInUser(bool exclusive)
    {
        // The reply must be set before getUserInfo asks for it.
        server.reply("GET", kUserPath,
                     StandIn::Reply::json({ { "user_id", "u-owner" }, { "nickname", "n" },
                                            { "exclusive_customer_service", exclusive } }));
        bool fetched = false;
        // The callback only marks that an answer came. The assert below checks that the session
        // stored the flag.
        getModel<UserSessionModel>()->getUserInfo([&](ModelResult, UserSession::GetUserInfo::Res) { fetched = true; });
        ASSERT_TRUE(TestEnv::waitFor([&] { return fetched; }, 15000));
        ASSERT_EQ(getModel<UserSessionModel>()->hasExclusiveCustomerService(), exclusive);
    }

    // Settings per group name, each a JSON object of key to value text, answered by settingsReply.
    std::map<std::string, json> settings;
    // Any group named here makes the whole settings fetch fail.
    std::set<std::string> failingGroups;
    // Captures log lines. Tests clear it before the step whose lines they check.
    LogCapture log;
    std::shared_ptr<DeviceConnectionModel> model;
    std::vector<std::string> events;
    // The raw parameters of every routed open, for checks on exact parameter text.
    std::vector<OpenParams> opened;
};

// The registry's settings model keeps what it fetched for the rest of the
// process, so a test that serves its own limits must be the first of its
// process to read them. ctest runs every test in a process of its own; when
// one process runs several, the later ones run themselves again alone, in a
// child process, and report its outcome.
class FreshSettingsFixture : public ConnectionFixture {
protected:
    void SetUp() override
    {
        // Marks that a test of this process has already read settings. Every later fixture test
        // re-runs in a child, unless it already is that child.
        static bool settingsRead = false;
        if (settingsRead && !qEnvironmentVariableIsSet(kAloneVar)) {
            ranAlone = true;
            runAlone();
            // Skipping in SetUp means the base SetUp never ran. TearDown must then skip the base
            // teardown as well, which ranAlone tells it.
            GTEST_SKIP() << "ran in a process of its own";
        }
        settingsRead = true;
        ConnectionFixture::SetUp();
    }

    void TearDown() override
    {
        if (!ranAlone)
            ConnectionFixture::TearDown();
    }

    static void runAlone()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // gtest's full suite and test names, including any instantiation prefix and parameter
        // name, so the filter matches this one test.
        const QString filter = QString("--gtest_filter=%1.%2").arg(info->test_suite_name(), info->name());
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kAloneVar, "1");
        // The child's stand-in makes certificates of its own.
        env.remove("TALDRIX_EXTRA_CA_FILE");
        child.setProcessEnvironment(env);
        // Merged channels, so failure messages show the child's stderr as well.
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), { filter });
        ASSERT_TRUE(child.waitForStarted(10000));
        // Up to 120 s for the child. Its whole output is attached to each check below.
        const bool finished = child.waitForFinished(120000);
        const std::string output = QString::fromUtf8(child.readAll()).toStdString();
        ASSERT_TRUE(finished) << output;
        EXPECT_EQ(child.exitCode(), 0) << output;
        // A filter that matched nothing still exits with code 0. The child must therefore also
        // report a passed test.
        EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    }

    bool ranAlone = false;
};

// ---- routing ---------------------------------------------------------------

// One click, built as: Click("Name").limits(...).switchOn({...}).windows({...}).on("A").expect({...}).
struct RouteCase {
    // Each setter returns the case, so one expression builds a full case. Fields left unset mean:
    // setting not served, switch off, nothing selected, no window, no user fetch, and no event,
    // toast or log line expected.
    explicit RouteCase(const char* caseName)
        : name(caseName)
    {
    }
    // Settings read at start-up (nullptr: not served).
    RouteCase& limits(const char* window, const char* sync)
    {
        // nullptr means the setting is not served at all.
        windowLimit = window;
        syncLimit = sync;
        return *this;
    }
    RouteCase& settingsUnreadable()
    {
        settingsFail = true;
        return *this;
    }
    // The switch on, and these devices selected.
    RouteCase& switchOn(std::vector<std::string> ids)
    {
        syncOn = true;
        selected = std::move(ids);
        return *this;
    }
    // These devices selected, the switch off.
    RouteCase& selecting(std::vector<std::string> ids)
    {
        selected = std::move(ids);
        return *this;
    }
    // The windows that reported their devices, in order.
    RouteCase& windows(std::vector<ConnectedDevice> reported)
    {
        open = std::move(reported);
        return *this;
    }
    // The user record fetched with this exclusive customer-service flag.
    RouteCase& exclusiveService(bool flag)
    {
        exclusive = flag;
        return *this;
    }
    RouteCase& on(std::string id)
    {
        click = std::move(id);
        return *this;
    }
    // What follows, once the queued steps have run.
    RouteCase& expect(std::vector<std::string> e)
    {
        events = std::move(e);
        return *this;
    }
    RouteCase& toast(std::string text)
    {
        toastText = std::move(text);
        return *this;
    }
    RouteCase& logs(std::string line)
    {
        logLine = std::move(line);
        return *this;
    }
    // The "syncDevices" parameter exactly.
    RouteCase& syncText(std::string raw)
    {
        rawSyncDevices = std::move(raw);
        return *this;
    }

    std::string name;
    const char* windowLimit = nullptr;
    const char* syncLimit = nullptr;
    bool settingsFail = false;
    bool syncOn = false;
    std::vector<std::string> selected;
    std::vector<ConnectedDevice> open;
    // Unset means no user record is fetched for the case.
    std::optional<bool> exclusive;
    std::string click;
    std::vector<std::string> events;
    std::string toastText;
    std::string logLine;
    std::string rawSyncDevices;
};

// Failure messages name the case instead of dumping its fields.
void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.name; }

using Click = RouteCase;
// The selection used by most sync cases.
const std::vector<std::string> kABC { "A", "B", "C" };
// A group window: master A, with B and C as its sync devices.
const ConnectedDevice kGroupABC { "A", { "B", "C" } };
// Three plain windows, which reach a window limit of 3.
const std::vector<ConnectedDevice> kThreePlain { { "A", {} }, { "B", {} }, { "C", {} } };

std::vector<RouteCase> routeCases()
{
    // Translated once, since many cases expect it as their toast.
    const std::string windowLimit = text(kWindowLimitText);
    const std::string abnormalTitle = "dialog title=" + text("Abnormal cloud phone");
    // The cases show these rules. A device that is not running is refused before any window limit
    // is checked. At the limit, an already open window is still raised. A limit of 0, a negative
    // limit or an unread limit means no limit. With the switch on and no group, a selection over
    // the sync limit opens nothing. With a group open, an over-limit candidate only warns.
    return {
        // Devices that are not running.
        Click("RebootingDeviceGetsItsStatusTip")
            .on("R")
            .toast("The device is rebooting, please try again later")
            .logs("refuse routeToCloudPhone id=R, st=2, container_status=rebooting"),
        Click("RebootingDeviceIsRefusedBeforeTheWindowLimit")
            .limits("1", nullptr)
            .windows({ { "A", {} } })
            .on("R")
            .toast("The device is rebooting, please try again later"),
        Click("AbnormalDeviceOpensTheDialog")
            .exclusiveService(false)
            .on("X")
            .expect({ abnormalTitle + " content=" + text(kAbnormalPlain) })
            .logs("refuse routeToCloudPhone id=X, st=10, container_status=broken_beyond_repair"),
        Click("AbnormalDeviceWithExclusiveService")
            .exclusiveService(true)
            .on("X")
            .expect({ abnormalTitle + " content=" + text(kAbnormalExclusive) }),
        Click("UnknownIdIsAbnormalWithAnEmptyContainerStatus")
            .exclusiveService(false)
            .on("ghost")
            .expect({ abnormalTitle + " content=" + text(kAbnormalPlain) })
            .logs("refuse routeToCloudPhone id=ghost, st=10, container_status=\n"),

        // The window limit.
        Click("LimitReachedRefusesANewWindow")
            .limits("3", nullptr)
            .windows(kThreePlain)
            .on("D")
            .toast(windowLimit)
            .logs("exceed max cloud phone window limit 3"),
        Click("LimitReachedStillRaisesAnOpenWindow")
            .limits("3", nullptr)
            .windows(kThreePlain)
            .on("B")
            .expect({ "show B" }),
        Click("LimitZeroOpensAnyNumber")
            .limits("0", nullptr)
            .windows({ { "A", {} }, { "B", {} }, { "C", {} }, { "D", {} } })
            .on("E")
            .expect({ "open id=E" }),
        Click("NegativeLimitOpensAnyNumber").limits("-2", nullptr).windows(kThreePlain).on("D").expect({ "open id=D" }),
        Click("UnreadLimitOpensAnyNumber").settingsUnreadable().windows(kThreePlain).on("D").expect({ "open id=D" }),
        Click("LimitOneWithAGroupRefusesASlave")
            .limits("1", nullptr)
            .switchOn(kABC)
            .windows({ kGroupABC })
            .on("B")
            .toast(windowLimit),
        Click("LimitOneWithAGroupRefusesAnotherDevice")
            .limits("1", nullptr)
            .switchOn(kABC)
            .windows({ kGroupABC })
            .on("E")
            .toast(windowLimit),
        Click("LimitOneWithAGroupRaisesItsMaster")
            .limits("1", nullptr)
            .switchOn(kABC)
            .windows({ kGroupABC })
            .on("A")
            .expect({ "show A" }),

        // Switch off.
        Click("SwitchOffRaisesAnOpenWindow")
            .selecting({ "A", "B" })
            .windows({ { "A", {} } })
            .on("A")
            .expect({ "show A" }),
        Click("SwitchOffOpensWithTheIdAlone").selecting({ "A", "B" }).on("A").expect({ "open id=A" }),
        Click("PlainWindowBesideAGroupIsRaised").windows({ { "E", {} }, kGroupABC }).on("E").expect({ "show E" }),

        // Switch on, no group yet.
        Click("SelectionFormsAGroup")
            .limits("0", "0")
            .switchOn(kABC)
            .on("A")
            .expect({ "close A", "close B", "close C", "open id=A syncDevices=[B,C] totalDevices=[A,B,C]" }),
        Click("DeviceNotRunningIsLeftOutOfTheGroup")
            .limits(nullptr, "2")
            .switchOn({ "A", "R", "C" })
            .on("A")
            .expect({ "close A", "close C", "open id=A syncDevices=[C] totalDevices=[A,C,R]" }),
        Click("SelectionOverTheSyncLimitOpensNothing")
            .limits(nullptr, "2")
            .switchOn(kABC)
            .on("A")
            .toast(text(kNoGroupLimitText, 2)),
        Click("SelectionOfOneOpensAGroupWindowWithoutSlaves")
            .switchOn({ "A" })
            .on("A")
            .expect({ "close A", "open id=A syncDevices=[] totalDevices=[A]" })
            .syncText("[]"),
        Click("GroupTextIsCompactUtf8")
            .switchOn({ "A", "设备-7" })
            .on("A")
            .expect({ "close A", "close 设备-7", "open id=A syncDevices=[设备-7] totalDevices=[A,设备-7]" })
            .syncText("[\"设备-7\"]"),
        Click("UnselectedDeviceOpensAPlainWindow").switchOn(kABC).on("E").expect({ "open id=E" }),

        // Switch on, the group A with B and C open.
        Click("MasterClickedWithTheSameSelectionIsRaised")
            .switchOn(kABC)
            .windows({ kGroupABC })
            .on("A")
            .expect({ "show A" }),
        Click("SlaveClickedBecomesTheMaster")
            .switchOn(kABC)
            .windows({ kGroupABC })
            .on("B")
            .expect({ "close B", "close A", "close C", "update B [A,C] total=[A,B,C]", "show B" }),
        Click("ChangedSelectionRegroupsAroundTheClickedMaster")
            .switchOn({ "A", "B", "D" })
            .windows({ kGroupABC })
            .on("A")
            .expect({ "close A", "close B", "close D", "update A [B,D] total=[A,B,D]", "show A" }),
        Click("CandidateOverTheSyncLimitOnlyWarns")
            .limits(nullptr, "2")
            .switchOn({ "A", "B", "C", "D" })
            .windows({ kGroupABC })
            .on("D")
            .toast(text(kGroupLimitText, 2)),
        Click("DeselectedSlaveOverTheLimitIsDroppedFromTheGroup")
            .limits(nullptr, "1")
            .switchOn({ "A", "C" })
            .windows({ kGroupABC })
            .on("B")
            .expect({ "update A [C] total=[A,C]", "show A", "open id=B" })
            .toast(text(kGroupLimitText, 1)),

        // Switch off with the group still open.
        Click("SwitchOffMasterClickClosesTheGroupAndShowsItsWindow")
            .selecting(kABC)
            .windows({ kGroupABC })
            .on("A")
            .expect({ "closeSync A", "show A" }),
        Click("SwitchOffSlaveClickLeavesTheGroupAndOpensAPlainWindow")
            .selecting(kABC)
            .windows({ kGroupABC })
            .on("B")
            .expect({ "close A", "update A [] total=[]", "show A", "open id=B" }),
    };
}

// Built on FreshSettingsFixture, so each case reads its own limits in a process where no settings
// were read before.
class Routing : public FreshSettingsFixture, public ::testing::WithParamInterface<RouteCase> { };

TEST_P(Routing, ClickOnADevice)
{
    const RouteCase& c = GetParam();
    // Settings are served before makeModel, because init reads them once.
    serve("limit_of_device_window", "pc_native", c.windowLimit);
    serve("limit_of_device_quantity", "synchronous_operation", c.syncLimit);
    if (c.settingsFail)
        failingGroups = { "limit_of_device_window", "limit_of_device_quantity", "sync" };
    // A user record is fetched only when the case sets the flag. Otherwise the session keeps
    // whatever it holds.
    if (c.exclusive)
        signedInUser(*c.exclusive);
    makeModel(true);
    model->setSyncOperationEnabled(c.syncOn);
    selection->setDeviceSelected(c.selected, true);
    // Windows report in the listed order, and the first group window becomes the master.
    for (const auto& w : c.open)
        model->deviceConnected(w.id, w.syncDevices);
    // Taken before the click, to show that routing leaves the window list as it was.
    const std::vector<std::string> before = model->connectedDeviceIds();
    // Clears the log and events so that only the click's effects are compared.
    log.clear();
    events.clear();

    model->routeToCloudPhone(c.click);
    // Some results are queued steps, so they are waited for before comparing.
    settle();

    EXPECT_EQ(normalisedEvents(), c.events);
    const QStringList shown = ViewTest::toastTexts();
    // With no toast expected, none may show. Otherwise exactly one toast is expected, with that
    // text.
    if (c.toastText.empty()) {
        EXPECT_TRUE(shown.isEmpty()) << shown.join("|").toStdString();
    } else {
        EXPECT_EQ(shown, QStringList { QString::fromStdString(c.toastText) });
        EXPECT_FALSE(successToastShown()) << "a refusal is shown in the failure style";
    }
    if (!c.logLine.empty()) {
        EXPECT_TRUE(log.contains(c.logLine)) << log.text();
    }
    if (!c.rawSyncDevices.empty()) {
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0].at("syncDevices"), c.rawSyncDevices);
        EXPECT_EQ(opened[0].at("totalDevices").find(' '), std::string::npos);
        EXPECT_EQ(opened[0].at("totalDevices").find("\\u"), std::string::npos);
    }
    EXPECT_EQ(model->connectedDeviceIds(), before) << "routing never edits the window list";
}

// The case names become the test names, so each name must be unique and made only of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(DeviceConnection, Routing, ::testing::ValuesIn(routeCases()),
                         [](const ::testing::TestParamInfo<RouteCase>& info) { return info.param.name; });

// ---- settings --------------------------------------------------------------

struct SettingsCase {
    // Nullptr for the three values below means the key is not served.
    const char* name;
    const char* syncLimit;
    const char* windowLimit;
    const char* frequency;
    bool fail;
    // The sync limit the model should hold afterwards.
    int expectSyncLimit;
    bool secondWindowRefused; // with one window open
    // The expected thumbnail timer interval in ms. 1000 is what the cases expect whenever no valid
    // frequency was read.
    int expectInterval;
    const char* logLine;
};

void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }

// The rules these rows show. Text that is not a number reads as 0, so the window limit "1x"
// refuses nothing. Empty values, missing keys and failed reads keep the defaults of 0 and 1000. A
// frequency of 0 or below leaves the interval at 1000, while a negative sync limit is stored as it
// is.
const SettingsCase kSettingsCases[] = {
    { "DecimalValues", "4", "1", "250", false, 4, true, 250, "config sync.image_frequency = 250" },
    { "TextThatIsNotANumberGivesZero", "four", "1x", "fast", false, 0, false, 1000, "config sync.image_frequency = 0" },
    { "EmptyValuesLeaveTheDefaults", "", "", "", false, 0, false, 1000,
      "config sync.image_frequency not read: empty value" },
    { "MissingKeysLeaveTheDefaults", nullptr, nullptr, nullptr, false, 0, false, 1000,
      "config sync.image_frequency not read: get key fail" },
    { "FailedReadsLeaveTheDefaults", "4", "1", "250", true, 0, false, 1000, "config sync.image_frequency not read" },
    { "ZeroFrequencyKeepsTheTimer", "0", "0", "0", false, 0, false, 1000, "config sync.image_frequency = 0" },
    { "NegativeValues", "-3", "-1", "-5", false, -3, false, 1000, "negative sync image frequency -5 ignored" },
};

class Settings : public FreshSettingsFixture, public ::testing::WithParamInterface<SettingsCase> { };

TEST_P(Settings, ReadAtStartUp)
{
    const SettingsCase& c = GetParam();
    serve("limit_of_device_quantity", "synchronous_operation", c.syncLimit);
    serve("limit_of_device_window", "pc_native", c.windowLimit);
    serve("sync", "image_frequency", c.frequency);
    settings["sync"]["other"] = "1"; // the groups exist even when a key is missing
    // The groups exist even when a key is missing, as for "sync" above.
    settings["limit_of_device_window"]["other"] = "1";
    settings["limit_of_device_quantity"]["other"] = "1";
    if (c.fail)
        failingGroups = { "limit_of_device_window", "limit_of_device_quantity", "sync" };
    // Init reads all three settings, and makeModel waits for each to be logged.
    makeModel(true);

    EXPECT_TRUE(log.contains(c.logLine)) << log.text();
    EXPECT_EQ(model->syncDeviceLimit(), c.expectSyncLimit);
    // The model's first QTimer child, taken to be the thumbnail timer.
    auto* timer = model->findChild<QTimer*>();
    ASSERT_TRUE(timer);
    // Runs from start-up, with no window connected.
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), c.expectInterval);

    // One window open, then a click on another device. Only a window limit of 1 refuses it.
    model->deviceConnected("A", {});
    events.clear();
    model->routeToCloudPhone("B");
    settle();
    if (c.secondWindowRefused) {
        EXPECT_TRUE(events.empty());
        EXPECT_EQ(ViewTest::toastTexts(), QStringList { trc(kWindowLimitText) });
    } else {
        EXPECT_EQ(events, std::vector<std::string> { "open id=B" });
    }
}

INSTANTIATE_TEST_SUITE_P(DeviceConnection, Settings, ::testing::ValuesIn(kSettingsCases),
                         [](const ::testing::TestParamInfo<SettingsCase>& info) { return info.param.name; });

using DeviceConnectionSettings = FreshSettingsFixture;

// The timer keeps its 20 ms interval. A tick emits sigCheckSyncThumbnail only while some window is
// connected, as the direct calls before and after show.
TEST_F(DeviceConnectionSettings, TimerTicksOnlyWhileAWindowIsConnected)
{
    serve("sync", "image_frequency", "20");
    makeModel(true);
    auto ticks = count(model.get(), &DeviceConnectionModel::sigCheckSyncThumbnail);
    model->onCheckSyncDeviceThumbnail();
    EXPECT_EQ(*ticks, 0) << "no window, no refresh";

    model->deviceConnected("A", { "B" });
    // A connected group window lets the timer's ticks emit without any direct call.
    EXPECT_TRUE(TestEnv::waitFor([&] { return *ticks >= 2; }, 5000)) << "the 20 ms timer drives the refresh";

    // After the release, a direct call emits nothing more.
    model->deviceDisconnected("A", { "B" });
    const int after = *ticks;
    model->onCheckSyncDeviceThumbnail();
    EXPECT_EQ(*ticks, after);
}

TEST_F(DeviceConnectionSettings, AnswersForAModelThatIsGoneAreDropped)
{
    serve("limit_of_device_window", "pc_native", "1");
    // Its own model, created and dropped before any settings answer can arrive.
    auto doomed = std::make_shared<DeviceConnectionModel>();
    doomed->init();
    doomed.reset();
    // One "self destroyed" line is expected for each of the three settings answers that arrive
    // after the model is gone.
    EXPECT_TRUE(TestEnv::waitFor([&] { return log.count("self destroyed") >= 3; }, 15000)) << log.text();
    EXPECT_FALSE(log.contains("config limit_of_device_window.pc_native")) << "nothing is stored";
}

// ---- deferred steps -----------------------------------------------------------

using DeviceConnectionDeferred = ConnectionFixture;

TEST_F(DeviceConnectionDeferred, StepsQueuedForAModelThatIsGoneDoNothing)
{
    // No init, so settings stay at their defaults and no limit applies.
    makeModel(false);
    model->setSyncOperationEnabled(true);
    selection->setDeviceSelected({ "A", "B" }, true);
    model->routeToCloudPhone("A"); // queues the group window
    model->routeToCloudPhone("E"); // queues a plain window
    model.reset();
    settle();
    // The closes are emitted at once inside routeToCloudPhone. Only the opens are queued, and they
    // do nothing once the model is gone.
    EXPECT_EQ(events, (std::vector<std::string> { "close A", "close B" }));
    EXPECT_TRUE(opened.empty());
}

TEST_F(DeviceConnectionDeferred, StepsLookAtTheWindowsAsTheyAreWhenTheyRun)
{
    makeModel(false);
    // The window reports before the queued step runs: it is raised, not opened twice.
    model->routeToCloudPhone("A");
    model->deviceConnected("A", {});
    settle();
    // When the queued step runs, A is already connected, so it is raised instead.
    EXPECT_EQ(events, std::vector<std::string> { "show A" });

    // A group window that appears meanwhile takes the new group instead of a second one.
    events.clear();
    model->setSyncOperationEnabled(true);
    selection->setDeviceSelected({ "B", "C" }, true);
    model->routeToCloudPhone("B");
    // A group window D with F reports before the queued step runs.
    model->deviceConnected("D", { "F" });
    settle();
    // The queued step sends the new group B with C to the window already open and raises B. No
    // second group window is opened.
    EXPECT_EQ(normalisedEvents(),
              (std::vector<std::string> { "close B", "close C", "update B [C] total=[B,C]", "show B" }));
    EXPECT_TRUE(opened.empty());
}

using DeviceConnectionTexts = ConnectionFixture;

TEST_F(DeviceConnectionTexts, AbnormalDialogComesFromTheChineseCatalogue)
{
    QTranslator zh;
    // The catalogue is loaded from the application's resources and must load for the test to go
    // on.
    ASSERT_TRUE(zh.load(":/i18n/app_zh_CN.qm"));
    QCoreApplication::installTranslator(&zh);
    makeModel(false);
    // The flag is whatever the registry's session holds now. The test expects the matching text
    // rather than setting the flag.
    const bool exclusive = getModel<UserSessionModel>()->hasExclusiveCustomerService();
    model->routeToCloudPhone("X");
    // Removed right after routing. The dialog opened inside routeToCloudPhone, with no settle, so
    // its texts were already translated.
    QCoreApplication::removeTranslator(&zh);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].at("title"), "云手机异常");
    EXPECT_EQ(opened[0].at("content"), exclusive ? "检测到您的设备处于异常状态，是否需要专属客服协助您？"
                                                 : "检测到您的设备处于异常状态，请联系客服解决问题");
}

// ---- switch, candidates and queries -------------------------------------------

using DeviceConnectionState = ConnectionFixture;

TEST_F(DeviceConnectionState, SwitchAndCandidates)
{
    makeModel(false);
    // Counts emissions of sigSyncOperationStateChanged.
    auto changes = count(model.get(), &DeviceConnectionModel::sigSyncOperationStateChanged);
    selection->setDeviceSelected({ "A", "R" }, true);
    EXPECT_FALSE(model->isSyncOperationEnabled());
    // With the switch off there are no candidates, even with a selection.
    EXPECT_TRUE(model->syncCandidateDevices().empty()) << "no candidates while the switch is off";

    const struct {
        bool set;
        int changes;
    } steps[] = { { false, 0 }, { true, 1 }, { true, 1 }, { false, 2 }, { true, 3 } };
    for (const auto& s : steps) {
        model->setSyncOperationEnabled(s.set);
        EXPECT_EQ(model->isSyncOperationEnabled(), s.set);
        EXPECT_EQ(*changes, s.changes);
    }
    // With the switch on, the candidates are the whole selection, so R is included though it is
    // rebooting.
    EXPECT_EQ(list(model->syncCandidateDevices()), "[A,R]") << "the whole selection, running or not";
}

TEST_F(DeviceConnectionState, StartSyncOperationOnlyForDevicesInOperation)
{
    makeModel(false);
    std::vector<bool> started;
    connections.push_back(QObject::connect(model.get(), &DeviceConnectionModel::sigStartSyncOperation,
                                           [&](bool open) { started.push_back(open); }));
    model->deviceConnected("A", { "B" });
    model->deviceConnected("E", {});
    // A is a group master, B its sync device and E a plain window, so each of them is in
    // operation. C is not, and its call emits nothing.
    model->startSyncOperation("A", true);
    model->startSyncOperation("B", false);
    model->startSyncOperation("E", true);
    model->startSyncOperation("C", true);
    // The emitted flags follow the order of the calls.
    EXPECT_EQ(started, (std::vector<bool> { true, false, true }));
}

// ---- connection reports ----------------------------------------------------------

struct ReportStep {
    const char* what;
    // When false, the step reports a disconnect.
    bool connect; // else disconnect
    std::string id;
    std::vector<std::string> syncDevices;
    // After the step.
    std::string signal; // what the model emitted: "<id> <sorted list>"
    // The connected window ids in report order, duplicates included.
    std::vector<std::string> connected;
    // The group master afterwards, or "" when there is no group.
    std::string master;
    std::vector<std::string> slaves;
    const char* level = nullptr; // of the one log line expected, else none at warn or above
    std::string logLine {};
};

// The steps show these rules. Windows are kept in report order. The first connected window with
// sync devices is the group. When it is released, the next such window takes over. Each report
// emits one signal carrying the sync devices as stored, not as given.
TEST_F(DeviceConnectionState, WindowReports)
{
    makeModel(false);
    std::vector<std::string> emitted;
    connections.push_back(QObject::connect(model.get(), &DeviceConnectionModel::sigDeviceConnected,
                                           [&](std::string id, std::vector<std::string> sync) {
                                               emitted.push_back("+" + id + " " + list(sync));
                                           }));
    connections.push_back(QObject::connect(model.get(), &DeviceConnectionModel::sigDeviceDisconnected,
                                           [&](std::string id, std::vector<std::string> sync) {
                                               emitted.push_back("-" + id + " " + list(sync));
                                           }));
    // "- []" shows that an unknown release still emits, with an empty id and no devices.
    const ReportStep steps[] = {
        { "plain window", true, "P", {}, "+P []", { "P" }, "", {} },
        { "group window", true, "A", { "B", "C" }, "+A [B,C]", { "P", "A" }, "A", { "B", "C" } },
        { "second group window: the first stays the group", true, "D", { "E" }, "+D [E]", { "P", "A", "D" }, "A",
          { "B", "C" } },
        { "device already in operation is recorded all the same", true, "B", {}, "+B []", { "P", "A", "D", "B" }, "A",
          { "B", "C" }, "error", "device already in operating, id=B" },
        { "sync device already in operation", true, "F", { "C" }, "+F [C]", { "P", "A", "D", "B", "F" }, "A",
          { "B", "C" }, "error", "device already in operating, id=C" },
        { "release in another order is no mismatch", false, "A", { "C", "B" }, "-A [B,C]", { "P", "D", "B", "F" }, "D",
          { "E" } },
        { "mismatched release", false, "P", { "Z" }, "-P []", { "D", "B", "F" }, "D", { "E" },
          "warning", "sync devices mismatch, [Z] []" },
        { "release of an unknown window", false, "Q", {}, "- []", { "D", "B", "F" }, "D", { "E" },
          "error", "device not in operating, id=Q" },
        { "group released: the next group takes over", false, "D", { "E" }, "-D [E]", { "B", "F" }, "F", { "C" } },
        { "an id reported twice", true, "B", { "X" }, "+B [X]", { "B", "F", "B" }, "F", { "C" }, "error",
          "device already in operating, id=B" },
        { "its release takes the first entry", false, "B", {}, "-B []", { "F", "B" }, "F", { "C" } },
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        log.clear();
        emitted.clear();
        if (s.connect)
            model->deviceConnected(s.id, s.syncDevices);
        else
            model->deviceDisconnected(s.id, s.syncDevices);
        // Exactly one signal per report.
        EXPECT_EQ(emitted, std::vector<std::string> { s.signal });
        EXPECT_EQ(model->connectedDeviceIds(), s.connected);
        EXPECT_EQ(model->syncMasterDevice(), s.master);
        EXPECT_EQ(model->syncSlaveDevices(), s.slaves);
        // The group is the master followed by its slaves, and it is empty when there is no master.
        std::vector<std::string> group;
        if (!s.master.empty()) {
            group.push_back(s.master);
            group.insert(group.end(), s.slaves.begin(), s.slaves.end());
        }
        EXPECT_EQ(model->syncGroupDevices(), group);
        // Every connected window and every slave device counts as in operation.
        for (const auto& id : s.connected)
            EXPECT_TRUE(model->isDeviceInOperating(id)) << id;
        for (const auto& id : s.slaves)
            EXPECT_TRUE(model->isDeviceInOperating(id)) << id;
        if (s.level) {
            EXPECT_TRUE(hasLine(log, s.level, s.logLine)) << log.text();
        } else {
            // LogCapture lines carry their level followed by '|'. With no line expected, nothing
            // at warning or error level may appear.
            EXPECT_FALSE(log.contains("error|") || log.contains("warning|")) << log.text();
        }
    }
    // A was released, and Q never connected.
    EXPECT_FALSE(model->isDeviceInOperating("A"));
    EXPECT_FALSE(model->isDeviceInOperating("Q"));
}

struct PruneCase {
    const char* name;
    std::vector<ConnectedDevice> windows;
    std::string master;
    std::vector<std::string> given;
    // Expected: the entry's sync devices afterwards and the signal ("" none).
    std::vector<std::string> stored;
    std::string signal;
    std::string logLine {};
};

TEST_F(DeviceConnectionState, RemoveDisconnectedSyncDevices)
{
    // The cases show these rules. A signal comes only when a stored slave is missing from the
    // given list. The stored list is then replaced by the given one, sorted. Extra given devices
    // alone change nothing. An unknown master logs an error and keeps the stored list.
    const PruneCase cases[] = {
        { "one slave gone", { kGroupABC }, "A", { "C" }, { "C" }, "A [C] gone=[B]" },
        { "the same slaves in another order", { kGroupABC }, "A", { "C", "B" }, { "B", "C" }, "" },
        { "an extra slave and none gone", { kGroupABC }, "A", { "C", "B", "D" }, { "B", "C" }, "" },
        { "every slave gone ends the group", { kGroupABC }, "A", {}, {}, "A [] gone=[B,C]" },
        { "a new list is kept sorted", { { "A", { "D", "B", "C" } } }, "A", { "D", "B" }, { "B", "D" },
          "A [B,D] gone=[C]" },
        { "duplicates count", { { "A", { "B", "C", "C" } } }, "A", { "B", "C" }, { "B", "C" }, "A [B,C] gone=[C]" },
        { "replaced slaves", { kGroupABC }, "A", { "D" }, { "D" }, "A [D] gone=[B,C]" },
        { "a window without slaves", { { "A", {} } }, "A", { "B" }, {}, "" },
        { "unknown master", { kGroupABC }, "Z", { "B" }, { "B", "C" }, "", "unknown group master id Z" },
        { "only the first entry of the master counts", { { "A", {} }, kGroupABC }, "A", { "B" }, { "B", "C" }, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new model per case, so windows reported in an earlier case do not carry over.
        makeModel(false);
        std::vector<std::string> emitted;
        connections.push_back(QObject::connect(
            model.get(), &DeviceConnectionModel::sigSyncDevicesDisconnected,
            [&](std::string master, std::vector<std::string> now, std::vector<std::string> gone) {
                emitted.push_back(master + " " + list(now) + " gone=" + list(gone));
                // The list that remains must arrive sorted, e.g. given D and B it arrives as B, D.
                EXPECT_TRUE(std::is_sorted(now.begin(), now.end()));
            }));
        for (const auto& w : c.windows)
            model->deviceConnected(w.id, w.syncDevices);
        log.clear();
        model->removeDisconnectedSyncDevices(c.master, c.given);
        EXPECT_EQ(emitted, c.signal.empty() ? std::vector<std::string> {} : std::vector<std::string> { c.signal });
        EXPECT_EQ(model->syncSlaveDevices(), c.stored);
        if (!c.logLine.empty()) {
            EXPECT_TRUE(hasLine(log, "error", c.logLine)) << log.text();
        }
    }
}

// ---- regions -------------------------------------------------------------------

TEST_F(DeviceConnectionState, ClusterDeviceRegions)
{
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // r1 is listed twice, and the cases expect the first gateway, gw1, for it.
    const Pairs gateways { { "r1", "gw1" }, { "r2", "gw2" }, { "r1", "gw-later" } };
    struct Case {
        const char* name;
        std::string master;
        std::vector<std::string> sync;
        std::vector<RegionCluster> expected;
        std::vector<std::string> warnings;
    };
    // In the first case, A (r1) leads r1 with C, and B (r2) leads r2 with D. The lead is the first
    // device of its region in master-then-sync order, it is left out of deviceIds, and clusters
    // follow the order in which their regions first appear.
    const Case cases[] = {
        { "two regions, each led by its first device",
          "A",
          { "B", "C", "D" },
          { { "r1", "gw1", "A", { "C" } }, { "r2", "gw2", "B", { "D" } } },
          {} },
        { "a master alone", "A", {}, { { "r1", "gw1", "A", {} } }, {} },
        { "a region without gateway", "E", { "A", "F" }, { { "r3", "", "E", {} }, { "r1", "gw1", "A", { "F" } } },
          { "unknown gateway for region=r3" } },
        { "unknown devices fall into the empty region",
          "ghost",
          { "A", "nobody" },
          { { "", "", "ghost", { "nobody" } }, { "r1", "gw1", "A", {} } },
          { "unknown device id=ghost", "unknown device id=nobody", "unknown gateway for region=" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // A static call that needs no model. It looks devices up by id to find each one's region,
        // and the log still captures its warnings.
        const auto got = DeviceConnectionModel::clusterDeviceRegions(c.master, c.sync, gateways);
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            // The index is printed so that a failure shows which cluster differs.
            EXPECT_EQ(got[i].region, c.expected[i].region) << i;
            EXPECT_EQ(got[i].gateway, c.expected[i].gateway) << i;
            EXPECT_EQ(got[i].leadDeviceId, c.expected[i].leadDeviceId) << i;
            EXPECT_EQ(got[i].deviceIds, c.expected[i].deviceIds) << i;
        }
        for (const auto& w : c.warnings)
            EXPECT_TRUE(hasLine(log, "warning", w)) << w << "\n" << log.text();
    }
}

// ---- fast thumbnail refresh -------------------------------------------------------

TEST_F(DeviceConnectionState, SyncThumbnailsOnlyForDevicesInOperation)
{
    // A snapshot token must be served before any snapshot can be fetched.
    server.reply("GET", kTokenPath, StandIn::Reply::json({ { "token", "snap-tok" }, { "expire", 3600 } }));
    server.on("GET", kSnapshotPath, [](const StandIn::Request& r) {
        const auto it = r.params.find("mobile");
        // Each image echoes the "mobile" parameter, so the bytes differ per device.
        return StandIn::Reply::text("img-" + (it == r.params.end() ? std::string() : it->second), "image/jpeg");
    });
    makeModel(false);
    std::set<std::string> updated;
    connections.push_back(QObject::connect(getModel<DeviceMgnModel>().get(), &DeviceMgnModel::sigThumbnailUpdated,
                                           [&](std::string id, QByteArray) { updated.insert(id); }));
    bool called = false;
    // Any call of this callback is reported at the end. Images are expected only through the
    // device list's signal.
    auto never = [&called](ModelResult, DeviceConnection::QuerySyncThumbnails::Res) { called = true; };

    // Nothing in operation: nothing is asked.
    model->querySyncThumbnails({ QSize(90, 160), { "A", "B", "E" } }, never);

    // A group A with B, and a plain window D: of the ids asked, those in
    // operation are fetched, at the size asked.
    model->deviceConnected("A", { "B" });
    model->deviceConnected("D", {});
    // Of the five ids asked, only A, B and D are in operation, so only three images are expected.
    model->querySyncThumbnails({ QSize(90, 160), { "E", "B", "C", "D", "A" } }, never);
    ASSERT_TRUE(TestEnv::waitFor([&] { return updated.size() == 3; }, 15000));
    EXPECT_EQ(updated, (std::set<std::string> { "A", "B", "D" }));

    std::set<std::string> fetched;
    for (const auto& r : server.requestsTo(kSnapshotPath)) {
        // For these records the "mobile" parameter is "ctr-" plus the device id, as the expected
        // set below shows.
        fetched.insert(r.params.find("mobile")->second);
        // Every fetch uses the size asked for, 90 by 160.
        EXPECT_EQ(r.params.find("width")->second, "90");
        EXPECT_EQ(r.params.find("height")->second, "160");
    }
    EXPECT_EQ(fetched, (std::set<std::string> { "ctr-A", "ctr-B", "ctr-D" }));
    // Lets any queued callback run before checking that none was called.
    settle();
    EXPECT_FALSE(called) << "images arrive by the device list's signal, never through the callback";
}

}
