// The virtual location as a person sets it: the device window's 虚拟定位
// entry, a place searched by name, picked from the results and set; then a
// second search, whose results must come up over the dialog as the first
// did. The stand-in's device receives the location.
#include "Journey.h"

#include "TestEnv.h"

using namespace Journeys;

namespace {

const QString kDevice = QStringLiteral("Game-02");
const QString kDeviceId = QStringLiteral("dev-1002");

// The row of that place in the results window.
std::optional<Seen> resultRow(const Screen& s, const QString& place)
{
    return s.holding("LocationListItem", place, "LocationListDialog");
}

}

TEST_F(Journey, LocationSearchedTwiceShowsBothResults)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signIn(QStringLiteral("13700000031")));
    ASSERT_TRUE(openDevice(kDevice));

    auto entry = waitSettled("the window's location entry",
                             [](const Screen& s) { return s.find("TextImageButton", "location", "CloudPhoneWindow"); });
    ASSERT_TRUE(entry);
    clickOn(*entry);
    auto dialog = waitSettled("the location dialog", [](const Screen& s) { return s.find("LocationDialog"); });
    ASSERT_TRUE(dialog);
    step("location dialog");

    // Searches the place and waits for its row over the dialog, where a
    // person sees it.
    auto search = [&](const QString& place, bool byReturn) -> std::optional<Seen> {
        auto edit = waitSettled("the search field",
                                [](const Screen& s) { return s.find("QLineEdit", "searchEdit", "LocationDialog"); });
        EXPECT_TRUE(edit);
        if (!edit)
            return std::nullopt;
        typeInto(*edit, place);
        EXPECT_TRUE(waitScreen("the search field holding " + place, [&](const Screen& s) {
            auto e = s.find("QLineEdit", "searchEdit", "LocationDialog");
            return e && e->text == place;
        }));
        if (byReturn) {
            EXPECT_TRUE(desktop().key("Return"));
        } else {
            auto button = waitSeen("the search button", [](const Screen& s) {
                return s.find("QAbstractButton", "searchButton", "LocationDialog");
            });
            EXPECT_TRUE(button);
            if (!button)
                return std::nullopt;
            clickOn(*button);
        }
        return waitSettled(place + " in the results, over the dialog", [&](const Screen& s) -> std::optional<Seen> {
            auto row = resultRow(s, place);
            auto owner = s.find("LocationDialog");
            return row && owner && desktop().above(row->window, owner->window) ? row : std::nullopt;
        });
    };

    auto prague = search(QStringLiteral("布拉格"), false);
    ASSERT_TRUE(prague);
    step("first results");
    clickOn(*prague);
    auto set = waitSettled("the confirmation's set button",
                           [](const Screen& s) { return s.find("QAbstractButton", "setButton", "LocationSaveDialog"); });
    ASSERT_TRUE(set);
    const int mark = standin().mark();
    clickOn(*set);
    EXPECT_TRUE(waitSeen("the set confirmed", [](const Screen& s) -> std::optional<Seen> {
        auto done = s.find("QLabel", "doneLabel", "LocationSaveDialog");
        return done && done->onScreen ? done : std::nullopt;
    }));
    // Prague lies outside the map's China box: only the first conversion
    // step moves it, by a few thousandths of a degree.
    EXPECT_TRUE(waitPrinted("input " + kDeviceId + ": 13 14.4", mark)) << "the device did not get the location";
    step("set");

    // The second search, with Return: its results come up over the dialog too.
    auto athens = search(QStringLiteral("雅典"), true);
    step("second results");
    ASSERT_TRUE(athens) << "the second search's results are not shown over the dialog";
    EXPECT_FALSE(resultRow(m_last, QStringLiteral("布拉格"))) << "the first search's rows are still listed";
}
