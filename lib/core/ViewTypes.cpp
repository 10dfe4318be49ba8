/*
 * Maps view-type numbers to window class names through a table indexed from kFirst.
 */
#include "ViewTypes.h"

namespace ViewType {

const char* viewClassName(int viewType)
{
    // Entries follow the enum's order. The index is viewType minus kFirst, so Adb (1) is entry 0
    // and DeviceAccredit (31) is entry 30.
    static const char* const kNames[] = {
        "AdbWindow",
        "AdbExpiredNotifyWindow",
        "AnnouncementWindow",
        "CloudPhoneWindow",
        "Feedback::FeedbackWindow",
        "LoginWindow",
        "MainWindow",
        "SettingWindow",
        "UpgradeWindow",
        "UpgradeDownloadWindow",
        "UploadWindow",
        "InstallProgressWindow",
        "PushFilesProgressWindow",
        "BatchOperateAppWindow",
        "DeviceTransferWindow",
        "IpAgentOpWindow",
        "LocationDialog",
        "CloudPhoneClipBoardView",
        "NewDeviceGroupWindow",
        "ModifyDeviceGroupWindow",
        "ModifyDeviceAliasWindow",
        "SwitchEnvironmentWindow",
        "ExitStrategyWindow",
        "RedeemCenterWindow",
        "RedeemCodeDisplayWindow",
        "DeviceReplacementWindow",
        "NavigateToCustomerServiceWindow",
        "ObtainExclusiveCustomerServiceWindow",
        "MessageCenterWindow",
        "DeleteAccountWindow",
        "DeviceAccreditWindow",
    };
    // This holds because the numbers run from 1 to kLast without gaps. A new type without a name
    // here fails the build.
    static_assert(sizeof(kNames) / sizeof(kNames[0]) == kLast, "one class per view type");
    // Numbers such as 0 or 32 get an empty string instead of a read outside the table.
    return isKnown(viewType) ? kNames[viewType - kFirst] : "";
}

}
