// The device groups: fetched with simplified names, the group filter with its
// special ids, the devices a filter selects, and pushed group changes.
#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "DeviceFixture.h"
#include "DeviceGroupModel.h"
#include "GroupRequests.h"
#include "LogCapture.h"

namespace {

using Change = std::pair<std::string, bool>;
using Changes = std::vector<Change>;

// Fixture for the group model. It seeds four groups, two of them with extra blanks so the first
// fetch shows name simplification. It records every filter change and every list update so tests
// can check both content and order. "accredit_group" is the id the model treats as the lent-in
// group.
class DeviceGroups : public DeviceFixture {
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        // "  Games  " should come back as "Games" and "Idle   farm" as "Idle farm", each with one
        // log line. "Office" is already simple and must log nothing.
        world.setGroups({ { "g-a", "  Games  " }, { "g-b", "Idle   farm" }, { "g-c", "Office" },
                          { "accredit_group", "Lent to me" } });
        groups = std::make_shared<DeviceGroupModel>();
        groups->init();
        // Each sigGroupFilterChange is kept as an (id, checked) pair in the order emitted, so a
        // test can compare the whole sequence a single call caused.
        connections.push_back(QObject::connect(groups.get(), &DeviceGroupModel::sigGroupFilterChange,
                                               [this](std::string id, bool on) { changes.emplace_back(id, on); }));
        // The signal and the fetch callback write into the same events vector, so a test can tell
        // whether the model announced the list before or after it called the caller back.
        connections.push_back(QObject::connect(groups.get(), &DeviceGroupModel::sigDeviceGroupsUpdated,
                                               [this] { events.push_back("updated"); }));
    }

