// The virtual-location dialog with its real map view on the offscreen
// platform: the shipped map page runs against the stand-in's offline map
// library (served as the vendor's script host), and a chosen point reaches
// the device's gateway socket on the stand-in.
#include <cmath>
#include <optional>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QWebEnginePage>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../cloudphone/CloudPhoneFixture.h"
#include "../view/ViewTestSupport.h"
#include "AnalyticsRecords.h"
#include "BaiduMapView.h"
#include "BehaviorModel.h"
#include "LocationDialog.h"
#include "LogCapture.h"
#include "OfflineMapService.h"
#include "ToastWindow.h"
#include "ViewFactory.h"
#include "ViewTypes.h"
#include "VirtualLocation.h"

namespace {

// Path on the test server where behavior analytics records arrive. SetUp points the Behavior
// outlet here, and gpsSetReports counts the records found at it.
constexpr const char* kBehaviorPath = "/logsink/behavior";

// An empty list of positions to compare with locations(), so a failed EXPECT_EQ prints both sides.
const std::vector<std::pair<double, double>> kNoLocations;

}

// Each test opens the location dialog for device "m" through the view factory, drives it with
// keys, clicks and scripts run in its page, and checks both what the offline map recorded and what
// the server received. The server, service, open and waitForSockets come from CloudPhoneFixture.
class LocationDialogTest : public CloudPhoneFixture {
protected:
    void SetUp() override
    {
        CloudPhoneFixture::SetUp();
        // Toasts stay up for a minute, so ViewTest::toastTexts() can still read them when a test
        // checks. TearDown restores the default interval.
        ToastWindow::setCloseInterval(60000);
        // The offline map library must be served before any dialog loads its page.
        map.install(server);
        // Four canned results for this key. The dialog lists at most five places and puts the two
        // matching extra places first, so only Plaka, Piraeus and Patras ever show and Larissa
        // never does.
        map.setSearchResults("希腊", nlohmann::json::array({
                                        { { "title", "Plaka" }, { "address", "Athens 105 58" }, { "point", { 23.73, 37.97 } } },
                                        { { "title", "Piraeus" }, { "address", "Attica" }, { "point", { 23.64, 37.94 } } },
                                        { { "title", "Patras" }, { "address", "Achaea" }, { "point", { 21.73, 38.24 } } },
                                        { { "title", "Larissa" }, { "address", "Thessaly" }, { "point", { 22.41, 39.64 } } },
                                    }));
        // Every later dialog loads its map script from this server with this key. The failing-map
        // test changes these settings only after SetUp has run.
        VirtualLocation::setMapAccessKey(StandIn::OfflineMapService::kAccessKey);
        VirtualLocation::setMapScriptHost(QString::fromStdString(server.baseUrl()));
        // Both the production and non-production settings are filled, so reports reach
        // kBehaviorPath whichever mode the build runs in.
        for (bool production : { true, false }) {
            AnalyticsSettings::setUrl(AnalyticsSettings::Outlet::Behavior, production, server.baseUrl() + kBehaviorPath);
            AnalyticsSettings::setToken(AnalyticsSettings::Outlet::Behavior, production, std::string(128, 'B'));
            AnalyticsSettings::setSecret(production, "Rel3aseSecret16c");
        }
    }

    // One "gps_set_successfully" record is expected for each point given to the device, so tests
    // compare this count with the number of points sent.
    size_t gpsSetReports() const
    {
        return StandIn::analyticsRecords(server, kBehaviorPath, "gps_set_successfully").size();
    }

    void TearDown() override
    {
        // The dialog and its page go first, while the server and settings they use still exist.
        closeDialog();
        ToastWindow::setCloseInterval(ToastWindow::kDefaultCloseInterval);
        QSettings settings;
        // Removing this settings group keeps a key or host that a test set or removed from
        // reaching the next test. TheKeyIsEmptyAndTheVendorHostSetByDefault depends on the
        // defaults being back.
        settings.remove("setting/map");
        AnalyticsSettings::reset();
        CloudPhoneFixture::TearDown();
    }

