// The device groups: fetched with simplified names, the group filter with its
// special ids, the devices a filter selects, and pushed group changes.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "DeviceFixture.h"
#include "DeviceGroupModel.h"
#include "LogCapture.h"

namespace {

using Change = std::pair<std::string, bool>;
using Changes = std::vector<Change>;

class DeviceGroups : public DeviceFixture {
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        world.setGroups({ { "g-a", "  Games  " }, { "g-b", "Idle   farm" }, { "g-c", "Office" },
                          { "accredit_group", "Lent to me" } });
        groups = std::make_shared<DeviceGroupModel>();
        groups->init();
        connections.push_back(QObject::connect(groups.get(), &DeviceGroupModel::sigGroupFilterChange,
                                               [this](std::string id, bool on) { changes.emplace_back(id, on); }));
        connections.push_back(QObject::connect(groups.get(), &DeviceGroupModel::sigDeviceGroupsUpdated,
                                               [this] { events.push_back("updated"); }));
    }

    std::pair<ModelResult, DeviceGroup::GetDeviceGroupsList::Res> fetch()
    {
        std::optional<std::pair<ModelResult, DeviceGroup::GetDeviceGroupsList::Res>> out;
        groups->queryDeviceGroupsList([&](ModelResult r, DeviceGroup::GetDeviceGroupsList::Res res) {
            events.push_back("callback");
            out.emplace(r, std::move(res));
        });
        EXPECT_TRUE(TestEnv::waitFor([&] { return out.has_value(); }, 15000));
        return out.value_or(std::pair<ModelResult, DeviceGroup::GetDeviceGroupsList::Res> {});
    }

    // The filter's changes since the last call, with the falses of one
    // clearing sorted (a set's order is not fixed).
    Changes takeChanges()
    {
        Changes out = std::move(changes);
        changes.clear();
        return out;
    }

    std::shared_ptr<DeviceGroupModel> groups;
    Changes changes;
    std::vector<std::string> events;
};

std::vector<std::string> names(const std::vector<CommonDataType::DeviceGroup>& list)
{
    std::vector<std::string> out;
    for (const auto& g : list)
        out.push_back(g.name);
    return out;
}

TEST_F(DeviceGroups, FirstListIsStoredSimplifiedAndChecksAllDevices)
{
    EXPECT_FALSE(groups->isGroupFilterChecked("group_id_all_devices"));
    EXPECT_TRUE(groups->filterDevices({ CommonDataType::Device {} }).empty());

    world.setOwn({ { "d1", "One", 3600, "g-a" }, { "d2", "Two", 3600, "g-a" } });
    LogCapture log;
    auto [result, res] = fetch();
    ASSERT_TRUE(result.success);
    EXPECT_EQ(names(res.groups), (std::vector<std::string> { "Games", "Idle farm", "Office", "Lent to me" }));
    EXPECT_EQ(res.groups[0].devices_count, 2);
    EXPECT_EQ(res.myDevicesCount, 2);
    EXPECT_EQ(names(groups->deviceGroups()), names(res.groups));
    EXPECT_EQ(log.count("simplify groupname '  Games  ' to 'Games'"), 1u);
    EXPECT_EQ(log.count("simplify groupname 'Idle   farm' to 'Idle farm'"), 1u);
    EXPECT_EQ(log.count("simplify groupname 'Office'"), 0u);
    // Stored, announced, filter reset, then the caller.
    EXPECT_EQ(events, (std::vector<std::string> { "updated", "callback" }));
    EXPECT_EQ(takeChanges(), (Changes { { "group_id_all_devices", true } }));
    EXPECT_TRUE(groups->isGroupFilterChecked("group_id_all_devices"));

    EXPECT_EQ(names(groups->deviceGroupsExceptAccredit()), (std::vector<std::string> { "Games", "Idle farm", "Office" }));
}

TEST_F(DeviceGroups, FailedListChangesNothing)
{
    fetch();
    takeChanges();
    events.clear();
    server.reply("GET", "/api/v2/doruvidivaz/device-groups-list", StandIn::Reply::error(500, 31, "down", "服务不可用"));
    auto [result, res] = fetch();
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.code, 31);
    EXPECT_EQ(result.message, "服务不可用");
    EXPECT_TRUE(res.groups.empty());
    EXPECT_EQ(res.myDevicesCount, 0);
    EXPECT_EQ(groups->deviceGroups().size(), 4u);
    EXPECT_EQ(events, (std::vector<std::string> { "callback" }));
    EXPECT_TRUE(takeChanges().empty());
}

