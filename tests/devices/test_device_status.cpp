// Status codes from the server's words, their texts, and the fault text of
// an abnormal device.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DeviceFixture.h"
#include "LogCapture.h"

namespace {

using DeviceStatus = DeviceFixture;

// Each case becomes one device d<i> with the case's status word. Words must match exactly:
// "Running", a trailing space or an empty word all give code 10, abnormal. Both migrating words
// share code 5.
TEST_F(DeviceStatus, CodesAndTextsByServerWord)
{
    struct Case {
        std::string word;
        int code;
        std::string label;
        std::string ipProxyTip;
    };
    const std::vector<Case> cases = {
        { "running", 0, "Device is running", "The device is running" },
        { "init", 1, "Device is initializing",
          "The current status [Initializing] does not support IP proxy operations." },
        { "rebooting", 2, "Device is rebooting", "The current status [Rebooting] does not support IP proxy operations." },
        { "restoring", 3, "Device is restoring", "The current status [Restoring] does not support IP proxy operations." },
        { "replacing", 4, "Device is replacing", "The current status [Replacing] does not support IP proxy operations." },
        { "auto_migrating", 5, "Device is auto repairing",
          "The current status [Migrating] does not support IP proxy operations." },
        { "manual_migrating", 5, "Device is auto repairing",
          "The current status [Migrating] does not support IP proxy operations." },
        { "migrateing", 6, "Device is transferring",
          "The current status [Transferring] does not support IP proxy operations." },
        { "idling", 7, "Device is idling", "The current status [Idling] does not support IP proxy operations." },
        { "idled", 8, "Device is idled", "The current status [Idled] does not support IP proxy operations." },
        { "recovering", 9, "Device is recovering",
          "The current status [Recovering] does not support IP proxy operations." },
        { "Running", 10, "Device is abnormal<br>please contact customer service",
          "The current status [Abnormal] does not support IP proxy operations." },
        { "running ", 10, "Device is abnormal<br>please contact customer service",
          "The current status [Abnormal] does not support IP proxy operations." },
        { "", 10, "Device is abnormal<br>please contact customer service",
          "The current status [Abnormal] does not support IP proxy operations." },
    };
    // Row fields here are id, name, expiry, an empty fourth field and the status word; the index i
    // ties each device back to its case.
    std::vector<StandIn::DeviceRow> rows;
    for (size_t i = 0; i < cases.size(); ++i)
        rows.push_back({ "d" + std::to_string(i), "Phone", 3600, "", cases[i].word });
    world.setOwn(rows);
    ASSERT_TRUE(reload().result.success);
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string id = "d" + std::to_string(i);
        // Puts the quoted word in any failure message, so a trailing space stays visible.
        SCOPED_TRACE("'" + cases[i].word + "'");
        EXPECT_EQ(devices->deviceStatus(id), cases[i].code);
        EXPECT_EQ(devices->deviceStatusText(id), cases[i].label);
        EXPECT_EQ(devices->ipProxyStatusTip(id), cases[i].ipProxyTip);
        // The check's flag is set for every code except 0, running.
        EXPECT_EQ(devices->checkDeviceStatus(id).second, cases[i].code != 0);
    }
    // d8 has the word "idled"; its check gives the prompt to wait for idle and restore, rather
    // than its label.
    EXPECT_EQ(devices->checkDeviceStatus("d8"),
              DeviceMgnModel::StatusCheck("Detected that you have not logged in for a long time, the cloud phone is "
                                          "entering idle state, please wait for it to switch to idle state and click "
                                          "to restore use",
                                          true));
    EXPECT_EQ(devices->deviceStatusTip("d0"), "The device is running");
    // d13 has the empty word, so it gets the abnormal tip.
    EXPECT_EQ(devices->deviceStatusTip("d13"), "The device is abnormal, please contact customer service");
}

TEST_F(DeviceStatus, FaultTextOnlyForAFailedOperationOfAnAbnormalDevice)
{
    struct Case {
        std::string status;
        std::string lastOp;
        std::string opCode;
        std::string fault;
    };
    // Worked cases: a text appears only when the status is not running, the last operation is
    // known and its code is neither "succeed" nor empty. Any other code, such as "timeout" or "x",
    // counts as a failure. Both migrate operations give the same text.
    const std::vector<Case> cases = {
        { "broken", "reboot", "failed", "Reboot failed" },
        { "broken", "reboot", "succeed", "" },
        { "broken", "reboot", "", "" },
        { "running", "reboot", "failed", "" },
        { "broken", "restore", "timeout", "Restore failed" },
        { "broken", "device_replace", "x", "Replace failed" },
        { "broken", "auto_migrate", "x", "Auto migarate failed" },
        { "broken", "manual_migrate", "x", "Auto migarate failed" },
        { "broken", "device_transfer", "x", "Transfer failed" },
        { "broken", "", "x", "" },
    };
    std::vector<StandIn::DeviceRow> rows;
    for (size_t i = 0; i < cases.size(); ++i)
        rows.push_back({ "f" + std::to_string(i), "Phone", 3600, "", cases[i].status, false, cases[i].lastOp,
                         cases[i].opCode });
    world.setOwn(rows);
    ASSERT_TRUE(reload().result.success);
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(devices->deviceFaultText("f" + std::to_string(i)), cases[i].fault) << i;
}

TEST_F(DeviceStatus, UnknownIdIsAbnormalAndLogged)
{
    // An empty list makes "nope" unknown to the model.
    world.setOwn({});
    ASSERT_TRUE(reload().result.success);
    // Captured after the reload, so only lines from the calls below are counted.
    LogCapture log;
    EXPECT_EQ(devices->checkDeviceStatus("nope"),
              DeviceMgnModel::StatusCheck("The device is abnormal, please contact customer service", true));
    // A status check of an unknown id writes the missing-id line twice; the log is cleared so the
    // fault-text lookup can be counted on its own as once.
    EXPECT_EQ(log.count("non-exist id nope"), 2u);
    log.clear();
    EXPECT_EQ(devices->deviceFaultText("nope"), "");
    EXPECT_EQ(log.count("non-exist id nope"), 1u);
    // An unknown id never counts as having a succeeded last operation.
    EXPECT_FALSE(devices->isLastOpSucceeded("nope"));
}

}