    // Runs one list query and pumps the event loop for up to 15 s. On a timeout the EXPECT fails
    // and a default pair comes back (default result, no groups), so the test continues instead of
    // throwing from value().
    std::pair<ModelResult, DeviceGroup::GetDeviceGroupsList::Res> fetch()
    {
        std::optional<std::pair<ModelResult, DeviceGroup::GetDeviceGroupsList::Res>> out;
        groups->queryDeviceGroupsList([&](ModelResult r, DeviceGroup::GetDeviceGroupsList::Res res) {
            // Records the callback's place next to the "updated" signal in events.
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
        // A moved-from vector is valid but of unspecified content, so clear() makes sure the next
        // call starts empty.
        Changes out = std::move(changes);
        changes.clear();
        return out;
    }

    std::shared_ptr<DeviceGroupModel> groups;
    Changes changes;
    std::vector<std::string> events;
};

// Group names in the order the list holds them, for whole-list comparisons.
std::vector<std::string> names(const std::vector<CommonDataType::DeviceGroup>& list)
{
    std::vector<std::string> out;
    for (const auto& g : list)
        out.push_back(g.name);
    return out;
}

TEST_F(DeviceGroups, FirstListIsStoredSimplifiedAndChecksAllDevices)
{
    // Before any list has arrived the filter holds no id, so filterDevices keeps nothing, not even
    // a default device.
    EXPECT_FALSE(groups->isGroupFilterChecked("group_id_all_devices"));
    EXPECT_TRUE(groups->filterDevices({ CommonDataType::Device {} }).empty());

    // Both own devices sit in g-a, so the first group's devices_count and myDevicesCount should
    // each be 2.
    world.setOwn({ { "d1", "One", 3600, "g-a" }, { "d2", "Two", 3600, "g-a" } });
    LogCapture log;
    auto [result, res] = fetch();
    ASSERT_TRUE(result.success);
    EXPECT_EQ(names(res.groups), (std::vector<std::string> { "Games", "Idle farm", "Office", "Lent to me" }));
    EXPECT_EQ(res.groups[0].devices_count, 2);
    EXPECT_EQ(res.myDevicesCount, 2);
    EXPECT_EQ(names(groups->deviceGroups()), names(res.groups));
    // A simplification is logged only when the name actually changed, once per name.
    EXPECT_EQ(log.count("simplify groupname '  Games  ' to 'Games'"), 1u);
    EXPECT_EQ(log.count("simplify groupname 'Idle   farm' to 'Idle farm'"), 1u);
    EXPECT_EQ(log.count("simplify groupname 'Office'"), 0u);
    // Stored, announced, filter reset, then the caller.
    EXPECT_EQ(events, (std::vector<std::string> { "updated", "callback" }));
    // The first successful list resets the filter to the all-devices id alone, reported as a
    // single true.
    EXPECT_EQ(takeChanges(), (Changes { { "group_id_all_devices", true } }));
    EXPECT_TRUE(groups->isGroupFilterChecked("group_id_all_devices"));

    // The lent-in group is dropped by its id, and the other groups keep their list order.
    EXPECT_EQ(names(groups->deviceGroupsExceptAccredit()), (std::vector<std::string> { "Games", "Idle farm", "Office" }));
}

// A failed refetch must leave the stored list, the signals and the filter exactly as the earlier
// good fetch left them.
TEST_F(DeviceGroups, FailedListChangesNothing)
{
    fetch();
    takeChanges();
    events.clear();
    // Overrides the route so the next request gets HTTP 500 with code 31. The test expects
    // result.message to carry the last argument, not "down".
    server.reply("GET", "/api/v2/doruvidivaz/device-groups-list", StandIn::Reply::error(500, 31, "down", "服务不可用"));
    auto [result, res] = fetch();
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.code, 31);
    EXPECT_EQ(result.message, "服务不可用");
    // On failure the callback gets an empty response: no groups and a count of 0.
    EXPECT_TRUE(res.groups.empty());
    EXPECT_EQ(res.myDevicesCount, 0);
    EXPECT_EQ(groups->deviceGroups().size(), 4u);
    EXPECT_EQ(events, (std::vector<std::string> { "callback" }));
    EXPECT_TRUE(takeChanges().empty());
}

// The table expects these rules. Checking an ordinary id first clears the all-devices id.
// Re-checking a checked id emits nothing. "no_group" and "accredit_group" replace every other id
// and are set even when the flag is false. Unchecking the last ordinary id leaves the filter
// empty. An empty id does nothing.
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
    // After g-c is unchecked the filter is empty, and so again selects no device.
    EXPECT_FALSE(groups->isGroupFilterChecked("g-c"));
    EXPECT_TRUE(groups->filterDevices({ CommonDataType::Device {} }).empty());
}

// After a refetch, an ordinary-group filter survives only if every checked group is still in the
// list; otherwise the filter falls back to all devices.
TEST_F(DeviceGroups, RefreshKeepsOnlyAFilterWhoseGroupsStillExist)
{
    fetch();
    groups->setGroupFilter("g-a", true);
    groups->setGroupFilter("g-b", true);
    takeChanges();

    // Both still there: kept.
    fetch();
    // g-a and g-b are both still listed, so the refetch emits no change at all.
    EXPECT_TRUE(takeChanges().empty());

    // g-b gone: back to all devices.
    world.setGroups({ { "g-a", "Games" } });
    fetch();
    Changes got = takeChanges();
    // Only g-b is gone, yet both ordinary ids are cleared. The all-devices true comes last, so
    // every entry except that last one is sorted.
    std::sort(got.begin(), got.end() - 1);
    EXPECT_EQ(got, (Changes { { "g-a", false }, { "g-b", false }, { "group_id_all_devices", true } }));

    // "no_group" survives any list; "accredit_group" only while the list has it.
    groups->setGroupFilter("no_group", true);
    takeChanges();
    // "no_group" is kept although the new list (only g-a) does not contain it.
    fetch();
    EXPECT_TRUE(takeChanges().empty());
    groups->setGroupFilter("accredit_group", true);
    takeChanges();
    // The list still lacks "accredit_group", so that filter is cleared and all devices is checked
    // again.
    fetch();
    EXPECT_EQ(takeChanges(), (Changes { { "accredit_group", false }, { "group_id_all_devices", true } }));
}

