#pragma once

// The numbers by which windows are opened through the view manager. Each
// number stands for exactly one window class (viewClassName).
namespace ViewType {
enum : int {
    Adb = 1,
    AdbExpiredNotify = 2,
    Announcement = 3,
    CloudPhone = 4,
    Feedback = 5,
    Login = 6,
    Main = 7,
    Setting = 8,
    Upgrade = 9,
    UpgradeDownload = 10,
    Upload = 11,
    InstallProgress = 12,
    PushFilesProgress = 13,
    BatchOperateApp = 14,
    DeviceTransfer = 15,
    IpAgentOp = 16,
    Location = 17,
    CloudPhoneClipBoard = 18,
    NewDeviceGroup = 19,
    ModifyDeviceGroup = 20,
    ModifyDeviceAlias = 21,
    SwitchEnvironment = 22,
    ExitStrategy = 23,
    RedeemCenter = 24,
    RedeemCodeDisplay = 25,
    DeviceReplacement = 26,
    NavigateToCustomerService = 27,
    ObtainExclusiveCustomerService = 28,
    MessageCenter = 29,
    DeleteAccount = 30,
    DeviceAccredit = 31,
};

constexpr int kFirst = Adb;
constexpr int kLast = DeviceAccredit;

// How many windows of a type may be open at once.
enum class Instances {
    Single,    // a second Route raises the open window
    Multiple,  // every Route opens a new window
    PerParent, // at most one per parent window; without a parent always a new one
};

constexpr bool isKnown(int viewType)
{
    return viewType >= kFirst && viewType <= kLast;
}

constexpr Instances instancesOf(int viewType)
{
    switch (viewType) {
    case CloudPhone:
    case RedeemCodeDisplay:
        return Instances::Multiple;
    case Location:
    // A clipboard window pastes to its own cloud-phone window's device: one
    // already open for another device must not stand in for this one.
    case CloudPhoneClipBoard:
        return Instances::PerParent;
    default:
        return Instances::Single;
    }
}

// The window class of a type ("Feedback::FeedbackWindow" for 5); empty for an
// unknown number.
const char* viewClassName(int viewType);
}