    // The dialog and the toasts go.
    void closeDialog()
    {
        // The QPointer is null once the dialog is gone, and deleting null does nothing.
        // closeDialog can therefore run twice, as it does at the end of the failing-map loop and
        // again in TearDown.
        delete dialog.data();
        // Toasts are separate top-level windows, so deleting the dialog leaves them open. They are
        // closed here so the next check of toast texts sees only new ones.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<ToastWindow*>(w))
                w->close();
        }
        // Deferred deletions run now, so the next dialog starts with no leftovers.
        ViewTest::flushDeletes();
    }

    // The dialog as the view manager makes it, shown, its page loaded.
    void openDialog(const std::string& deviceId = "m")
    {
        // The device id is passed as the view's "device_id" parameter, the same way the view
        // manager passes it.
        ZorBaseWindow* window = createViewWindow(ViewType::Location, { { "device_id", deviceId } });
        dialog = qobject_cast<LocationDialog*>(window);
        ASSERT_TRUE(dialog) << "view type 17 is not the location dialog";
        dialog->show();
        // Each call to js() needs the page's jsObject bridge. Until the bridge is up, this probe
        // returns false and the wait keeps polling.
        ASSERT_TRUE(TestEnv::waitFor([&] { return js("typeof jsObject !== 'undefined' && !!jsObject").toBool(); },
                                     TestEnv::kArrivalMs))
            << "the page's bridge never came up";
    }

    // Opens the map and waits until the dialog marked the initial position.
    void openWorkingMap(const std::string& deviceId = "m")
    {
        openDialog(deviceId);
        // The marker at the dialog's initial position shows that the map library loaded and that
        // the dialog's first call reached it.
        ASSERT_TRUE(TestEnv::waitFor([&] { return state()["markers"] == nlohmann::json::parse("[[116.400761, 39.903195]]"); },
                                     TestEnv::kArrivalMs))
            << state().dump();
    }

    // Runs a script in the page and waits for its value.
    QVariant js(const QString& script)
    {
        // runJavaScript answers asynchronously through the callback, so the value is collected
        // into out and waited for.
        std::optional<QVariant> out;
        // If the dialog is deleted during the wait, the guard becomes null and the wait ends early
        // instead of running until timeout.
        QPointer<LocationDialog> guard = dialog;
        dialog->mapView()->page()->runJavaScript(script, [&out](const QVariant& v) { out = v; });
        // A missing answer is recorded as a non-fatal failure. An empty QVariant is then returned,
        // which reads as false or an empty string.
        if (!TestEnv::waitFor([&] { return out.has_value() || !guard; }, TestEnv::kArrivalMs))
            ADD_FAILURE() << "no answer to " << script.toStdString();
        return out.value_or(QVariant());
    }

    // The offline map's own record: centre, markers, viewport, searches.
    nlohmann::json state()
    {
        // Before the map exists the script yields '{}', so state() is an empty object, ["markers"]
        // is null, and marker comparisons keep polling.
        const QString text = js("window.offlineMap && offlineMap.map ? offlineMap.state() : '{}'").toString();
        // With exceptions off, unparsable text gives a discarded value instead of throwing, so a
        // poll made mid-load just fails that round.
        return nlohmann::json::parse(text.toStdString(), nullptr, false);
    }

    // The channel delivers the page's calls in order: once this click has
    // been handled, every call the page made before it has been too.
    void syncWithPage()
    {
        // Hiding the panel first makes its reappearance a fresh sign of this click. The click at
        // (10.5, 20.5) also sets the search text to "10.500000, 20.500000".
        dialog->saveDialog()->hide();
        js("offlineMap.click(10.5, 20.5)");
        ASSERT_TRUE(TestEnv::waitFor([&] { return dialog->saveDialog()->isVisible(); }, TestEnv::kArrivalMs));
    }

    void search(const QString& text)
    {
        // Return on the edit is what makes the dialog act on the text: either as typed coordinates
        // or as a search sent to the page.
        auto* edit = dialog->findChild<QLineEdit*>("searchEdit");
        edit->setText(text);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    QStringList listTitles() const
    {
        QStringList out;
        // Titles in list order. The panel helpers below look inside the save panel by object name.
        for (LocationListItem* item : dialog->listDialog()->items())
            out << item->place().title;
        return out;
    }

    QString searchText() const { return dialog->findChild<QLineEdit*>("searchEdit")->text(); }
    QString panelText(const char* name) const { return dialog->saveDialog()->findChild<QLabel*>(name)->text(); }
    QPushButton* panelButton(const char* name) const { return dialog->saveDialog()->findChild<QPushButton*>(name); }

    std::vector<std::pair<double, double>> locations() const
    {
        // Positions the device's gateway received for "m", oldest first, as recorded by the
        // fixture's service.
        return StandIn::OfflineMapService::locationsSet(service.received(), "m");
    }

    // The device window's side: the gateway socket of "m" is open.
    void connectDevice()
    {
        // Without the device window's open gateway socket, a confirmed point would have nowhere to
        // go.
        open({ { "id", "m" } });
        ASSERT_TRUE(waitForSockets(1, "m"));
    }

    // Serves the offline map library and its canned search results from the fixture's server.
    StandIn::OfflineMapService map;
    QPointer<LocationDialog> dialog;
};

