#pragma once

// The registry's type numbers. They are fixed: the start-up order, the media
// module's provider (20) and every caller use them. The fixed underlying type
// lets any int be held, so a number from outside the list reaches the
// registry's refusal instead of being undefined.
enum ModelType : int {
    AppDumpModelType = 0,
    RepositoryModelType = 1,
    AppModelType = 2,
    UserSessionModelType = 3,
    CustomizeSettingsModelType = 4,
    UINotificationModelType = 5,
    BehaviorModelType = 6,
    UpgradeModelType = 7,
    SilentUpgradeModelType = 8,
    SpeedTestModelType = 9,
    LogicWebSockModelType = 10,
    GatewayWebSockModelType = 11,
    PurchaseModelType = 12,
    DeviceMgnModelType = 13,
    DeviceGroupModelType = 14,
    DeviceSelectionModelType = 15,
    DeviceConnectionModelType = 16,
    AnnouncementModelType = 17,
    FeedbackModelType = 18,
    AdbModelType = 19,
    RtcModelType = 20,
    RemoteStorageModelType = 21,
    BatchOperationModelType = 22,
    SystemStateModelType = 23,
    PushMsgModelType = 24,
    MarqueeModelType = 25,
    IPProxyModelType = 26,
};

constexpr int kModelTypeCount = 27;