TEST_F(DeviceGroups, FilterFollowsChecksOfOrdinaryAndSpecialIds)
{
    fetch();
    takeChanges();
    struct Step {
        std::string id;
        bool checked;
        Changes expected; // falses of one clearing in sorted order
        std::vector<std::string> filterHas;
    };
    const std::vector<Step> steps = {
        { "g-a", true, { { "group_id_all_devices", false }, { "g-a", true } }, { "g-a" } },
        { "g-b", true, { { "g-b", true } }, { "g-a", "g-b" } },
        { "g-b", true, {}, { "g-a", "g-b" } },
        { "no_group", true, { { "g-a", false }, { "g-b", false }, { "no_group", true } }, { "no_group" } },
        { "no_group", false, { { "no_group", true } }, { "no_group" } },
        { "accredit_group", false, { { "no_group", false }, { "accredit_group", true } }, { "accredit_group" } },
        { "g-c", true, { { "accredit_group", false }, { "g-c", true } }, { "g-c" } },
        { "g-a", false, {}, { "g-c" } },
        { "g-c", false, { { "g-c", false } }, {} },
        { "", true, {}, {} },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.id + (step.checked ? " on" : " off"));
        groups->setGroupFilter(step.id, step.checked);
        Changes got = takeChanges();
        // A clearing reports the old ids in the set's order: compare them sorted.
        auto firstTrue = std::find_if(got.begin(), got.end(), [](const Change& c) { return c.second; });
        std::sort(got.begin(), firstTrue);
        EXPECT_EQ(got, step.expected);
        for (const auto& id : step.filterHas)
            EXPECT_TRUE(groups->isGroupFilterChecked(id)) << id;
    }
    EXPECT_FALSE(groups->isGroupFilterChecked("g-c"));
    EXPECT_TRUE(groups->filterDevices({ CommonDataType::Device {} }).empty());
}

TEST_F(DeviceGroups, RefreshKeepsOnlyAFilterWhoseGroupsStillExist)
{
    fetch();
    groups->setGroupFilter("g-a", true);
    groups->setGroupFilter("g-b", true);
    takeChanges();

    // Both still there: kept.
    fetch();
    EXPECT_TRUE(takeChanges().empty());

    // g-b gone: back to all devices.
    world.setGroups({ { "g-a", "Games" } });
    fetch();
    Changes got = takeChanges();
    std::sort(got.begin(), got.end() - 1);
    EXPECT_EQ(got, (Changes { { "g-a", false }, { "g-b", false }, { "group_id_all_devices", true } }));

    // "no_group" survives any list; "accredit_group" only while the list has it.
    groups->setGroupFilter("no_group", true);
    takeChanges();
    fetch();
    EXPECT_TRUE(takeChanges().empty());
    groups->setGroupFilter("accredit_group", true);
    takeChanges();
    fetch();
    EXPECT_EQ(takeChanges(), (Changes { { "accredit_group", false }, { "group_id_all_devices", true } }));
}

TEST_F(DeviceGroups, FilterSelectsDevicesByRule)
{
    fetch();
    auto dev = [](std::string id, std::string group, bool lentIn) {
        CommonDataType::Device d;
        d.id = std::move(id);
        d.group_id = std::move(group);
        d.is_accredited_device = lentIn;
        return d;
    };
    const std::vector<CommonDataType::Device> all = {
        dev("own-a", "g-a", false), dev("own-none", "", false), dev("lent-a", "g-a", true),
        dev("lent-none", "", true), dev("own-b", "g-b", false),
    };
    struct Case {
        std::vector<std::string> checks;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        { { "group_id_all_devices" }, { "own-a", "own-none", "own-b" } },
        { { "no_group" }, { "own-none" } },
        { { "accredit_group" }, { "lent-a", "lent-none" } },
        // An ordinary group applies no lent-in test.
        { { "g-a" }, { "own-a", "lent-a" } },
        { { "g-a", "g-b" }, { "own-a", "lent-a", "own-b" } },
    };
    for (const auto& c : cases) {
        groups->setGroupFilter("group_id_all_devices", true);
        for (const auto& id : c.checks)
            groups->setGroupFilter(id, true);
        std::vector<std::string> got;
        for (const auto& d : groups->filterDevices(all))
            got.push_back(d.id);
        EXPECT_EQ(got, c.expected) << c.checks.front();
    }
}

TEST_F(DeviceGroups, ReservedNameAndAccreditId)
{
    EXPECT_EQ(groups->reservedGroupNames(), (std::vector<std::string> { "My Devices" }));
    EXPECT_EQ(groups->accreditGroupId(), "accredit_group");
}

TEST_F(DeviceGroups, PushedGroupChangeRefetchesTheList)
{
    openPushChannel();
    fetch();
    world.setGroups({ { "g-new", " New  group" } });
    events.clear();
    ASSERT_EQ(server.push("device_group", nlohmann::json::object()), 1);
    ASSERT_TRUE(TestEnv::waitFor([&] { return !events.empty(); }, 15000));
    EXPECT_EQ(names(groups->deviceGroups()), (std::vector<std::string> { "New group" }));

    signOut();
}

}