// Five devices cover own and lent-in devices, with and without a group. filterDevices keeps the
// input order in every case.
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
        // Checking all devices first resets the filter between cases. The checks that follow then
        // clear it again, since ordinary and special ids both displace it.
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
    // Expects exactly one reserved name, "My Devices".
    EXPECT_EQ(groups->reservedGroupNames(), (std::vector<std::string> { "My Devices" }));
    EXPECT_EQ(groups->accreditGroupId(), "accredit_group");
}

TEST_F(DeviceGroups, PushedGroupChangeRefetchesTheList)
{
    // The push is only delivered once a push socket exists, so this must run before server.push,
    // which returns how many sockets it reached.
    openPushChannel();
    fetch();
    world.setGroups({ { "g-new", " New  group" } });
    events.clear();
    ASSERT_EQ(server.push("device_group", nlohmann::json::object()), 1);
    // No caller waits on this refetch, so the first event is the model's own "updated" signal. By
    // then " New  group" has been simplified to "New group".
    ASSERT_TRUE(TestEnv::waitFor([&] { return !events.empty(); }, 15000));
    EXPECT_EQ(names(groups->deviceGroups()), (std::vector<std::string> { "New group" }));

    signOut();
}


// The stand-in keeps groups as the operator's server does: what the client
// asks for changes the account, is pushed as "device_group" (the groups model
// fetches the list again) and is told once; a refused request changes nothing.
class StandInGroups : public DeviceGroups {
protected:
    // Replaces the base fixture's groups with three and adds two own devices and one lent device.
    // installGroups adds the routes that change groups, push "device_group" and report each
    // change.
    void SetUp() override
    {
        DeviceGroups::SetUp();
        world.setGroups({ { "g-a", "Games" }, { "g-c", "Office" }, { "accredit_group", "Lent to me" } });
        world.setOwn({ { "d-1", "Phone 1", 86400, "g-a" }, { "d-2", "Phone 2", 86400, "" } });
        world.setLent({ { "l-1", "Lent 1", 86400, "accredit_group" } });
        world.installGroups(server);
        // Each change line is appended under toldMutex. takeTold reads the vector under the same
        // lock.
        world.onGroupsChanged([this](const std::string& change) {
            std::lock_guard<std::mutex> lock(toldMutex);
            told.push_back(change);
        });
    }

    void TearDown() override
    {
        // The callback captures this, so it is cleared before the fixture goes away.
        world.onGroupsChanged({});
        DeviceGroups::TearDown();
    }

    std::vector<std::string> takeTold()
    {
        std::lock_guard<std::mutex> lock(toldMutex);
        // Hands back the lines told so far and empties the list in one locked step.
        return std::exchange(told, {});
    }

    // Waits for a request's answer.
    template <class Resp, class Send>
    static Resp answer(Send send)
    {
        // The callback stores a copy of the response. On a 15 s timeout the test gets a default
        // Resp, whose ok is expected to be false.
        std::optional<Resp> out;
        send([&out](const Resp& r) { out = r; });
        EXPECT_TRUE(TestEnv::waitFor([&] { return out.has_value(); }, 15000)) << "no answer";
        return out.value_or(Resp {});
    }

    // Reads the server's own JSON records. "?" marks an unknown device id, distinct from "", which
    // means the device is in no group.
    std::string groupOf(const std::string& id)
    {
        for (const auto& d : world.ownRecords())
            if (d.value("id", "") == id)
                return d.value("group_id", "");
        return "?";
    }

    // Group ids in the model's list order, used for rank checks.
    std::vector<std::string> ids()
    {
        std::vector<std::string> out;
        for (const auto& g : groups->deviceGroups())
            out.push_back(g.id);
        return out;
    }

    std::mutex toldMutex;
    std::vector<std::string> told;
};

