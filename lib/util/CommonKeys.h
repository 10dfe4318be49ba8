/*
 * Holds nothing but string constants. As inline variables, each name is one object shared by every
 * file that includes the header.
 */
#pragma once
// The shared vocabulary of analytics event names and server-side setting
// names. Each constant is its text in CamelCase behind a "k": "adb_click" is
// kAdbClick, "FAQ_tab_click" is kFaqTabClick, "quick_offer_v2" is
// kQuickOfferV2. The texts are the server's and the analytics service's, so
// they keep their exact case ("FAQ_click" and "FAQ_tab_click" are upper case).
#include <string>

namespace CommonKeys {

// Analytics events: the action passed to BehaviorModel::OnBehavior.
inline const std::string kAdbClick = "adb_click";
inline const std::string kAdbConnectClick = "adb_connect_click";
inline const std::string kAgentPurchaseClick = "agent_purchase_click";
inline const std::string kBulkOperationClick = "bulk_operation_click";
inline const std::string kBulkResetClick = "bulk_reset_click";
inline const std::string kBulkRestartClick = "bulk_restart_click";
inline const std::string kBulkRootOffClick = "bulk_root_off_click";
inline const std::string kBulkRootOnClick = "bulk_root_on_click";
inline const std::string kBulkStartClick = "bulk_start_click";
inline const std::string kBulkStartListClick = "bulk_start_list_click";
inline const std::string kBulkStopClick = "bulk_stop_click";
inline const std::string kBulkStopListClick = "bulk_stop_list_click";
inline const std::string kBulkUninstallClick = "bulk_uninstall_click";
inline const std::string kBulkUninstallListClick = "bulk_uninstall_list_click";
inline const std::string kDeviceUtilizationShow = "device_utilization_show";
inline const std::string kCouponsExpireClick = "coupons_expire_click";
inline const std::string kCouponsGainClick = "coupons_gain_click";
inline const std::string kDataResetClick = "data_reset_click";
inline const std::string kDeviceChangeTabClick = "device_change_tab_click";
inline const std::string kDeviceChangeTabConfirm = "device_change_tab_confirm";
inline const std::string kDeviceTabClick = "device_tab_click";
inline const std::string kDeviceTransferClick = "device_transfer_click";
inline const std::string kEmpowerFirstConfirm = "empower_first_confirm";
inline const std::string kEmpowerTabClick = "empower_tab_click";
inline const std::string kEmpowerFinishConfirm = "empower_finish_confirm";
// Both keep the upper-case "FAQ" of their texts. The constant names still follow the CamelCase
// rule, so Faq is not a sign that the text is lower case.
inline const std::string kFaqClick = "FAQ_click";
inline const std::string kFaqTabClick = "FAQ_tab_click";
inline const std::string kGpsClick = "gps_click";
inline const std::string kGpsSetSuccessfully = "gps_set_successfully";
inline const std::string kInstallClick = "install_click";
// Like kUploadedFilesNumber, this is only an event name; nothing here carries the number itself.
inline const std::string kInstallationDocumentNumber = "installation_document_number";
inline const std::string kIpAgentClick = "ip_agent_click";
// The text has no underscore inside "ipagent", so the constant is kIpagentTabClick rather than
// kIpAgentTabClick; renaming it to match kIpAgentClick would break the rule that the name mirrors
// the text.
inline const std::string kIpagentTabClick = "ipagent_tab_click";
inline const std::string kIpProxyClick = "ip_proxy_click";
// kLogin, kLogout and kOpen are events with no "_click" or "_show" suffix, so their constants
// carry none either.
inline const std::string kLogin = "login";
inline const std::string kLogout = "logout";
inline const std::string kMiniScreenClick = "mini_screen_click";
inline const std::string kModelModifiedSuccessfully = "model_modified_successfully";
inline const std::string kModifyModelClick = "modify_model_click";
inline const std::string kOpen = "open";
inline const std::string kPurchaseClick = "purchase_click";
inline const std::string kPurchaseTabClick = "purchase_tab_click";
inline const std::string kQuerySnapshot = "query_snapshot";
inline const std::string kRebootClick = "reboot_click";
inline const std::string kRenewShow = "renew_show";
inline const std::string kReuseClick = "reuse_click";
inline const std::string kRootSwitchClick = "root_switch_click";
inline const std::string kScreenSwitchClick = "screen_switch_click";
inline const std::string kSettingTabClick = "setting_tab_click";
inline const std::string kShakeClick = "shake_click";
inline const std::string kSnapshotClick = "snapshot_click";
inline const std::string kSynchronizedOperationButtonChecked = "synchronized_operation_button_checked";
inline const std::string kSynchronizedOperationPauseButtonClick = "synchronized_operation_pause_button_click";
inline const std::string kSynchronizedOperationUse = "synchronized_operation_use";
inline const std::string kUpdateClick = "update_click";
inline const std::string kUploadedFilesNumber = "uploaded_files_number";
inline const std::string kUploadingClick = "uploading_click";
inline const std::string kWelfareIconClick = "welfare_icon_click";

// Server-side setting groups (first half of a ConfigKey).
inline const std::string kAdb = "adb";
inline const std::string kBatchOperation = "batch_operation";
inline const std::string kCustomerService = "customer_service";
inline const std::string kCustomerServiceUrl = "customer_service_url";
inline const std::string kDeviceChange = "device_change";
// This text equals PushOps::kDeviceTransfer in PushSrv.h. Because they live in separate
// namespaces, the two constants never clash, and changing one leaves the other as it is.
inline const std::string kDeviceTransfer = "device_transfer";
inline const std::string kEmpower = "empower";
inline const std::string kErrorCheck = "error_check";
inline const std::string kLimitOfDeviceQuantity = "limit_of_device_quantity";
inline const std::string kLimitOfDeviceWindow = "limit_of_device_window";
inline const std::string kMobileCapture = "mobile_capture";
inline const std::string kPcPlayingSetting = "pc_playing_setting";
inline const std::string kSync = "sync";
inline const std::string kUploadingPop = "uploading_pop";
inline const std::string kWelfareIcon = "welfare_icon";

// Server-side setting keys (second half of a ConfigKey). The same key may
// live in several groups ("link" under "customer_service_url" and under
// "welfare_icon"): the group tells them apart.
inline const std::string kBatchManagement = "batch_management";
inline const std::string kConcurrent = "concurrent";
inline const std::string kFrequencyMaximum = "frequency_maximum";
inline const std::string kImage = "image";
inline const std::string kImageFrequency = "image_frequency";
// kIntroduce and kIntroduction are two different keys with their own texts. Neither is a spelling
// of the other.
inline const std::string kIntroduce = "introduce";
inline const std::string kIntroduction = "introduction";
inline const std::string kLimitTime = "limit_time";
inline const std::string kLimitTimeMinimum = "limit_time_minimum";
inline const std::string kLink = "link";
inline const std::string kPcNative = "pc_native";
inline const std::string kQuickOfferV2 = "quick_offer_v2";
inline const std::string kRefreshRate = "refresh_rate";
inline const std::string kRule = "rule";
inline const std::string kStream = "stream";
// The k prefix is what keeps this constant a legal identifier, since the text is the C++ keyword
// "switch".
inline const std::string kSwitch = "switch";
inline const std::string kSynchronousOperation = "synchronous_operation";
inline const std::string kText = "text";
inline const std::string kVipCustomerTips = "vip_customer_tips";

// Pseudo groups of the device list.
inline const std::string kAccreditGroup = "accredit_group";          // devices marked as accredited
inline const std::string kGroupIdAllDevices = "group_id_all_devices"; // no filter
inline const std::string kNoGroup = "no_group";                      // devices without a group

// Setting names the server knows but the client does not read yet.
inline const std::string kBuyLimit = "buy_limit";
inline const std::string kChangeSpan = "change_span";
inline const std::string kFrequencySvip = "frequency_svip";
inline const std::string kFrequencyVip = "frequency_vip";
inline const std::string kInviteCode = "invite_code";
inline const std::string kIsOn = "is_on";
inline const std::string kRedeemCode = "redeem_code";

} // namespace CommonKeys
