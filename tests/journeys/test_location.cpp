// The virtual location as a person sets it: the device window's 虚拟定位
// entry, a place searched by name, picked from the results and set; then
// back to the results and more searches, whose results must come up over the
// dialog as the first did. The stand-in's device receives the location.
//
// The results window is a top-level window of its own. Once it is mapped, a
// click into the dialog's search field makes openbox raise the dialog over
// it; the next search shows a window that is already shown, which by itself
// restacks nothing. A freshly mapped window is raised by openbox anyway, so
// only searches made while the results are still up show that fault.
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

TEST_F(Journey, LocationEverySearchShowsItsResultsOnTop)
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

    // The place's row, once the results window is stacked over the dialog,
    // where a person sees it.
    auto rowOverDialog = [this](const QString& place) {
        return [this, place](const Screen& s) -> std::optional<Seen> {
            auto row = resultRow(s, place);
            auto owner = s.find("LocationDialog");
            return row && owner && desktop().above(row->window, owner->window) ? row : std::nullopt;
        };
    };
    // Searches the place and waits for its row over the dialog.
    auto search = [&](const QString& place, bool byReturn) -> std::optional<Seen> {
        const bool held = typeUntilHeld("the search field", [](const Screen& s) {
            return s.find("QLineEdit", "searchEdit", "LocationDialog");
        }, place);
        if (!held)
            return std::nullopt;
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
        return waitSettled(place + " in the results, over the dialog", rowOverDialog(place));
    };

    auto prague = search(QStringLiteral("布拉格"), false);
    ASSERT_TRUE(prague);
    step("first results");
    // A shipped place found by its name shows the searched text under it,
    // not its country.
    EXPECT_FALSE(resultRow(m_last, QStringLiteral("捷克"))) << "the place shows its country";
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

    // 返回 brings the results back, over the dialog.
    auto back = waitSettled("the confirmation's back button", [](const Screen& s) {
        return s.find("QAbstractButton", "locationBackButton", "LocationSaveDialog");
    });
    ASSERT_TRUE(back);
    clickOn(*back);
    ASSERT_TRUE(waitSettled("the first results again, over the dialog", rowOverDialog(QStringLiteral("布拉格"))));
    step("back to the results");

    // The next searches start while the results are up: the click into the
    // search field raises the dialog over them, and each search's results
    // must come back on top, whether it is started with Return or the button.
    struct Next {
        QString place;
        bool byReturn;
        QString previous; // the place the search before found
        QString shot;
    };
    const Next searches[] = {
        { QStringLiteral("雅典"), true, QStringLiteral("布拉格"), "second results" },
        { QStringLiteral("柏林"), false, QStringLiteral("雅典"), "third results" },
    };
    for (const Next& next : searches) {
        SCOPED_TRACE(next.place.toStdString());
        auto found = search(next.place, next.byReturn);
        step(next.shot);
        ASSERT_TRUE(found) << "the results are not shown over the dialog";
        EXPECT_FALSE(resultRow(m_last, next.previous)) << "the previous search's rows are still listed";
    }
}