// The steps run in order and share made, the created group's id. "  Squad " is expected trimmed to
// "Squad". Rank 1 puts Crew first. Rank 9 puts it after Office but still before "Lent to me".
TEST_F(StandInGroups, ChangesArePushedKeptAndTold)
{
    openPushChannel();
    fetch();
    struct Step {
        const char* what;
        std::function<ResponseBase()> send;
        std::vector<std::string> names; // the group list fetched after the push
        std::string told;               // the start of the line told
    };
    std::string made;
    const Step steps[] = {
        { "create", [] { return answer<NewDeviceGroupResp>([](auto done) { GroupRequests().newDeviceGroup("  Squad ", done); }); },
          { "Games", "Office", "Squad", "Lent to me" }, "group created: grp-1 Squad" },
        { "rename", [&] { return answer<SetDeviceGroupNameResp>([&](auto done) { GroupRequests().setDeviceGroupName(made, "Crew", done); }); },
          { "Games", "Office", "Crew", "Lent to me" }, "group renamed: grp-1 Crew" },
        { "rank first", [&] { return answer<SetGroupRankResp>([&](auto done) { GroupRequests().setDeviceGroupRank(made, 1, done); }); },
          { "Crew", "Games", "Office", "Lent to me" }, "group ranked: grp-1 1" },
        { "rank past the end", [&] { return answer<SetGroupRankResp>([&](auto done) { GroupRequests().setDeviceGroupRank(made, 9, done); }); },
          { "Games", "Office", "Crew", "Lent to me" }, "group ranked: grp-1 9" },
        { "move in", [&] { return answer<SetDevicesBelongToGroupResp>([&](auto done) { GroupRequests().setDevicesBelongToGroup({ "d-1", "d-2" }, made, done); }); },
          { "Games", "Office", "Crew", "Lent to me" }, "devices moved: d-1,d-2 -> grp-1" },
        { "delete", [&] { return answer<DeleteDeviceGroupResp>([&](auto done) { GroupRequests().deleteDeviceGroup(made, done); }); },
          { "Games", "Office", "Lent to me" }, "group deleted: grp-1" },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        events.clear();
        // Each step's response is copied into ResponseBase so that ok and errmsg can be read the
        // same way for every request type.
        const ResponseBase resp = step.send();
        EXPECT_TRUE(resp.ok) << resp.errmsg;
        // The groups model emits "updated" only after the push made it refetch, so the names
        // checked next are the server's new list.
        ASSERT_TRUE(TestEnv::waitFor([&] { return std::count(events.begin(), events.end(), "updated") > 0; }, 15000))
            << "no pushed group change";
        EXPECT_EQ(names(groups->deviceGroups()), step.names);
        EXPECT_EQ(takeTold(), std::vector<std::string> { step.told });
        // made is set once, right after create, when the list has four groups and the new one sits
        // at index 2 (Games, Office, Squad, Lent to me). That gives "grp-1".
        if (made.empty() && ids().size() == 4)
            made = ids()[2];
        if (std::string(step.what) == "move in") {
            EXPECT_EQ(groupOf("d-1"), made);
            EXPECT_EQ(groupOf("d-2"), made);
            // The device model must also see the new group: reloading it shows d-2 with group_id
            // made.
            ASSERT_TRUE(reload().result.success);
            EXPECT_EQ(devices->deviceById("d-2").group_id, made);
        }
    }
    EXPECT_EQ(made, "grp-1");
    // Deleting the group left its devices in no group.
    EXPECT_EQ(groupOf("d-1"), "");
    EXPECT_EQ(groupOf("d-2"), "");
    signOut();
}

