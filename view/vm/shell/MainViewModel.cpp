#include "MainViewModel.h"

#include <QDateTime>
#include <nlohmann/json.hpp>

#include "AppModel.h"
#include "BehaviorModel.h"
#include "CommonKeys.h"
#include "ConfirmDialog.h"
#include "ExitStrategyViewModel.h"
#include "Log.h"
#include "RepositoryModel.h"
#include "UINotificationModel.h"
#include "UserSessionModel.h"
#include "ViewModelSupport.h"
#include "ViewTypes.h"
#include "ZorApplication.h"
#include "ZorViewManager.h"
#include "utils.h"

namespace {

// The server's answers for a session it no longer knows: its own code and
// the HTTP status.
constexpr int kCodeSessionInvalid = 1006;
constexpr int kCodeUnauthorized = 401;

void routeView(int viewType, int parentViewType)
{
    ZorApplication* app = ZorApplication::instance();
    if (std::shared_ptr<ZorViewManager> views = app ? app->viewManager() : nullptr)
        views->Route(viewType, OpenParams {}, parentViewType, false);
}

}

MainViewModel::MainViewModel(Delegate* delegate)
    : m_delegate(delegate)
{
}

MainViewModel::~MainViewModel() = default;

void MainViewModel::init(OpenParams /*params*/)
{
    if (auto session = getModel<UserSessionModel>())
        connect(session.get(), &UserSessionModel::sigUserDidLogout, this, &MainViewModel::onUserDidLogout);
    if (ZorApplication* app = ZorApplication::instance()) {
        connect(app->eventBus().get(),
                qOverload<ZorEventDataType::SetMainWindowVisible>(&ZorEventBus::sigOnZorEvent), this,
                qOverload<ZorEventDataType::SetMainWindowVisible>(&MainViewModel::onZorEvent));
    }
    fetchUserInfo();
}

void MainViewModel::fetchUserInfo()
{
    auto session = getModel<UserSessionModel>();
    if (!session)
        return;
    session->getUserInfo(weakCallback(shared_from_this(), [this](ModelResult result, UserSession::GetUserInfo::Res) {
        if (result.success) {
            if (auto s = getModel<UserSessionModel>())
                s->checkShowExclusiveCustomerService();
            return;
        }
        onUserInfoFailed(result);
    }));
}

// A failed fetch of the user record signs the user out only when the server
// has said that the session is invalid:
//  - code 1006, or 401 as code or HTTP status: sign out at once, silently;
//  - no HTTP answer (refused, cut short, timed out): the session is kept and
//    a confirm dialog offers "Retry", which fetches again, or "Log out";
//  - any other answer of the server: a confirm dialog says so, and closing
//    it signs out.
// A network hiccup at start-up must not cost the user the session.
MainViewModel::UserInfoFailure MainViewModel::classifyUserInfoFailure(const ModelResult& result)
{
    if (result.code == kCodeSessionInvalid || result.code == kCodeUnauthorized
        || result.httpStatus == kCodeUnauthorized)
        return UserInfoFailure::SessionInvalid;
    // No HTTP answer at all (refused, cut, timed out): the session may well
    // be fine.
    if (result.httpStatus == 0)
        return UserInfoFailure::Transport;
    return UserInfoFailure::Server;
}

void MainViewModel::onUserInfoFailed(const ModelResult& result)
{
    const UserInfoFailure failure = classifyUserInfoFailure(result);
    auto notification = getModel<UINotificationModel>();
    switch (failure) {
    case UserInfoFailure::SessionInvalid:
        LOG_WARN("get user info fail, code {}: session invalid, logout", result.code);
        logout();
        return;
    case UserInfoFailure::Transport: {
        LOG_WARN("get user info fail, code {}: no server answer, offer retry", result.code);
        if (!notification)
            return;
        QDialog* dialog = notification->showConfirmDialog(
            tr("Failed to obtain user information, please check the network and try again").toStdString(), true,
            std::string(), tr("Retry").toStdString(), tr("Log out").toStdString(), false, true);
        if (dialog) {
            connect(dialog, &QDialog::accepted, this, &MainViewModel::fetchUserInfo);
            connect(dialog, &QDialog::rejected, this, &MainViewModel::logout);
        }
        return;
    }
    case UserInfoFailure::Server: {
        LOG_WARN("get user info fail, code {}: logout after notice", result.code);
        if (!notification)
            return;
        QDialog* dialog = notification->showConfirmDialog(
            tr("Failed to obtain user information, please log in again").toStdString(), false, std::string(),
            std::string(), std::string(), false, true);
        if (dialog)
            connect(dialog, &QDialog::finished, this, &MainViewModel::logout);
        return;
    }
    }
}

void MainViewModel::logout()
{
    if (auto session = getModel<UserSessionModel>())
        session->logout();
}

void MainViewModel::applyExitStrategy()
{
    auto app = getModel<AppModel>();
    if (!app)
        return;
    const int strategy = app->exitStrategy();
    LOG_INFO("apply exit strategy {}", strategy);
    switch (strategy) {
    case 2:
        app->exitApplication();
        break;
    case 1:
        app->minimizeToTray();
        break;
    default:
        routeView(ViewType::ExitStrategy, 0);
        break;
    }
}

bool MainViewModel::shouldShowCouponRemind() const
{
    auto repository = getModel<RepositoryModel>();
    return repository && repository->couponRemindTime() < QDateTime::currentSecsSinceEpoch();
}

void MainViewModel::deferCouponRemind()
{
    if (auto repository = getModel<RepositoryModel>())
        repository->setCouponRemindTime(Util::nextMidnightSecs());
}

void MainViewModel::report(const std::string& event)
{
    if (auto behavior = getModel<BehaviorModel>())
        behavior->OnBehavior(event, nlohmann::json());
}

void MainViewModel::reportDeviceTabClick()
{
    report(CommonKeys::kDeviceTabClick);
}

void MainViewModel::reportPurchaseTabClick()
{
    report(CommonKeys::kPurchaseTabClick);
}

void MainViewModel::reportIpagentTabClick()
{
    report(CommonKeys::kIpagentTabClick);
}

void MainViewModel::reportSettingTabClick()
{
    report(CommonKeys::kSettingTabClick);
}

void MainViewModel::reportFaqTabClick()
{
    report(CommonKeys::kFaqTabClick);
}

void MainViewModel::onUserDidLogout()
{
    LOG_INFO("user did logout, back to login");
    if (m_delegate)
        m_delegate->closeWindow();
    routeView(ViewType::Login, 0);
}

void MainViewModel::onZorEvent(ZorEventDataType::SetMainWindowVisible param)
{
    if (!m_delegate)
        return;
    if (param.visible)
        m_delegate->showWindow();
    else
        m_delegate->hideWindow();
}
