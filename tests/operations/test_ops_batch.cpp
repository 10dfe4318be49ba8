// Batch app requests against the stand-in.
#include <nlohmann/json.hpp>

#include "OpsTableB.h"

using nlohmann::json;

// An empty subclass of OpsTableB, so each row runs with the inherited call, the op and answer
// helpers, and runRows.
class BatchOps : public OpsTableB {
};

// Rows run in order through runRows. A row's scripted answer is installed only for that row. The
// defaults are reinstalled right after its run, so later rows see the default answers again.
TEST_F(BatchOps, RequestsAndAnswers)
{
    // The list, start, stop and uninstall actions all POST to this one path and differ only in the
    // body's action key. The whole-body comparison in runRow is what tells these rows apart.
    const std::string app = "/api/v2/doruvidivaz/batch/app";
    // The display list is a GET. Its rows give no query and no body, which runRow checks as an
    // empty raw query string and an empty deciphered body.
    const std::string display = "/api/v2/doruvidivaz/batch_operate_list";

    // Each row must lead to exactly one request matching its method and path. Other requests made
    // during the run do not fail the row by themselves, but they are listed in the failure message
    // when the count is not one.
    runRows({
        { "app list names the next job",
          op<BatchOpListForNextResp>(
              [](auto cb) { CommonRequest().batchOpListForNext({ "dev-1001", "dev-1002" }, "uninstall", cb); },
              [](const BatchOpListForNextResp& r) {
                  EXPECT_TRUE(r.ok);
                  // This row scripts no answer, so the three packages come from the server's
                  // default answer. ASSERT stops the check before indexing if fewer arrive.
                  ASSERT_EQ(r.package_list.size(), 3u);
                  EXPECT_EQ(r.package_list[0].app_name, "微信");
                  EXPECT_EQ(r.package_list[0].package_name, "com.tencent.mm");
                  // Index 1 checks that launch_activity is parsed as well as the names checked on
                  // index 0.
                  EXPECT_EQ(r.package_list[1].launch_activity, "com.ss.android.ugc.aweme.splash.SplashActivity");
              }),
          "POST", app, {},
          json { { "device_ids", { "dev-1001", "dev-1002" } }, { "action", "list_by_phones" }, { "next", "uninstall" } } },

        { "launch on two devices is one request with both ids",
          op<BatchOpLaunchAppResp>(
              [](auto cb) {
                  // Both ids go into a single device_ids array. If the call sent one request per
                  // device, runRow's ASSERT_EQ on exactly one matching POST would fail.
                  CommonRequest().batchOpLaunchApp({ "dev-1001", "dev-1004" }, "com.tencent.mm",
                                                   "com.tencent.mm.ui.LauncherUI", cb);
              },
              [](const BatchOpLaunchAppResp& r) { EXPECT_TRUE(r.ok); }),
          "POST", app, {},
          json { { "device_ids", { "dev-1001", "dev-1004" } }, { "package_name", "com.tencent.mm" },
                 { "launch_activity", "com.tencent.mm.ui.LauncherUI" }, { "action", "start" } } },

        { "launch sends every key even when empty",
          op<BatchOpLaunchAppResp>(
              [](auto cb) { CommonRequest().batchOpLaunchApp({ "dev-1001" }, "", "", cb); },
              [](const BatchOpLaunchAppResp& r) { EXPECT_TRUE(r.ok); }),
          "POST", app, {},
          json { { "device_ids", { "dev-1001" } }, { "package_name", "" }, { "launch_activity", "" },
                 { "action", "start" } } },

        { "stop sends no launch activity",
          op<BatchOpTerminateAppResp>(
              [](auto cb) { CommonRequest().batchOpTerminateApp({ "dev-1002" }, "com.taobao.taobao", cb); },
              [](const BatchOpTerminateAppResp& r) { EXPECT_TRUE(r.ok); }),
          "POST", app, {},
          json { { "device_ids", { "dev-1002" } }, { "package_name", "com.taobao.taobao" }, { "action", "stop" } } },

        { "uninstall with no devices sends an empty array",
          op<BatchOpUninstallAppResp>(
              [](auto cb) { CommonRequest().batchOpUninstallApp({}, "com.ss.android.ugc.aweme", cb); },
              [](const BatchOpUninstallAppResp& r) { EXPECT_TRUE(r.ok); }),
          "POST", app, {},
          json { { "device_ids", json::array() }, { "package_name", "com.ss.android.ugc.aweme" },
                 { "action", "uninstall" } } },

        { "a refused app list reads the packages from data",
          op<BatchOpListForNextResp>(
              [](auto cb) { CommonRequest().batchOpListForNext({ "dev-1001", "dev-1006" }, "start", cb); },
              [](const BatchOpListForNextResp& r) {
                  // The scripted 400 envelope carries errcode 4102. The check expects the response
                  // to be not ok and still expects package_list to be filled from the envelope's
                  // data object.
                  EXPECT_FALSE(r.ok);
                  EXPECT_EQ(r.errcode, 4102);
                  ASSERT_EQ(r.package_list.size(), 1u);
                  EXPECT_EQ(r.package_list[0].package_name, "com.tencent.mm");
              }),
          "POST", app, {},
          json { { "device_ids", { "dev-1001", "dev-1006" } }, { "action", "list_by_phones" }, { "next", "start" } },
          errorAnswer(app, 400, 4102, "device offline", "部分设备离线",
                      json { { "package_list", json::array({ json { { "package_name", "com.tencent.mm" } } }) } }) },

        { "display list",
          op<BatchOperationListResp>(
              [](auto cb) { CommonRequest().batchOperationList(cb); },
              [](const BatchOperationListResp& r) {
                  EXPECT_TRUE(r.ok);
                  // The whole vector is compared, so both the names and their order must match the
                  // default answer.
                  EXPECT_EQ(r.display, std::vector<std::string>({ "batch_start_app", "batch_stop_app", "sync_operate" }));
              }),
          "GET", display, {}, std::nullopt },

        { "a failed display list without data stays empty",
          op<BatchOperationListResp>(
              [](auto cb) { CommonRequest().batchOperationList(cb); },
              [](const BatchOperationListResp& r) {
                  // The 500 answer has a display array at the top level. The check expects it to
                  // be ignored and the list left empty, and the row's logs entry requires a
                  // parseResp error line.
                  EXPECT_FALSE(r.ok);
                  EXPECT_TRUE(r.display.empty());
              }),
          "GET", display, {}, std::nullopt,
          jsonAnswer(display, json { { "errcode", 500 }, { "display", { "batch_start_app" } } }, 500),
          { "error|BatchOperationListResp::parseResp|" } },

        { "a successful display list that is not a list is a failure",
          op<BatchOperationListResp>(
              [](auto cb) { CommonRequest().batchOperationList(cb); },
              [](const BatchOperationListResp& r) {
                  // The status here defaults to 200, but display is a string rather than an array.
                  // The check expects a failure and an empty list, not a one-item list, plus the
                  // parseResp error in the log.
                  EXPECT_FALSE(r.ok);
                  EXPECT_TRUE(r.display.empty());
              }),
          "GET", display, {}, std::nullopt, jsonAnswer(display, json { { "display", "batch_start_app" } }),
          { "error|BatchOperationListResp::parseResp|" } },
    });
}
