// The device search box: one search per pause in typing, the popup's rows and
// size, its selection shared with the group lists, and when it closes.
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>

#include "test_device_list_support.h"

using namespace DeviceListTest;

namespace {

// Records the ids carried by every DeviceSearch event on the application's event bus, one vector
// per search, in order of arrival.
class DeviceSearch : public PanelFixture {
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        // If the base setup failed fatally, the panel may not exist, so the rest is skipped.
        if (HasFatalFailure())
            return;
        box = panel->searchBox();
        auto bus = ZorApplication::instance()->eventBus();
        connections.push_back(QObject::connect(
            bus.get(), qOverload<ZorEventDataType::DeviceSearch>(&ZorEventBus::sigOnZorEvent),
            [this](ZorEventDataType::DeviceSearch e) { searches.push_back(idsOf(e.devices)); }));
    }

    // Types the text and waits for the search it starts.
    void search(const QString& text)
    {
        // Setting the text starts the delayed search. The wait needs both a new event and a
        // visible popup, and records a fatal failure after five seconds.
        const size_t before = searches.size();
        box->lineEdit()->setText(text);
        ASSERT_TRUE(TestEnv::waitFor([&] { return searches.size() > before && box->popup()->isVisible(); }, 5000))
            << "no search for " << text.toStdString();
    }

    // Finds the popup row whose DeviceItem has the id. Rows without a DeviceItem, such as the hint
    // row, are skipped; null means no such row.
    QListWidgetItem* popupRow(const std::string& id) const
    {
        QListWidget* popup = box->popup();
        for (int i = 0; i < popup->count(); ++i) {
            auto* item = qobject_cast<DeviceItem*>(popup->itemWidget(popup->item(i)));
            if (item && item->info().id.toStdString() == id)
                return popup->item(i);
        }
        return nullptr;
    }

    void clickPopupRow(const std::string& id)
    {
        QListWidgetItem* item = popupRow(id);
        ASSERT_TRUE(item) << id;
        // Clicks the row's center inside the popup's viewport, which is where list items receive
        // mouse input.
        QTest::mouseClick(box->popup()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          box->popup()->visualItemRect(item).center());
    }

    DeviceSearchBox* box = nullptr;
    std::vector<std::vector<std::string>> searches;
};

// Makes n devices "m-1" to "m-n", all named "Match" plus a number, with expiries of 86400 times (i
// + 1) seconds, so one search text matches them all.
std::vector<StandIn::DeviceRow> manyDevices(int n)
{
    std::vector<StandIn::DeviceRow> rows;
    for (int i = 1; i <= n; ++i)
        rows.push_back(device("m-" + std::to_string(i), "Match " + std::to_string(i), 86400L * (i + 1), ""));
    return rows;
}

} // namespace

TEST_F(DeviceSearch, TypingRunsOneSearchWithTheWholeTextAfterThePause)
{
    // The box's own signal shows when a search is asked for; the bus event shows what the search
    // found.
    QSignalSpy asked(box, &DeviceSearchBox::sigSearchDevice);
    // Each of the three key presses changes the text, yet only one search, with the whole text
    // including the trailing space, may follow the pause.
    QTest::keyClicks(box->lineEdit(), "ne ");
    EXPECT_TRUE(box->searchPending());
    EXPECT_EQ(asked.count(), 0) << "no search while typing";
    ASSERT_TRUE(TestEnv::waitFor([&] { return asked.count() > 0; }, 5000));
    // Lets any further pending search run, so a second one would be counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(asked.count(), 1);
    EXPECT_EQ(asked.at(0).at(0).toString(), "ne ");
    ASSERT_EQ(searches.size(), 1u);
    // The thumbnail grid is told the same devices the popup lists.
    auto found = searches[0];
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string> { "d-1", "d-2", "d-3", "d-4", "d-5" }));
    EXPECT_EQ(box->popup()->count(), 5);
}

TEST_F(DeviceSearch, PopupRowsAndHeightFollowTheMatches)
{
    const struct {
        const char* name;
        int devices; // 0: the panel's own world
        QString text;
        int rows;
        int height;
        bool hint;
    } cases[] = {
        { "some matches", 0, "Phone", 5, 5 * 27 + 10, false },
        { "no match: the hint row", 0, "nothing like it", 1, 60 + 10, true },
        { "many matches: capped, with a scroll bar", 20, "Match", 20, 300, false },
    };
    // Five matches give 5 times 27 plus 10, which is 145. No match gives one hint row at 60 plus
    // 10, which is 70. Twenty matches are capped at 300 and get a scroll bar.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A case with a device count swaps in that many devices and reloads before searching.
        if (c.devices) {
            world.setOwn(manyDevices(c.devices));
            reload();
        }
        // Clearing first makes the next setText a change, so a search starts even for the same
        // text.
        box->lineEdit()->clear();
        search(c.text);
        QListWidget* popup = box->popup();
        ASSERT_EQ(popup->count(), c.rows);
        EXPECT_EQ(popup->height(), c.height);
        EXPECT_EQ(popup->width(), box->lineEdit()->width());
        // The popup sits just below the line edit, in global coordinates, and is as wide as the
        // line edit.
        EXPECT_EQ(popup->geometry().topLeft(), box->mapToGlobal(QPoint(0, box->lineEdit()->height())));
        if (c.hint) {
            // The hint row has no item flags, so it cannot be selected.
            EXPECT_EQ(popup->item(0)->flags(), Qt::NoItemFlags) << "the hint cannot be selected";
            auto* label = popup->itemWidget(popup->item(0))->findChild<QLabel*>("deviceSearchHint");
            ASSERT_TRUE(label);
            EXPECT_EQ(label->text(), tr("DeviceSearchBox", "no search devices."));
        } else {
            EXPECT_TRUE(qobject_cast<DeviceItem*>(popup->itemWidget(popup->item(0))));
        }
        if (c.devices) {
            // The scroll bar's visibility settles only after pending events are handled.
            QCoreApplication::processEvents();
            EXPECT_TRUE(popup->verticalScrollBar()->isVisible());
        }
    }
}

