// The one selection: edits report exactly the ids that changed, the derived
// lists follow the device list, and sign-out empties it silently.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "DeviceFixture.h"

namespace {

using Report = std::pair<std::vector<std::string>, bool>;

// Fixture with two own devices, "run" and "idle", and one lent device, "lent"; every
// selection-change signal is recorded as a report for the tests to compare.
class DeviceSelection : public DeviceFixture {
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        // The fifth field gives "idle" the status word "idled", so it is not running; "run" and
        // "lent" give no word, and the derived-list test counts both as running.
        world.setOwn({ { "run", "Running", 3600 }, { "idle", "Idle", 3600, "", "idled" } });
        world.setLent({ { "lent", "Lent", 3600 } });
        ASSERT_TRUE(reload().result.success);
        // Each emission appends one (ids, selected) pair, so a call that emits once shows up as
        // exactly one report.
        connections.push_back(QObject::connect(selection.get(), &DeviceSelectionModel::sigDeviceSelectedStateChange,
                                               [this](std::vector<std::string> ids, bool on) {
                                                   reports.emplace_back(std::move(ids), on);
                                               }));
    }

    void TearDown() override
    {
        selection->unselectAll();
        DeviceFixture::TearDown();
    }

    // Hands over the reports gathered since the last call; clear() is needed because a moved-from
    // vector is only valid, not guaranteed empty.
    std::vector<Report> take()
    {
        auto out = std::move(reports);
        reports.clear();
        return out;
    }

    // selectedDeviceIds promises no order, so results are compared as sorted copies.
    static std::vector<std::string> sorted(std::vector<std::string> v)
    {
        std::sort(v.begin(), v.end());
        return v;
    }

    std::vector<Report> reports;
};

TEST_F(DeviceSelection, EditsReportOnlyChangedIds)
{
    struct Step {
        std::vector<std::string> ids;
        bool selected;
        std::vector<Report> reported;
    };
    // Trace: run and lent are selected; repeating them reports nothing; idle given twice yields
    // one report {idle}; unknown ghost is skipped while run is unselected; an empty id list yields
    // no report at all.
    const std::vector<Step> steps = {
        { { "run", "lent" }, true, { { { "run", "lent" }, true } } },
        { { "run", "lent" }, true, {} },                      // already selected
        { { "idle", "run", "idle" }, true, { { { "idle" }, true } } }, // one new id, given twice
        { { "ghost", "run", "ghost" }, false, { { { "run" }, false } } },
        { {}, false, {} },
    };
    for (const auto& s : steps) {
        selection->setDeviceSelected(s.ids, s.selected);
        EXPECT_EQ(take(), s.reported);
    }
    // What remains after the steps: idle added, run removed, lent untouched.
    EXPECT_EQ(sorted(selection->selectedDeviceIds()), (std::vector<std::string> { "idle", "lent" }));
}

TEST_F(DeviceSelection, DerivedListsFollowTheDeviceList)
{
    selection->setDeviceSelected({ "run", "idle", "lent", "ghost" }, true);
    // "lent" is the only device on the lent list, and only it appears here.
    EXPECT_EQ(selection->selectedAccreditedDeviceIds(), (std::vector<std::string> { "lent" }));
    // Not running and unknown ids are left out.
    EXPECT_EQ(sorted(selection->selectedRunningDeviceIds()), (std::vector<std::string> { "lent", "run" }));
}

TEST_F(DeviceSelection, UnselectAllClearsEvenIdsTheListNoLongerHolds)
{
    // With nothing selected, unselectAll emits no report, not even an empty one.
    selection->unselectAll();
    EXPECT_TRUE(take().empty());

    selection->setDeviceSelected({ "ghost", "lent", "run" }, true);
    take();
    selection->unselectAll();
    // Listed devices first, in list order (by name: same expiry), then the rest.
    const auto got = take();
    // All three ids, ghost included, come in a single report.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], (Report { { "lent", "run", "ghost" }, false }));
    EXPECT_TRUE(selection->selectedDeviceIds().empty());
}

TEST_F(DeviceSelection, SignOutEmptiesWithoutReport)
{
    selection->setDeviceSelected({ "run", "lent" }, true);
    take();
    signOut();
    EXPECT_TRUE(selection->selectedDeviceIds().empty());
    EXPECT_TRUE(take().empty());
}

}
