// The "Replace Device" page in a window of its own against the stand-in's
// device world and settings: which rows may be replaced, how the select-all
// box follows the rows, what the replacement request carries and what the
// user sees afterwards.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QUrl>
#include <QVBoxLayout>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../devices/DeviceFixture.h"
#include "../view/ViewTestSupport.h"
#include "AnalyticsRecords.h"
#include "BehaviorModel.h"
#include "DeviceRecords.h"
#include "DeviceReplacementReplaceRecordView.h"
#include "DeviceReplacementReplaceView.h"
#include "DeviceReplacementWindow.h"
#include "ElidedText.h"
#include "LogCapture.h"
#include "TestEnv.h"
#include "ToastWindow.h"
#include "ViewTypes.h"
#include "ViewHelpers.h"
#include "ZorBaseWindow.h"
#include "ZorViewManagerImpl.h"

using nlohmann::json;

namespace {

// The replacement request's path on the test server; tests count requests here to see whether one
// was sent, and read the last one's body.
const std::string kReplace = "/api/v2/doruvidivaz/device_replace";
// The device list path; more requests here after a replacement show that the list was loaded
// again.
const std::string kDevices = "/api/v2/doruvidivaz/devices";
// Where behavior analytics records go on the test server: SetUp points the outlet here for both
// production values, and behaviorRecords reads them back.
const char kBehaviorPath[] = "/logsink/behavior";
// The stand-in's "device_change" settings: at least 30 hours left.
constexpr long long kMinimumSeconds = 30 * 3600;

// Looks up a source text in a translation context, so expectations match whatever the page shows
// after translation.
QString tr(const char* context, const char* text)
{
    return QCoreApplication::translate(context, text);
}

// The replacement window's part that the page relies on: a frameless window
// with a loading overlay that closes.
class HostWindow : public ZorBaseWindow {
public:
    // Wraps the page in a window that deletes itself on close, so when the page closes its host
    // after a successful replacement, the fixture's QPointer turns null.
    explicit HostWindow(OpenParams params)
        : ZorBaseWindow(params, false)
    {
        setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = new QVBoxLayout(this);
        // The page gets the window's open parameters, which carry the "devices" JSON text it reads
        // its ids from.
        view = new DeviceReplacementReplaceView(this, std::move(params));
        layout->addWidget(view);
        // 650 by 400 is the size the last test expects of the replacement window reached through
        // the view manager.
        resize(650, 400);
    }
    // Set once in the constructor; tests reach the page through it.
    DeviceReplacementReplaceView* view = nullptr;
};

// One device for setRows: its id (the name becomes "Name " plus the id), the seconds until it
// expires, and the replacement count the server reports.
struct Row {
    std::string id;
    long long secondsLeft;
    int replacementsLeft;
};

// Fills the test server's device list with four rows whose replaceability is known, then opens the
// page on a chosen subset of their ids.
class ReplacementTest : public DeviceFixture {
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        // A one-minute close interval keeps toasts open long enough for toastTexts to find them
        // after a reply the test waited for.
        ToastWindow::setCloseInterval(60000);
        // Both production values get the same behavior outlet, so records reach the test server
        // whichever value is in use.
        for (bool production : { true, false }) {
            AnalyticsSettings::setUrl(AnalyticsSettings::Outlet::Behavior, production,
                                      server.baseUrl() + kBehaviorPath);
            AnalyticsSettings::setToken(AnalyticsSettings::Outlet::Behavior, production, std::string(128, 'B'));
            AnalyticsSettings::setSecret(production, "Rel3aseSecret16c");
        }
        // ok1 and ok2 meet both conditions. "none" has zero replacements. "short" has 104400
        // seconds (29 hours) against the 108000 minimum. So only ok1 and ok2 may be replaced.
        setRows({ { "ok1", 40 * 86400, 2 },
                  { "none", 40 * 86400, 0 },               // no replacements left
                  { "short", kMinimumSeconds - 3600, 3 },  // too little time left
                  { "ok2", 20 * 86400, 1 } });
        // The model must hold these rows before any page opens, because the page builds its rows
        // from the loaded list.
        ASSERT_TRUE(reload().result.success);
    }