TEST_F(LocationDialogTest, SearchOffersExtraPlacesFirstThenThePagesResults)
{
    openWorkingMap();
    search("希腊");
    // Five rows: the two extra places that match the text, then the first three page results.
    ASSERT_TRUE(TestEnv::waitFor([&] { return dialog->listDialog()->items().size() == 5; }, TestEnv::kArrivalMs));
    EXPECT_EQ(listTitles(), (QStringList { "雅典", "斯巴达", "Plaka", "Piraeus", "Patras" }));
    // An extra place carries the search text as its address, while a page result keeps the address
    // the page gave it.
    EXPECT_EQ(dialog->listDialog()->items().at(0)->place().address, "希腊");
    EXPECT_EQ(dialog->listDialog()->items().at(2)->place().address, "Athens 105 58");
    EXPECT_TRUE(dialog->listDialog()->isVisible());
    EXPECT_EQ(dialog->currentPopup(), dialog->listDialog());

    const nlohmann::json s = state();
    ASSERT_EQ(s["searches"].size(), 1u);
    EXPECT_EQ(s["searches"][0]["key"], "希腊");
    // The map starts in China: the search runs on the map, not country-wide.
    EXPECT_EQ(s["searches"][0]["area"], "map");
    // The viewport holds five entries, as many as the list shows.
    EXPECT_EQ(s["viewport"].size(), 5u);

    // A search the page cannot answer still offers the matching extra places.
    search("罗马尼亚");
    // The page has no canned results for this key, so only the matching extra place is listed.
    ASSERT_TRUE(TestEnv::waitFor([&] { return listTitles() == QStringList { "布加勒斯特" }; }, TestEnv::kArrivalMs));

    // Nothing at all: the hint.
    search("nowhere at all");
    // With no extra place and no page result, the list shows its empty-result hint instead of
    // rows.
    ASSERT_TRUE(TestEnv::waitFor([&] { return dialog->listDialog()->emptyTipsShown(); }, TestEnv::kArrivalMs));
    EXPECT_TRUE(listTitles().isEmpty());
}

