/*
 * Maps view types to new windows and opens views through the application's view manager.
 * createViewWindow returns a new window for each known type and null otherwise. The message centre
 * is also null when the QML views cannot be loaded. The two routeOrTellUnavailable overloads route
 * through the manager, then use findView to check whether a window of the type exists, and show a
 * toast when none does.
 */
#include "ViewFactory.h"

#include <utility>

#include "AdbExpiredNotifyWindow.h"
#include "AdbWindow.h"
#include "BatchOperateAppWindow.h"
#include "CloudPhoneClipBoardView.h"
#include "CloudPhoneWindow.h"
#include "DeleteAccountWindow.h"
#include "DeviceAccreditWindow.h"
#include "DeviceReplacementWindow.h"
#include "DeviceTransferWindow.h"
#include "UpgradeDownloadWindow.h"
#include "UpgradeWindow.h"
#include "ExitStrategyWindow.h"
#include "InstallProgressWindow.h"
#include "IpAgentOpWindow.h"
#include "LoginWindow.h"
#include "MainWindow.h"
#include "MessageCenterWindow.h"
#include "ModifyDeviceAliasWindow.h"
#include "ModifyDeviceGroupWindow.h"
#include "NewDeviceGroupWindow.h"
#include "NavigateToCustomerServiceWindow.h"
#include "ObtainExclusiveCustomerServiceWindow.h"
#include "PushFilesProgressWindow.h"
#include "QuickViews.h"
#include "RedeemCenterWindow.h"
#include "RedeemCodeDisplayWindow.h"
#include "SettingWindow.h"
#include "SwitchEnvironmentWindow.h"
#include "UINotificationModel.h"
#include "UploadWindow.h"
#include "ViewTypes.h"
#include "WebViews.h"
#include "ZorApplication.h"
#include "ZorViewManagerImpl.h"

ZorBaseWindow* createViewWindow(int viewType, const OpenParams& params)
{
    // Each window is created with new and returned to the caller, and every constructor receives
    // the same params reference.
    switch (viewType) {
    case ViewType::Adb:
        return new AdbWindow(params);
    case ViewType::AdbExpiredNotify:
        return new AdbExpiredNotifyWindow(params);
    case ViewType::Announcement:
    case ViewType::Feedback:
        return WebViews::createWindow(viewType, params);
    case ViewType::Location:
        return WebViews::createWindow(viewType, params);
    case ViewType::Login:
        return new LoginWindow(params);
    case ViewType::Main:
        return new MainWindow(params);
    case ViewType::CloudPhone:
        return new CloudPhoneWindow(params);
    case ViewType::Setting:
        return new SettingWindow(params);
    case ViewType::Upload:
        return new UploadWindow(params);
    case ViewType::InstallProgress:
        return new InstallProgressWindow(params);
    case ViewType::PushFilesProgress:
        return new PushFilesProgressWindow(params);
    case ViewType::BatchOperateApp:
        return new BatchOperateAppWindow(params);
    case ViewType::NewDeviceGroup:
        return new NewDeviceGroupWindow(params);
    case ViewType::ModifyDeviceGroup:
        return new ModifyDeviceGroupWindow(params);
    case ViewType::ModifyDeviceAlias:
        return new ModifyDeviceAliasWindow(params);
    case ViewType::SwitchEnvironment:
        return new SwitchEnvironmentWindow(params);
    case ViewType::ExitStrategy:
        return new ExitStrategyWindow(params);
    case ViewType::DeviceReplacement:
        return new DeviceReplacementWindow(params);
    case ViewType::DeviceTransfer:
        return new DeviceTransferWindow(params);
    case ViewType::DeviceAccredit:
        return new DeviceAccreditWindow(params);
    case ViewType::NavigateToCustomerService:
        return new NavigateToCustomerServiceWindow(params);
    case ViewType::ObtainExclusiveCustomerService:
        return new ObtainExclusiveCustomerServiceWindow(params);
    case ViewType::MessageCenter:
        // Null without the QML views: the caller tells the user.
        return QuickViews::load() ? new MessageCenterWindow(params) : nullptr;
    case ViewType::DeleteAccount:
        return new DeleteAccountWindow(params);
    case ViewType::CloudPhoneClipBoard:
        return new CloudPhoneClipBoardView(params);
    case ViewType::IpAgentOp:
        return new IpAgentOpWindow(params);
    case ViewType::Upgrade:
        return new UpgradeWindow(params);
    case ViewType::UpgradeDownload:
        return new UpgradeDownloadWindow(params);
    case ViewType::RedeemCenter:
        return new RedeemCenterWindow(params);
    case ViewType::RedeemCodeDisplay:
        return new RedeemCodeDisplayWindow(params);
    // Any type without a case, including unknown numbers, gives null.
    default:
        return nullptr;
    }
}

namespace {

std::shared_ptr<ZorViewManagerImpl> viewManagerImpl()
{
    ZorApplication* app = ZorApplication::instance();
    // The result is null when there is no application or when its view manager is not a
    // ZorViewManagerImpl, because dynamic_pointer_cast yields null for any other type.
    return app ? std::dynamic_pointer_cast<ZorViewManagerImpl>(app->viewManager()) : nullptr;
}

// True when a window of the type is open after a Route; otherwise a toast.
bool tellWhenUnavailable(const ZorViewManagerImpl& manager, int viewType)
{
    // The check runs after Route, so a window of the type that was already open also counts as
    // available.
    if (manager.findView(viewType))
        return true;
    // The toast needs the notification model; without it the function still returns false, with no
    // message shown.
    if (auto notifications = getModel<UINotificationModel>())
        notifications->showToast(QObject::tr("This function is not available yet").toStdString(), false);
    return false;
}

}

bool routeOrTellUnavailable(int viewType, int parentViewType, bool modal, OpenParams params)
{
    const auto manager = viewManagerImpl();
    // Without a manager nothing is routed and no toast is shown.
    if (!manager)
        return false;
    // The parameters are moved into Route and are not used again here.
    manager->Route(viewType, std::move(params), parentViewType, modal);
    return tellWhenUnavailable(*manager, viewType);
}

bool routeOrTellUnavailable(int viewType, QWidget* parent, bool modal, OpenParams params)
{
    const auto manager = viewManagerImpl();
    if (!manager)
        return false;
    // Same flow as the overload above, with the window given directly as the parent.
    manager->Route(viewType, std::move(params), parent, modal);
    return tellWhenUnavailable(*manager, viewType);
}