TEST_F(DeviceSearch, PopupSelectionIsTheSharedSelection)
{
    // d-2 is selected in the shared model before the popup exists, and the popup shows it selected
    // when it arrives.
    selection->setDeviceSelected({ "d-2" }, true);
    search("Phone");
    EXPECT_TRUE(popupRow("d-2")->isSelected()) << "selected before the search";
    EXPECT_FALSE(popupRow("d-1")->isSelected());

    // A click toggles only its row: d-1 joins d-2, the group list shows both, and a later click on
    // d-2 takes it out.
    clickPopupRow("d-1");
    EXPECT_EQ(selectedInModel(), (std::vector<std::string> { "d-1", "d-2" }));
    EXPECT_EQ(list("grp-games")->selectedIds().size(), 2u);
    clickPopupRow("d-2");
    EXPECT_EQ(selectedInModel(), (std::vector<std::string> { "d-1" }));

    // A row clicked in a group list shows in the popup.
    DeviceGroupList* all = list(kAll);
    // A group list must be expanded before its rows can be clicked.
    expand(all);
    clickRow(all, "d-3");
    EXPECT_TRUE(popupRow("d-3")->isSelected());
}

TEST_F(DeviceSearch, ClearingTheTextHidesThePopupAtOnceAndShowsAllDevices)
{
    search("Phone");
    QSignalSpy reset(devices.get(), &DeviceMgnModel::sigDeviceReset);
    QSignalSpy asked(box, &DeviceSearchBox::sigSearchDevice);
    // Clearing hides the popup at once, cancels the pending search and resets the device view
    // once. No new search is asked for, even after events are processed.
    box->lineEdit()->clear();
    EXPECT_FALSE(box->popup()->isVisible());
    EXPECT_FALSE(box->searchPending());
    EXPECT_EQ(reset.count(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(asked.count(), 0);
}

TEST_F(DeviceSearch, PopupClosesOnPressesOutsideAndOnEscapeInTheList)
{
    // Each case clears and searches again, so the popup is open before the action. Presses in the
    // line edit or popup, and Escape in the line edit, keep it open; presses on a group header or
    // the sort button, and Escape in the popup, close it.
    QListWidget* popup = box->popup();
    const struct {
        const char* name;
        std::function<void()> act;
        bool staysOpen;
    } cases[] = {
        { "press into the line edit",
          [&] { QTest::mousePress(box->lineEdit(), Qt::LeftButton); QTest::mouseRelease(box->lineEdit(), Qt::LeftButton); },
          true },
        { "press on the popup", [&] { QTest::mousePress(popup->viewport(), Qt::LeftButton, {}, QPoint(2, 2)); }, true },
        { "Escape in the line edit", [&] { QTest::keyClick(box->lineEdit(), Qt::Key_Escape); }, true },
        { "press on a group header", [&] { QTest::mousePress(list("grp-games")->header()->nameLabel(), Qt::LeftButton); },
          false },
        { "press on the title bar", [&] { QTest::mousePress(panel->sortButton(), Qt::LeftButton); }, false },
        { "Escape in the popup", [&] { QTest::keyClick(popup, Qt::Key_Escape); }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        box->lineEdit()->clear();
        search("Phone");
        c.act();
        EXPECT_EQ(popup->isVisible(), c.staysOpen);
    }
}

TEST_F(DeviceSearch, DoubleClickOnARowOpensTheDeviceAndKeepsItsSelection)
{
    // "Phone 3" narrows the popup so that d-3 is present.
    search("Phone 3");
    std::vector<std::string> opened;
    auto bus = ZorApplication::instance()->eventBus();
    connections.push_back(QObject::connect(
        bus.get(), qOverload<ZorEventDataType::DeviceItemRouteToCloudPhone>(&ZorEventBus::sigOnZorEvent),
        [&](ZorEventDataType::DeviceItemRouteToCloudPhone e) { opened.push_back(e.deviceId); }));
    // A click and then a double click on the same point, the way a user's double click arrives.
    const QPoint at = box->popup()->visualItemRect(popupRow("d-3")).center();
    QTest::mouseClick(box->popup()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(box->popup()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    // The device opens once, and the clicks leave d-3 unselected in both the popup and the model.
    EXPECT_EQ(opened, (std::vector<std::string> { "d-3" }));
    EXPECT_FALSE(popupRow("d-3")->isSelected());
    EXPECT_TRUE(selectedInModel().empty());
}

TEST_F(DeviceSearch, FoundNamesShowAsPlainText)
{
    // The name holds tags and an entity. The label must show these characters unchanged and in
    // plain text format.
    const std::string name = "<b>x</b> Phone &lt;";
    world.setOwn({ device("d-1", name, 86400, "") });
    reload();
    search("Phone");
    auto* item = qobject_cast<DeviceItem*>(box->popup()->itemWidget(box->popup()->item(0)));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->nameLabel()->text().toStdString(), name);
    EXPECT_EQ(item->nameLabel()->textFormat(), Qt::PlainText);
}