TEST_F(LocationDialogTest, SearchTextReachesThePageAsTextWhateverItHolds)
{
    openWorkingMap();
    // One text holds a quote and a backslash, one would close a script string and set
    // document.title, and one holds a line break and a closing script tag.
    const QString texts[] = {
        QString::fromUtf8(R"(a"b\c)"),
        QString::fromUtf8(R"(");document.title="x";//)"),
        QString::fromUtf8("line\nbreak </script>"),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        // The page keeps every search, so the new one is found at index before.
        const size_t before = state()["searches"].size();
        search(text);
        // None of these texts has canned results, so the empty hint marks that the search was
        // answered.
        ASSERT_TRUE(TestEnv::waitFor([&] { return dialog->listDialog()->emptyTipsShown(); }, TestEnv::kArrivalMs));
        const nlohmann::json s = state();
        ASSERT_EQ(s["searches"].size(), before + 1);
        EXPECT_EQ(s["searches"][before]["key"], text.toStdString());
    }
    // The page's title is unchanged, so no part of the texts ran as script.
    EXPECT_EQ(js("document.title").toString(), QString::fromUtf8("单击获取点击的位置"));
}

TEST_F(LocationDialogTest, AClickOnTheMapOffersThatPoint)
{
    openWorkingMap();
    js("offlineMap.click(113.422535, 23.185667)");
    ASSERT_TRUE(TestEnv::waitFor([&] { return dialog->saveDialog()->isVisible(); }, TestEnv::kArrivalMs));
    // A clicked point is written as "longitude, latitude" with six decimals, the same text typed
    // coordinates use.
    EXPECT_EQ(searchText(), "113.422535, 23.185667");
    EXPECT_TRUE(dialog->findChild<QPushButton*>("clearButton")->isVisible());
    EXPECT_EQ(panelText("nameLabel"), QString::fromUtf8("经度113.422535"));
    EXPECT_EQ(panelText("subNameLabel"), QString::fromUtf8("纬度23.185667"));
    // Mode 1 is the panel for a bare point. A place picked from the list shows mode 0, and a
    // confirmed point shows mode 2.
    EXPECT_EQ(dialog->saveDialog()->mode(), 1);
    // The back button appears only when the point came from the list, since only then is there a
    // list to return to.
    EXPECT_FALSE(panelButton("locationBackButton")->isVisible());
    EXPECT_TRUE(panelButton("setButton")->isVisible());
    ASSERT_TRUE(TestEnv::waitFor([&] { return state()["markers"] == nlohmann::json::parse("[[113.422535, 23.185667]]"); },
                                 TestEnv::kArrivalMs))
        << state().dump();

    // The clear button empties the search and hides the panel.
    QTest::mouseClick(dialog->findChild<QPushButton*>("clearButton"), Qt::LeftButton);
    EXPECT_TRUE(searchText().isEmpty());
    EXPECT_FALSE(dialog->saveDialog()->isVisible());
    EXPECT_EQ(dialog->currentPopup(), nullptr);
}