// The device list shows "My Devices" and then the groups as listed, and its
// "Move group up/down" sends the position the group is to take, plus one.
TEST_F(StandInGroups, ARankPutsTheGroupAtTheListPositionItNames)
{
    openPushChannel();
    const struct {
        const char* what;
        const char* group;
        int rank;
        std::vector<std::string> ids;
    } cases[] = {
        // My Devices, Ungrouped, Lent to me, Games (3), Idle (4), Office (5)
        { "Idle up", "g-b", 4, { "no_group", "accredit_group", "g-b", "g-a", "g-c" } },
        { "Idle down", "g-b", 6, { "no_group", "accredit_group", "g-a", "g-c", "g-b" } },
        { "Games down", "g-a", 5, { "no_group", "accredit_group", "g-b", "g-a", "g-c" } },
        { "Office up", "g-c", 5, { "no_group", "accredit_group", "g-a", "g-c", "g-b" } },
        { "before the specials", "g-c", 1, { "no_group", "accredit_group", "g-c", "g-a", "g-b" } },
        { "past the end", "g-a", 40, { "no_group", "accredit_group", "g-b", "g-c", "g-a" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The groups are reset before every case, so each rank applies to the same starting order.
        // Example: "Idle up" sends 4, which is Games' position 3 plus one, and Idle lands before
        // Games.
        world.setGroups({ { "no_group", "Ungrouped" }, { "accredit_group", "Lent to me" }, { "g-a", "Games" },
                          { "g-b", "Idle" }, { "g-c", "Office" } });
        events.clear();
        const std::string id = c.group;
        const int rank = c.rank;
        const auto resp = answer<SetGroupRankResp>([&](auto done) { GroupRequests().setDeviceGroupRank(id, rank, done); });
        EXPECT_TRUE(resp.ok) << resp.errmsg;
        ASSERT_TRUE(TestEnv::waitFor([&] { return std::count(events.begin(), events.end(), "updated") > 0; }, 15000));
        EXPECT_EQ(ids(), c.ids);
        // Discards the change lines so they do not pile up across cases.
        takeTold();
    }
    signOut();
}

// Every row must be refused, must leave groupState equal to the state taken before the first row,
// and must tell nothing. A row with no expected message only checks the refusal.
TEST_F(StandInGroups, RefusedChangesChangeNothing)
{
    struct Row {
        const char* what;
        std::function<ResponseBase()> send;
        const char* errmsgcn;
    };
    // Each factory copies its arguments into the returned lambda. The inner lambda captures those
    // copies by reference, and they live until answer returns.
    auto create = [](std::string name) {
        return [name] { return answer<NewDeviceGroupResp>([&](auto done) { GroupRequests().newDeviceGroup(name, done); }); };
    };
    auto rename = [](std::string id, std::string name) {
        return [id, name] {
            return answer<SetDeviceGroupNameResp>([&](auto done) { GroupRequests().setDeviceGroupName(id, name, done); });
        };
    };
    auto move = [](std::vector<std::string> devs, std::string to) {
        return [devs, to] {
            return answer<SetDevicesBelongToGroupResp>(
                [&](auto done) { GroupRequests().setDevicesBelongToGroup(devs, to, done); });
        };
    };
    const Row rows[] = {
        { "empty name", create(""), "请输入分组名称" },
        { "blanks only", create(" \t "), "请输入分组名称" },
        { "a taken name", create("Office"), "分组名称已存在" },
        { "a taken name with blanks", create(" Office  "), "分组名称已存在" },
        { "eight characters", create("12345678"), "分组名称无效" },
        { "a control character", create("a\x01b"), "分组名称无效" },
        { "an escape sequence", create("\x1b[31m"), "分组名称无效" },
        { "rename to another's name", rename("g-a", "Office"), "分组名称已存在" },
        { "rename an unknown group", rename("g-x", "New"), "分组不存在" },
        { "rename the lent group", rename("accredit_group", "Mine"), "分组不存在" },
        { "rename no group", rename("no_group", "Mine"), "分组不存在" },
        { "delete an unknown group", [] { return answer<DeleteDeviceGroupResp>([](auto done) { GroupRequests().deleteDeviceGroup("g-x", done); }); }, "分组不存在" },
        { "delete the lent group", [] { return answer<DeleteDeviceGroupResp>([](auto done) { GroupRequests().deleteDeviceGroup("accredit_group", done); }); }, "分组不存在" },
        { "delete by a path's escape", [] { return answer<DeleteDeviceGroupResp>([](auto done) { GroupRequests().deleteDeviceGroup("../g-a", done); }); }, "" },
        { "rank zero", [] { return answer<SetGroupRankResp>([](auto done) { GroupRequests().setDeviceGroupRank("g-a", 0, done); }); }, "" },
        { "move into an unknown group", move({ "d-1" }, "g-x"), "分组不存在" },
        { "move into the lent group", move({ "d-1" }, "accredit_group"), "分组不存在" },
        { "move a lent device", move({ "l-1" }, "g-c"), "设备不存在或不属于你" },
        { "move an unknown device with a known one", move({ "d-2", "d-9" }, "g-c"), "设备不存在或不属于你" },
    };
    // The state is taken once, so every row is compared against the untouched start.
    const nlohmann::json before = world.groupState();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const ResponseBase resp = row.send();
        EXPECT_FALSE(resp.ok);
        // The message is compared only when the row names one.
        if (*row.errmsgcn) {
            EXPECT_EQ(resp.errmsgcn, row.errmsgcn);
        }
        EXPECT_EQ(world.groupState(), before);
        EXPECT_TRUE(takeTold().empty());
    }
}

TEST_F(StandInGroups, SavedStateComesBackAndOddStateIsLeftOut)
{
    // The first created group gets id "grp-1", and d-2 is then moved into it.
    answer<NewDeviceGroupResp>([](auto done) { GroupRequests().newDeviceGroup("Squad", done); });
    answer<SetDevicesBelongToGroupResp>([](auto done) { GroupRequests().setDevicesBelongToGroup({ "d-2" }, "grp-1", done); });
    const nlohmann::json saved = world.groupState();

    // A restarted stand-in: the demo's lists, then what it saved.
    StandIn::DeviceWorld again(nowSeconds());
    again.setGroups({ { "g-a", "Games" }, { "g-c", "Office" }, { "accredit_group", "Lent to me" } });
    again.setOwn({ { "d-1", "Phone 1", 86400, "g-a" }, { "d-2", "Phone 2", 86400, "" } });
    again.restoreGroupState(saved);
    EXPECT_EQ(again.groupState(), saved);
    // With Games and Office listed first, the restored Squad should appear third in the groups
    // reply.
    EXPECT_EQ(nlohmann::json::parse(again.groupsReply().body)["groups"][2]["name"], "Squad");

    // Odd saved state: what cannot be read is left as it was.
    using nlohmann::json;
    // The states cover: not an object, wrongly typed groups, a group with a non-string id or no
    // name, a member in an unknown group or with a non-string value, a member in the lent group,
    // and a bad next_group.
    const json odd[] = {
        json(),
        json("groups"),
        json { { "groups", "Games" } },
        json { { "groups", json::array({ json { { "id", 7 }, { "name", "x" } } }) } },
        json { { "groups", json::array({ json { { "id", "g-z" } } }) } },
        json { { "members", json { { "d-1", "g-nowhere" }, { "d-2", 5 } } } },
        json { { "members", json { { "d-1", "accredit_group" } } } },
        json { { "next_group", "9" } },
        json { { "next_group", -3 } },
    };
    for (const json& state : odd) {
        SCOPED_TRACE(state.dump());
        // Each state is tried on a fresh world, so one state's effect cannot carry into the next.
        StandIn::DeviceWorld world2(nowSeconds());
        world2.setGroups({ { "g-a", "Games" } });
        world2.setOwn({ { "d-1", "Phone 1", 86400, "g-a" } });
        const json before = world2.groupState();
        world2.restoreGroupState(state);
        EXPECT_EQ(world2.groupState(), before);
    }
}

}
