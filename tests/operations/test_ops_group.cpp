// Device group and remark operations against the local stand-in.
#include <gtest/gtest.h>

#include "OpsTableA.h"

using namespace OpsTable;

namespace {

// The group and remark changes answer with the common fields only.
template <class Resp, class Fire>
Send change(Fire fire)
{
    // Each change row accepts only ok with errcode 0. The rows are told apart by the method, path
    // and body they expect.
    return op<Resp>(fire, [](const Resp& r) {
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.errcode, 0);
    });
}

// Both remark rows send the same two ids. prefix and startIndex are text and expected in the body
// exactly as given, so 007 keeps its leading zeros and an empty index stays an empty string.
Send remarks(std::string prefix, std::string startIndex)
{
    return change<SetDeviceRemarkResp>([=](auto cb) {
        CommonRequest().setDeviceRemarks({ "dev-1001", "dev-1002" }, prefix, startIndex, cb);
    });
}

}

// An empty subclass of OpsTableTest, giving TEST_F its fixture.
class GroupOps : public OpsTableTest { };

TEST_F(GroupOps, RequestsAndAnswers)
{
    // device-groups is reached with POST carrying a name, DELETE or PATCH on an id segment, and
    // PATCH on the bare path for membership. A row passes only when both the method and the path
    // match.
    const std::vector<Row> rows = {
        { "getDeviceGroupsList",
          op<GetDeviceGroupsListResp>([](auto cb) { CommonRequest().getDeviceGroupsList(cb); },
                                      [](const GetDeviceGroupsListResp& r) {
                                          EXPECT_TRUE(r.ok);
                                          EXPECT_EQ(r.my_devices_count, 5);
                                          // ASSERT stops the check before indexing if fewer than
                                          // three groups were parsed.
                                          ASSERT_EQ(r.groups.size(), 3u);
                                          EXPECT_EQ(r.groups[1].id, "grp-2");
                                          // devices_count is read per group, separately from the
                                          // top-level my_devices_count.
                                          EXPECT_EQ(r.groups[1].devices_count, 2);
                                      }),
          "GET", "/api/v2/doruvidivaz/device-groups-list", {}, kNoBody },
        { "a group list without my_devices_count keeps 0 and still reads the groups",
          op<GetDeviceGroupsListResp>([](auto cb) { CommonRequest().getDeviceGroupsList(cb); },
                                      [](const GetDeviceGroupsListResp& r) {
                                          // The scripted answer omits my_devices_count. The check
                                          // expects it at 0 while the groups array is still read.
                                          EXPECT_TRUE(r.ok);
                                          EXPECT_EQ(r.my_devices_count, 0);
                                          ASSERT_EQ(r.groups.size(), 1u);
                                          // The name is compared as UTF-8 text exactly as the
                                          // answer holds it.
                                          EXPECT_EQ(r.groups[0].name, "游戏");
                                      }),
          "GET", "/api/v2/doruvidivaz/device-groups-list", {}, kNoBody,
          answer("GET", "/api/v2/doruvidivaz/device-groups-list",
                 { { "groups", { { { "id", "grp-1" }, { "name", "游戏" }, { "devices_count", 2 } } } } }) },
        { "newDeviceGroup",
          change<NewDeviceGroupResp>([](auto cb) { CommonRequest().newDeviceGroup("新分组", cb); }), "POST",
          "/api/v2/doruvidivaz/device-groups", {}, Json { { "name", "新分组" } } },
        { "deleteDeviceGroup sends no body",
          change<DeleteDeviceGroupResp>([](auto cb) { CommonRequest().deleteDeviceGroup("grp-3", cb); }), "DELETE",
          "/api/v2/doruvidivaz/device-groups/grp-3", {}, kNoBody },
        { "setDeviceGroupName",
          change<SetDeviceGroupNameResp>([](auto cb) { CommonRequest().setDeviceGroupName("grp-2", "挂机专用", cb); }),
          "PATCH", "/api/v2/doruvidivaz/device-groups/grp-2", {}, Json { { "name", "挂机专用" } } },
        { "setDeviceGroupRank sends the rank as a number",
          change<SetGroupRankResp>([](auto cb) { CommonRequest().setDeviceGroupRank("grp-2", 1, cb); }), "PATCH",
          "/api/v2/doruvidivaz/device-groups/grp-2", {}, Json { { "rank", 1 } } },
        { "a group id stays one path segment",
          change<DeleteDeviceGroupResp>([](auto cb) { CommonRequest().deleteDeviceGroup("grp 3", cb); }), "DELETE",
          "/api/v2/doruvidivaz/device-groups/grp 3", {}, kNoBody, nullptr,
          [](const LogCapture& log) { EXPECT_TRUE(log.contains("/api/v2/doruvidivaz/device-groups/grp%203")); } },
        { "setDevicesBelongToGroup with one id still sends an array",
          change<SetDevicesBelongToGroupResp>(
              [](auto cb) { CommonRequest().setDevicesBelongToGroup({ "dev-1004" }, "grp-1", cb); }),
          "PATCH", "/api/v2/doruvidivaz/device-groups", {},
          Json { { "device_ids", { "dev-1004" } }, { "group_id", "grp-1" } } },
        { "setDeviceRemark",
          change<SetDeviceRemarkResp>([](auto cb) { CommonRequest().setDeviceRemark("dev-1001", "主号", cb); }),
          "PATCH", "/api/v2/doruvidivaz/device_remark", {}, Json { { "device_id", "dev-1001" }, { "remark", "主号" } } },
        { "setDeviceRemarks keeps the start index as typed", remarks("游戏机-", "007"), "PATCH",
          "/api/v2/doruvidivaz/device_remarks", {},
          Json { { "device_ids", { "dev-1001", "dev-1002" } },
                 { "remark_prefix", "游戏机-" },
                 { "remark_start_index", "007" } } },
        { "setDeviceRemarks with an empty start index sends an empty text", remarks("办公", ""), "PATCH",
          "/api/v2/doruvidivaz/device_remarks", {},
          Json { { "device_ids", { "dev-1001", "dev-1002" } },
                 { "remark_prefix", "办公" },
                 { "remark_start_index", "" } } },
    };
    // Rows run in the order listed.
    runRows(rows);
}