TEST_F(LocationDialogTest, ConfirmingGivesTheDeviceTheGpsPosition)
{
    // The device's socket must be open before anything is confirmed, or no position could arrive.
    connectDevice();
    openWorkingMap();
    // The initial position is only shown on the map, never given to the device.
    EXPECT_EQ(locations(), kNoLocations);

    struct Case {
        const char* what;
        std::function<void()> choose;
        double lng;
        double lat;
    };
    // The expected values are GPS positions after conversion from map coordinates. Typed
    // 116.400761, 39.9031954 becomes 116.38813, 39.89546, and the list place's 26.0933…, 44.4273…
    // becomes 26.08675, 44.42143, the same pairs MapPointsBecomeGpsPositions checks.
    const Case cases[] = {
        { "typed coordinates", [&] { search("116.400761, 39.9031954"); }, 116.38813, 39.89546 },
        { "a place outside China from the list",
          [&] {
              search("罗马尼亚");
              ASSERT_TRUE(TestEnv::waitFor([&] { return dialog->listDialog()->items().size() == 1; },
                                           TestEnv::kArrivalMs));
              // Down checks the first row, Return picks it.
              QTest::keyClick(dialog, Qt::Key_Down);
              QTest::keyClick(dialog, Qt::Key_Return);
          },
          26.08675, 44.42143 },
    };
    // Each case should add exactly one received position and one report, so sent tracks both.
    size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Hiding the panel makes its reappearance come from this case's choice.
        dialog->saveDialog()->hide();
        c.choose();
        ASSERT_TRUE(TestEnv::waitFor([&] { return dialog->saveDialog()->isVisible(); }, TestEnv::kArrivalMs));
        QTest::mouseClick(panelButton("setButton"), Qt::LeftButton);
        EXPECT_EQ(dialog->saveDialog()->mode(), 2);
        EXPECT_TRUE(dialog->saveDialog()->findChild<QLabel*>("doneLabel")->isVisible());
        EXPECT_FALSE(panelButton("setButton")->isVisible());

        ASSERT_TRUE(TestEnv::waitFor([&] { return locations().size() == sent + 1; }, TestEnv::kArrivalMs));
        const auto [lng, lat] = locations().back();
        // The check allows 5e-5 degrees of error on each axis.
        EXPECT_NEAR(lng, c.lng, 5e-5);
        EXPECT_NEAR(lat, c.lat, 5e-5);
        ++sent;
        EXPECT_TRUE(TestEnv::waitFor([&] { return gpsSetReports() == sent; }, TestEnv::kArrivalMs));
    }

    // The frame as the device's gateway got it.
    std::vector<nlohmann::json> inputs;
    // Only frames for "m" that are marked as input count. The bridge and the dialog produce none
    // of their own.
    for (const auto& r : service.received()) {
        if (r.deviceId == "m" && r.input)
            inputs.push_back(nlohmann::json::parse(r.text));
    }
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_EQ(inputs[0]["op"], "input");
    EXPECT_EQ(inputs[0]["data"].size(), 1u);
    // The rfind at 0 is a starts-with check. The command opens with "13 " and the first case's
    // converted longitude, 116.38813.
    EXPECT_EQ(inputs[0]["data"]["cmd"].get<std::string>().rfind("13 116.388", 0), 0u) << inputs[0].dump();

    // After "Set up", dragging the map closes the panel.
    js("offlineMap.drag()");
    ASSERT_TRUE(TestEnv::waitFor([&] { return !dialog->saveDialog()->isVisible(); }, TestEnv::kArrivalMs));
}