    void TearDown() override
    {
        // host is a QPointer and is already null if the page closed its window; deleting only a
        // live window avoids a double delete.
        if (host)
            delete host;
        // Windows opened through the view manager are closed here, then stray toasts, before
        // deferred deletes are flushed.
        dynamic_cast<ZorViewManagerImpl*>(ZorApplication::instance()->viewManager().get())->closeAllViews();
        for (QWidget* w : QApplication::allWidgets()) {
            if (qobject_cast<ToastWindow*>(w))
                w->close();
        }
        // Runs pending deleteLater calls, so no widget from this test outlives the models torn
        // down below.
        ViewTest::flushDeletes();
        AnalyticsSettings::reset();
        DeviceFixture::TearDown();
    }

    void setRows(const std::vector<Row>& rows)
    {
        // setOwnRecords replaces the whole list, so a later call drops every row it is not given.
        json records = json::array();
        for (const Row& r : rows) {
            json rec = world.record({ r.id, "Name " + r.id, r.secondsLeft }, false);
            rec["device_replace_remain_cnt"] = r.replacementsLeft;
            records.push_back(rec);
        }
        world.setOwnRecords(records);
    }

    // Opens the page on the devices and waits for its settings and rows.
    DeviceReplacementReplaceView* open(const std::string& devices)
    {
        // The devices parameter is raw JSON text as the page receives it; one test passes
        // malformed text unchanged.
        host = new HostWindow({ { "devices", devices } });
        host->show();
        // An empty rule label means the settings have not arrived yet. After 15 seconds the wait
        // only records a failure, and the page is still returned.
        EXPECT_TRUE(TestEnv::waitFor([&] { return !host->view->ruleLabel()->text().isEmpty(); }, 15000));
        return host->view;
    }

    static std::vector<std::string> ids(DeviceReplacementReplaceView* v)
    {
        std::vector<std::string> out;
        for (auto* row : v->rows())
            out.push_back(row->id());
        return out;
    }
    // A row counts as enabled only when the row and its check box both say so, so a mismatch
    // between the two fails the comparison.
    static std::vector<bool> enabled(DeviceReplacementReplaceView* v)
    {
        std::vector<bool> out;
        for (auto* row : v->rows())
            out.push_back(row->enabled() && row->checkBox()->isEnabled());
        return out;
    }
    static std::vector<bool> checked(DeviceReplacementReplaceView* v)
    {
        std::vector<bool> out;
        for (auto* row : v->rows())
            out.push_back(row->isChecked());
        return out;
    }
    static void clickOk(DeviceReplacementReplaceView* v)
    {
        // The confirm button is found by its object name "btn".
        QTest::mouseClick(v->findChild<QPushButton*>("btn"), Qt::LeftButton);
    }
    // Clicks 7 pixels from the left edge at mid-height, not at the widget's center.
    static void clickBox(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(7, box->height() / 2)); }

    std::vector<json> behaviorRecords()
    {
        // Returns only the "device_change_tab_confirm" records, one per confirmed replacement
        // attempt.
        return StandIn::analyticsRecords(server, kBehaviorPath, "device_change_tab_confirm");
    }

    QPointer<HostWindow> host;
};

}

// A device is replaceable only with a positive replacement count and strictly more than
// minimumHours left before it expires.
TEST(ReplacementRule, NeedsReplacementsLeftAndMoreThanTheMinimumTimeLeft)
{
    // A fixed now keeps the cases independent of the clock.
    const int64_t now = 1'800'000'000;
    struct Case {
        const char* what;
        uint64_t expiry;
        int replacementsLeft;
        int minimumHours;
        bool replaceable;
    };
    const std::vector<Case> cases = {
        { "exactly the minimum left", now + 30 * 3600, 1, 30, false },
        { "one second more", now + 30 * 3600 + 1, 1, 30, true },
        { "no replacements left", now + 90 * 86400, 0, 30, false },
        { "negative count", now + 90 * 86400, -1, 30, false },
        // Unsigned arithmetic would wrap these to a huge time left.
        { "expired an hour ago", now - 3600, 5, 1, false },
        { "expired, minimum 0", now - 1, 5, 0, false },
        { "no expiry at all", 0, 5, 1, false },
        { "expiry past the signed range", std::numeric_limits<uint64_t>::max(), 1, 30, true },
        { "minimum 0, expiring now", static_cast<uint64_t>(now), 1, 0, false },
        { "minimum 0, one second left", static_cast<uint64_t>(now) + 1, 1, 0, true },
    };
    // For "exactly the minimum left", expiry minus now is 108000 seconds, equal to 30 hours and
    // not more, so the result is false; one second more gives true. An expiry of 0 or before now
    // counts as no time left. The largest uint64 expiry is still expected to be replaceable.
    for (const Case& c : cases) {
        CommonDataType::Device device;
        device.expire_time = c.expiry;
        device.device_replace_remain_cnt = c.replacementsLeft;
        // The case name goes into the failure message, so a failing row can be told apart from the
        // others.
        EXPECT_EQ(isDeviceReplaceable(device, c.minimumHours, now), c.replaceable) << c.what;
    }
}