// Typed text becomes a point only when parseCoordinates accepts it. Anything else is sent to the
// page as a search keyword.
TEST_F(LocationDialogTest, TypedTextIsAPositionOnlyWhenValidElseAKeyword)
{
    openWorkingMap();
    struct Case {
        const char* text;
        bool point;
    };
    const Case cases[] = {
        { "116.404, 39.915", true },
        { " 116.404 , 39.915 ", true },
        { "181, 20", false },
        { "20, 91", false },
        { "1,,2", false },
        { "abc", false },
        { "0, 0", false },
        { "nan, 20", false },
        { "20, inf", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Both popups are hidden and the search count is taken, so each case starts from a known
        // state.
        dialog->saveDialog()->hide();
        dialog->listDialog()->hide();
        const size_t before = state()["searches"].size();
        search(QString::fromUtf8(c.text));
        if (c.point) {
            ASSERT_TRUE(TestEnv::waitFor([&] { return dialog->saveDialog()->isVisible(); }, TestEnv::kArrivalMs));
            EXPECT_EQ(dialog->saveDialog()->mode(), 1);
            // 116.404 is shown with six decimals, as "经度116.404000".
            EXPECT_EQ(panelText("nameLabel"), QString::fromUtf8("经度116.404000"));
            EXPECT_FALSE(panelButton("locationBackButton")->isVisible());
            // A point is handled in the dialog, so no search reaches the page.
            EXPECT_EQ(state()["searches"].size(), before);
        } else {
            ASSERT_TRUE(TestEnv::waitFor([&] { return dialog->listDialog()->emptyTipsShown(); }, TestEnv::kArrivalMs));
            EXPECT_FALSE(dialog->saveDialog()->isVisible());
            const nlohmann::json s = state();
            ASSERT_EQ(s["searches"].size(), before + 1);
            EXPECT_EQ(s["searches"][before]["key"], c.text);
        }
    }
}

TEST_F(LocationDialogTest, AnswersThePageWasNotAskedForAreIgnored)
{
    connectDevice();
    openWorkingMap();

    // No search asked for: a result list from the page changes nothing.
    js("jsObject.searchCompleted([{title: 'Injected', address: 'x', point: [10, 20]}])");
    // Nor does a position nobody asked for reach the device.
    js("jsObject.getLocationPositionCompleted(121.5, 31.2)");
    // Clicks with unusable points are dropped.
    js("jsObject.mapClicked(NaN, 20); jsObject.mapClicked(200, 20); jsObject.mapClicked('abc', 20);");
    // The page's calls arrive in order, so once the sync click is handled the calls before it have
    // been handled too.
    syncWithPage();
    EXPECT_TRUE(listTitles().isEmpty());
    EXPECT_FALSE(dialog->listDialog()->emptyTipsShown());
    // The text comes from the sync click, showing that none of the earlier calls replaced it.
    EXPECT_EQ(searchText(), "10.500000, 20.500000");

    // One answer per search: a second one is ignored.
    search("希腊");
    ASSERT_TRUE(TestEnv::waitFor([&] { return dialog->listDialog()->items().size() == 5; }, TestEnv::kArrivalMs));
    const QStringList answered = listTitles();
    // A second answer for the same search is ignored, and the rows already shown stay.
    js("jsObject.searchCompleted([{title: 'Late', address: 'x', point: [10, 20]}])");
    syncWithPage();
    EXPECT_EQ(listTitles(), answered);

    // Nothing reached the device.
    QTest::mouseClick(panelButton("setButton"), Qt::LeftButton);
    ASSERT_TRUE(TestEnv::waitFor([&] { return !locations().empty(); }, TestEnv::kArrivalMs));
    ASSERT_EQ(locations().size(), 1u);
    // 10.5 shifts slightly in conversion, so a looser tolerance of 0.05 is used.
    EXPECT_NEAR(locations()[0].first, 10.5, 0.05);
}

TEST_F(LocationDialogTest, AMapThatCannotBeShownIsReportedAndTheDeviceKeepsItsPosition)
{
    struct Case {
        const char* what;
        std::function<void()> breakMap;
        const char* pageText;
    };
    // One case removes the access key and one makes the script request fail with 503. Each should
    // put its own message in the page's error element.
    const Case cases[] = {
        { "no access key", [] { QSettings().remove("setting/map/accessKey"); },
          "地图服务未配置，地图不可用。可直接输入经纬度（经度, 纬度）或搜索城市名称。" },
        { "vendor script fails", [&] { map.failScript(503); }, "加载失败，请检查网络是否正常。" },
    };
    connectDevice();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The key and the script are restored before each case, so each case breaks the map in
        // just one way.
        VirtualLocation::setMapAccessKey(StandIn::OfflineMapService::kAccessKey);
        map.failScript(0);
        c.breakMap();
        // The device and the server's records carry over between cases, so counts are taken
        // relative to these baselines.
        const size_t sentBefore = locations().size();
        const size_t reportsBefore = gpsSetReports();
        // Capturing starts before the page loads, so its console messages are caught.
        LogCapture log;
        openDialog();
        ASSERT_TRUE(TestEnv::waitFor([&] { return dialog->mapUnavailable(); }, TestEnv::kArrivalMs));
        EXPECT_EQ(ViewTest::toastTexts(),
                  QStringList { QString::fromUtf8("地图加载失败。可输入经纬度（经度, 纬度）或搜索城市。") });
        EXPECT_EQ(js("document.getElementById('error').textContent").toString(), QString::fromUtf8(c.pageText));
        EXPECT_NE(js("getComputedStyle(document.getElementById('error')).display").toString(), "none");

        // The extra places and typed coordinates still work.
        search("希腊");
        // Without a map only the extra places are listed, and no page results follow them.
        ASSERT_TRUE(TestEnv::waitFor([&] { return listTitles() == QStringList { "雅典", "斯巴达" }; }, TestEnv::kArrivalMs));
        search("116.404, 39.915");
        ASSERT_TRUE(TestEnv::waitFor([&] { return dialog->saveDialog()->isVisible(); }, TestEnv::kArrivalMs));
        QTest::mouseClick(panelButton("setButton"), Qt::LeftButton);
        // The typed point is the only one given: none at the failure.
        ASSERT_TRUE(TestEnv::waitFor([&] { return locations().size() == sentBefore + 1; }, TestEnv::kArrivalMs));
        // Typed 116.404 is converted before sending and arrives near 116.39.
        EXPECT_NEAR(locations().back().first, 116.39, 0.02);
        EXPECT_TRUE(TestEnv::waitFor([&] { return gpsSetReports() == reportsBefore + 1; }, TestEnv::kArrivalMs));
        // A second read after the wait confirms that no extra report followed.
        EXPECT_EQ(gpsSetReports(), reportsBefore + 1);
        // Nothing was asked of a map that is not there: the page logged no
        // script error.
        js("1");
        EXPECT_EQ(log.count("message:Uncaught"), 0u) << log.text();

        // Each case opens a new dialog. A second closeDialog in TearDown then does nothing.
        closeDialog();
    }
}