TEST_F(ReplacementTest, RowsFollowTheIdsAndOnlyReplaceableOnesStartChecked)
{
    // "gone" is not among the loaded devices, so no row is built for it.
    auto* v = open(R"(["short","gone","ok1","none","ok2"])");
    EXPECT_FALSE(host->loadingWindow());
    // The unknown id leaves no gap; the order is the parameter's.
    EXPECT_EQ(ids(v), (std::vector<std::string> { "short", "ok1", "none", "ok2" }));
    // short (29 hours) and none (zero replacements) are disabled. Disabled rows start unchecked;
    // replaceable ones start checked.
    EXPECT_EQ(enabled(v), (std::vector<bool> { false, true, false, true }));
    EXPECT_EQ(checked(v), (std::vector<bool> { false, true, false, true }));
    // Select-all is checked because every enabled row is checked.
    EXPECT_TRUE(v->selectAllBox()->isChecked());
    EXPECT_TRUE(v->selectAllBox()->isVisible());
    // Keeping data starts off, which the request later carries as keep_data false.
    EXPECT_FALSE(v->keepDataBox()->isChecked());

    // Index 2 is "none" in the parameter's order.
    auto* row = v->rows()[2];
    EXPECT_EQ(row->checkBox()->fullText(), "Name none");
    bool foundCount = false;
    // Scans the row's labels for the count text. The last match decides, and that label must be
    // disabled like its row.
    for (QLabel* label : row->findChildren<QLabel*>()) {
        if (label->text() == tr("DeviceReplacementListItem", "Left %1 times").arg(0))
            foundCount = !label->isEnabled();
    }
    EXPECT_TRUE(foundCount) << "a disabled \"Left 0 times\" label";
    // The server's rule text follows a translated heading and a line break.
    EXPECT_TRUE(v->ruleLabel()->text().startsWith(tr("DeviceReplacementReplaceView", "Replacement rules:") + "<br>"));
    EXPECT_TRUE(v->ruleLabel()->text().contains(QString::fromUtf8("每台设备每月可免费更换 2 次。")));
    // Saves a picture of the page under the test root for people to look at; nothing compares it.
    const QString folder = TestEnv::root() + "/screenshots";
    QDir().mkpath(folder);
    host->grab().save(folder + "/device_replacement_replace_view.png");
}

// The server's rules are rich text: their formatting shows, while nothing in
// them loads a picture (remote or local), links, styles from elsewhere or runs.
TEST_F(ReplacementTest, RuleTextShowsItsFormattingAndNothingThatLoads)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString picture = dir.filePath("pic.png");
    // A real local picture and style sheet are written, so a label that loaded resources would
    // find something to load.
    ASSERT_TRUE(QImage(16, 16, QImage::Format_RGB32).save(picture));
    QFile sheet(dir.filePath("rules.css"));
    ASSERT_TRUE(sheet.open(QIODevice::WriteOnly));
    sheet.write("body { color: #00ff00; }");
    sheet.close();
    // Every request for the remote picture is recorded; the test ends by checking that none came.
    server.on("GET", "/pic.png", [](const StandIn::Request&) { return StandIn::Reply::text("x", "image/png"); });
    const std::string remote = server.baseUrl() + "/pic.png";
    const std::string local = QUrl::fromLocalFile(picture).toString().toStdString();

    struct Case {
        const char* name;
        std::string rule;
        QString shown;
    };
    // Each case pairs a server rule with the exact rich text expected after the heading.
    // Formatting stays or is rewritten: paragraphs become breaks, and a font colour becomes a
    // span. Pictures, links, style sheets, backgrounds and scripts leave only their text.
    const std::vector<Case> cases {
        { "bold and a break", "<b>Twice</b> a month<br>per device", "<b>Twice</b> a month<br>per device" },
        { "paragraphs", "<p>one</p><p>two</p>", "one<br>two" },
        { "colour", "<font color=\"#ff0000\">red</font>", "<span style=\"color:#ff0000\">red</span>" },
        { "escaped characters stay text", "a &lt;b&gt; &amp; c", "a &lt;b&gt; &amp; c" },
        { "remote picture", "x<img src=\"" + remote + "\">y", "xy" },
        { "local picture", "x<img src=\"" + local + "\">y", "xy" },
        { "bare path picture", "x<img src=\"" + picture.toStdString() + "\" width=16 height=16>y", "xy" },
        { "link", "see <a href=\"https://example.invalid/\">the rules</a>", "see the rules" },
        { "file link", "<a href=\"" + local + "\">open</a>", "open" },
        { "style sheet", "t<link rel=\"stylesheet\" href=\"" + sheet.fileName().toStdString() + "\">", "t" },
        { "background picture", "<table background=\"" + local + "\"><tr><td>cell</td></tr></table>", "cell" },
        { "styled background", "<p style=\"background-image:url(" + remote + ")\">bg</p>", "bg" },
        { "script", "<script>alert(1)</script>ok", "ok" },
    };
    auto* v = open(R"(["ok1"])");
    QLabel* label = v->ruleLabel();
    const QString prefix = tr("DeviceReplacementReplaceView", "Replacement rules:") + "<br>";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // updateRuleText replaces the text directly, so all cases share one opened page.
        v->updateRuleText(c.rule);
        EXPECT_EQ(label->text(), prefix + c.shown);
        EXPECT_EQ(label->textFormat(), Qt::RichText);
        // Grabbing forces layout and painting, which is when a label would fetch pictures or
        // sheets, so the request check at the end covers every case.
        host->grab(); // lays out and paints the label as shown
    }

    // Nothing to click: a link's text is plain text.
    v->updateRuleText("<a href=\"https://example.invalid/\">" + std::string(40, 'L') + "</a>");
    QSignalSpy activated(label, &QLabel::linkActivated);
    // Clicks the lower part of the long link text, where a live link would emit linkActivated.
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(label->width() / 4, label->height() - 4));
    EXPECT_EQ(activated.count(), 0);
    EXPECT_FALSE(label->openExternalLinks());
    // No case made the label ask the server for the picture.
    EXPECT_TRUE(server.requestsTo("/pic.png").empty());
}

TEST_F(ReplacementTest, SelectAllFollowsTheEnabledRows)
{
    auto* v = open(R"(["ok1","none","ok2"])");
    auto rows = v->rows();
    ASSERT_EQ(rows.size(), 3u);

    // Unchecking an enabled row unchecks select-all; checking it again restores select-all.
    clickBox(rows[0]->checkBox());
    EXPECT_FALSE(rows[0]->isChecked());
    EXPECT_FALSE(v->selectAllBox()->isChecked());
    clickBox(rows[0]->checkBox());
    EXPECT_TRUE(v->selectAllBox()->isChecked());

    // A disabled row cannot be checked.
    clickBox(rows[1]->checkBox());
    // Clicking the disabled "none" row leaves it unchecked, and select-all stays checked.
    EXPECT_FALSE(rows[1]->isChecked());
    EXPECT_TRUE(v->selectAllBox()->isChecked());

    // Select-all unchecks every row. Checking it again checks only the enabled rows, so "none"
    // stays unchecked.
    clickBox(v->selectAllBox());
    EXPECT_EQ(checked(v), (std::vector<bool> { false, false, false }));
    clickBox(v->selectAllBox());
    EXPECT_EQ(checked(v), (std::vector<bool> { true, false, true }));
}