TEST_F(LocationDialogTest, ListKeysWrapAndTheBackButtonReturnsToTheList)
{
    openWorkingMap();
    search("希腊");
    ASSERT_TRUE(TestEnv::waitFor([&] { return dialog->listDialog()->items().size() == 5; }, TestEnv::kArrivalMs));
    // Returns the index of the checked row, or -1 when no row is checked.
    auto checkedRow = [&] {
        const auto& items = dialog->listDialog()->items();
        for (int i = 0; i < items.size(); ++i) {
            if (items.at(i)->isChecked())
                return i;
        }
        return -1;
    };
    // Return with no current row does nothing.
    QTest::keyClick(dialog, Qt::Key_Return);
    EXPECT_FALSE(dialog->saveDialog()->isVisible());
    // Up from no row wraps to the last row (4), Down from the last row wraps to 0, and Up from 0
    // wraps back to 4.
    QTest::keyClick(dialog, Qt::Key_Up);
    EXPECT_EQ(checkedRow(), 4);
    QTest::keyClick(dialog, Qt::Key_Down);
    EXPECT_EQ(checkedRow(), 0);
    QTest::keyClick(dialog, Qt::Key_Up);
    EXPECT_EQ(checkedRow(), 4);
    // Hovering marks the row's point on the map.
    ASSERT_TRUE(TestEnv::waitFor([&] { return state()["markers"] == nlohmann::json::parse("[[21.73, 38.24]]"); },
                                 TestEnv::kArrivalMs))
        << state().dump();

    QTest::keyClick(dialog, Qt::Key_Return);
    ASSERT_TRUE(TestEnv::waitFor([&] { return dialog->saveDialog()->isVisible(); }, TestEnv::kArrivalMs));
    // A list place opens the panel in mode 0, with its title as the name and the back button
    // shown.
    EXPECT_EQ(dialog->saveDialog()->mode(), 0);
    EXPECT_EQ(panelText("nameLabel"), "Patras");
    EXPECT_TRUE(panelButton("locationBackButton")->isVisible());
    // Escape from the panel goes back to the list and makes the list the current popup again.
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(TestEnv::waitFor([&] { return dialog->listDialog()->isVisible() && !dialog->saveDialog()->isVisible(); },
                                 TestEnv::kArrivalMs));
    EXPECT_EQ(dialog->currentPopup(), dialog->listDialog());
}