TEST_F(ReplacementTest, ReplaceSendsTheCheckedEnabledRowsAndClosesOnSuccess)
{
    // The whole flow runs twice, once per keep-data choice, each on a new window. Counts taken
    // before each run tell its requests apart from earlier ones.
    for (bool keepData : { false, true }) {
        SCOPED_TRACE(keepData);
        const size_t sent = server.requestsTo(kReplace).size();
        // Order is ok2, none, ok1, short. Once row 0 (ok2) is unchecked, ok1 is the only checked
        // enabled row, and disabled rows are never sent.
        auto* v = open(R"(["ok2","none","ok1","short"])");
        // ok2 unchecked: only ok1 goes.
        clickBox(v->rows()[0]->checkBox());
        if (keepData)
            clickBox(v->keepDataBox());
        const size_t reloads = server.requestsTo(kDevices).size();
        clickOk(v);
        // The request goes out asynchronously, so the test waits for a new one before reading the
        // last.
        ASSERT_TRUE(TestEnv::waitFor([&] { return server.requestsTo(kReplace).size() > sent; }, 15000));
        const auto req = server.requestsTo(kReplace).back();
        EXPECT_EQ(req.method, "POST");
        // The body carries only the checked enabled ids and the state of the keep-data box.
        EXPECT_EQ(req.json(), json({ { "device_ids", { "ok1" } }, { "keep_data", keepData } }));

        ASSERT_TRUE(TestEnv::waitFor(
            [&] {
                // The window closes through deferred deletion, so each poll delivers posted
                // deletes until the QPointer turns null.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return host.isNull();
            },
            15000))
            << "the window stays open";
        EXPECT_TRUE(ViewTest::toastTexts().contains(QString::fromUtf8("更换已提交，新设备将在几分钟内就绪")));
        // The device list is loaded again.
        EXPECT_TRUE(TestEnv::waitFor([&] { return server.requestsTo(kDevices).size() > reloads; }, 15000));
    }
    // Two records, one per run. Each has status 1, one device and the id ok1. data_retain is 0 in
    // one and 1 in the other, compared after sorting so arrival order does not matter.
    ASSERT_TRUE(TestEnv::waitFor([&] { return behaviorRecords().size() == 2; }, 15000));
    for (const json& record : behaviorRecords()) {
        const json extra = record["extra_data"];
        EXPECT_EQ(extra["status"], 1);
        EXPECT_EQ(extra["number"], 1);
        EXPECT_EQ(extra["devices"], json({ "ok1" }));
    }
    std::vector<int> retained;
    for (const json& record : behaviorRecords())
        retained.push_back(record["extra_data"]["data_retain"].get<int>());
    std::sort(retained.begin(), retained.end());
    EXPECT_EQ(retained, (std::vector<int> { 0, 1 }));
}

TEST_F(ReplacementTest, NothingReplaceableMeansNoRequest)
{
    auto* v = open(R"(["none","short"])");
    EXPECT_EQ(enabled(v), (std::vector<bool> { false, false }));
    // Every enabled row (none) is checked, so the box is too.
    EXPECT_TRUE(v->selectAllBox()->isChecked());
    // With no enabled row to send, OK only shows a toast asking for a valid device: no loading
    // overlay, no request.
    clickOk(v);
    EXPECT_TRUE(
        ViewTest::toastTexts().contains(tr("DeviceReplacementReplaceViewModel", "Please select a valid device first")));
    EXPECT_FALSE(host->loadingWindow());
    EXPECT_TRUE(server.requestsTo(kReplace).empty());
}

TEST_F(ReplacementTest, RefusalShowsTheServerMessageAndKeepsTheRows)
{
    // The last text of the refusal is what the user sees in the toast.
    server.reply("POST", kReplace, StandIn::Reply::error(400, 4001, "quota exceeded", "更换次数不足"));
    auto* v = open(R"(["ok1","ok2"])");
    clickOk(v);
    ASSERT_TRUE(TestEnv::waitFor([&] { return ViewTest::toastTexts().contains(QString::fromUtf8("更换次数不足")); },
                                 15000));
    // The window stays open with its overlay gone and both rows still checked, so the user can try
    // again.
    ASSERT_TRUE(host);
    EXPECT_FALSE(host->loadingWindow());
    EXPECT_EQ(checked(v), (std::vector<bool> { true, true }));
    // A refused attempt is recorded too: status 0, two devices, data not kept.
    ASSERT_TRUE(TestEnv::waitFor([&] { return behaviorRecords().size() == 1; }, 15000));
    const json extra = behaviorRecords()[0]["extra_data"];
    EXPECT_EQ(extra["status"], 0);
    EXPECT_EQ(extra["number"], 2);
    EXPECT_EQ(extra["devices"], json({ "ok1", "ok2" }));
    EXPECT_EQ(extra["data_retain"], 0);
}

TEST_F(ReplacementTest, ReloadedDeviceListRebuildsTheRowsUnchecked)
{
    auto* v = open(R"(["ok1","ok2"])");
    ASSERT_EQ(checked(v), (std::vector<bool> { true, true }));
    // ok1 loses its replacements. After the reload the page rebuilds its rows: ok1 is disabled and
    // both rows are unchecked, even the still replaceable ok2, so select-all is unchecked.
    setRows({ { "ok1", 40 * 86400, 0 }, { "ok2", 20 * 86400, 1 } });
    ASSERT_TRUE(reload().result.success);
    EXPECT_EQ(enabled(v), (std::vector<bool> { false, true }));
    EXPECT_EQ(checked(v), (std::vector<bool> { false, false }));
    EXPECT_FALSE(v->selectAllBox()->isChecked());
}

TEST_F(ReplacementTest, MalformedDevicesGiveAnEmptyListAndAnError)
{
    // Text that is not JSON, a JSON object, and an array of numbers each give a page with no rows
    // and an error line in the log.
    for (const char* devices : { "not json", R"({"a":1})", R"([1,2])" }) {
        SCOPED_TRACE(devices);
        LogCapture log;
        auto* v = open(devices);
        EXPECT_TRUE(v->rows().empty());
        EXPECT_TRUE(log.contains("error|")) << log.text();
        // Each run deletes its window before the next one opens.
        delete host;
    }
}

TEST_F(ReplacementTest, ReplacementWindowHostsThePageAndKeepsItsDevices)
{
    auto* manager = dynamic_cast<ZorViewManagerImpl*>(ZorApplication::instance()->viewManager().get());
    ASSERT_TRUE(manager);
    // Opens the window through the view manager, with one device id.
    manager->Route(ViewType::DeviceReplacement, { { "devices", R"(["ok1"])" } }, 0, false);
    auto* w = qobject_cast<DeviceReplacementWindow*>(manager->findView(ViewType::DeviceReplacement));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->size(), QSize(650, 400));
    // The window is its view model's delegate, as every window of the kind.
    ASSERT_TRUE(w->viewModel());
    // The window serves as the delegate of its own view model.
    EXPECT_EQ(w->viewModel()->delegate(), static_cast<DeviceReplacementViewModel::Delegate*>(w));
    auto* page = w->replaceView();
    // Rows arrive only after the list and settings are read, so the test waits for the single row.
    ASSERT_TRUE(TestEnv::waitFor([&] { return page->rows().size() == 1; }, 15000));

    // A second opening raises the window with its devices unchanged.
    manager->Route(ViewType::DeviceReplacement, { { "devices", R"(["ok1","ok2"])" } }, 0, false);
    // The manager returns the same window, and its page still lists only ok1.
    EXPECT_EQ(manager->findView(ViewType::DeviceReplacement), w);
    EXPECT_EQ(ids(page), (std::vector<std::string> { "ok1" }));

    // The history tab and back: the replacement page keeps its rows.
    QTest::mouseClick(w->tabs()->button(1), Qt::LeftButton);
    // Tab 1 shows the history page; the test waits for its records to finish loading before going
    // back to tab 0.
    EXPECT_EQ(w->pages()->currentIndex(), 1);
    ASSERT_TRUE(TestEnv::waitFor([&] { return !w->recordView()->viewModel()->loading(); }, 15000));
    QTest::mouseClick(w->tabs()->button(0), Qt::LeftButton);
    // The replacement page comes back visible with the same rows, not rebuilt from the second
    // opening's ids.
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(ids(page), (std::vector<std::string> { "ok1" }));

    // A successful replacement closes the whole window.
    clickOk(page);
    // After a successful replacement, the manager no longer finds the window once deferred deletes
    // have run.
    ASSERT_TRUE(TestEnv::waitFor(
        [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return manager->findView(ViewType::DeviceReplacement) == nullptr;
        },
        15000));
}
