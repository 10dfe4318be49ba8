/*
 * Ties the title bar to several models. init subscribes to push-message status and silent-upgrade
 * readiness, then requests the advertising icon's configuration; its answer sets m_adUrl and shows
 * the icon. openAdUrl reports the click and asks the user-session model to add an auth token to
 * the stored link. It then opens the result in the browser or toasts the failure. Relaunch, logout
 * and the user's phone go straight to the app and session models. A missing model skips its step,
 * and the callbacks use shared_from_this(), so the object must be owned by a std::shared_ptr.
 */
#include "TitlebarViewModel.h"

#include <exception>
#include <utility>

#include <QDialog>
#include <nlohmann/json.hpp>

#include "AppModel.h"
#include "BehaviorModel.h"
#include "CommonKeys.h"
#include "ConfirmDialog.h"
#include "CustomizeSettingsModel.h"
#include "JsonParse.h"
#include "Log.h"
#include "PushMsgModel.h"
#include "SilentUpgradeModel.h"
#include "UINotificationModel.h"
#include "UserSessionModel.h"
#include "ViewModelSupport.h"
#include "ZorApplication.h"
#include "utils.h"

TitlebarViewModel::TitlebarViewModel(Delegate* delegate)
    : m_delegate(delegate)
{
}

TitlebarViewModel::~TitlebarViewModel() = default;

void TitlebarViewModel::init(OpenParams params)
{
    (void)params;
    connectModels();
    queryAdIcon();
}

void TitlebarViewModel::connectModels()
{
    if (const auto messages = getModel<PushMsgModel>())
        connect(messages.get(), &PushMsgModel::sigPushMsgStatusChanged, this,
                &TitlebarViewModel::onPushMsgStatusChanged);
    if (const auto upgrade = getModel<SilentUpgradeModel>())
        connect(upgrade.get(), &SilentUpgradeModel::sigNewVersionReady, this, &TitlebarViewModel::onNewVersionReady);
}

void TitlebarViewModel::queryAdIcon()
{
    const auto settings = getModel<CustomizeSettingsModel>();
    if (!settings)
        return;
    auto answer = [this](ModelResult result, CustomizeSettings::GetConfig::Res res) {
        onAdIconConfig(result, res.value);
    };
    settings->getConfig({ CommonKeys::kWelfareIcon, CommonKeys::kLink },
                        weakCallback(shared_from_this(), std::move(answer)));
}

void TitlebarViewModel::onAdIconConfig(const ModelResult& result, const std::string& value)
{
    if (!result.success || value.empty())
        return;
    try {
        // at() throws when "img" is absent and get() throws when it is not a string; either lands
        // in the catch with the icon and m_adUrl unchanged.
        const nlohmann::json config = JsonRules::parse(value);
        const std::string image = config.at("img").get<std::string>();
        std::string link;
        // A missing "url" leaves link empty; the icon is still shown, but openAdUrl then does
        // nothing.
        if (config.is_object() && config.contains("url"))
            link = config.at("url").get<std::string>();
        // Assigned only after both fields were read, so an exception above keeps the earlier link,
        // while a config without "url" clears it.
        m_adUrl = link;
        m_delegate->showAdIcon(image);
    } catch (const std::exception& e) {
        LOG_ERROR("{}", e.what());
    }
}

void TitlebarViewModel::openAdUrl()
{
    if (m_adUrl.empty())
        return;
    // The click is reported even when no session model exists and the link never opens.
    if (const auto behavior = getModel<BehaviorModel>())
        behavior->OnBehavior(CommonKeys::kWelfareIconClick, nlohmann::json { { "welfare_url", m_adUrl } });

    const auto session = getModel<UserSessionModel>();
    if (!session)
        return;
    session->fillUrlWithAuthToken(
        m_adUrl, weakCallback(shared_from_this(), [](ModelResult result, UserSession::FillUrlWithAuthToken::Res res) {
            // On success the token-filled URL is opened; on failure the model's message is toasted
            // instead.
            if (result.success) {
                Util::openUrl(QString::fromStdString(res.url));
                return;
            }
            if (const auto notification = getModel<UINotificationModel>())
                notification->showToast(result.message, false);
        }),
        "welfare_icon link \"url\"");
}

void TitlebarViewModel::confirmRelaunch()
{
    const auto notification = getModel<UINotificationModel>();
    if (!notification)
        return;
    QDialog* dialog
        = notification->showConfirmDialog(tr("Are you sure to relaunch?").toStdString(), true, "", "", "", false, true);
    if (!dialog)
        return;
    // Only acceptance relaunches; rejecting does nothing, and with this object as context the
    // connection ends when the view model is destroyed.
    connect(dialog, &QDialog::accepted, this, [] {
        if (const auto app = getModel<AppModel>())
            app->relaunchApplicationLauncher();
    });
}

void TitlebarViewModel::logout()
{
    if (const auto session = getModel<UserSessionModel>())
        session->logout();
}

std::string TitlebarViewModel::userPhone() const
{
    const auto session = getModel<UserSessionModel>();
    // Without a session model the phone is an empty string.
    return session ? session->userInfo().phone : std::string();
}

void TitlebarViewModel::onPushMsgStatusChanged()
{
    const auto messages = getModel<PushMsgModel>();
    // With no messages at all the button is left as it was, not hidden.
    if (!messages || !messages->hasMessages())
        return;
    // Example: unreadCount 3 shows the button with its red dot, and 0 shows it without one.
    m_delegate->showPushMsgButton(messages->unreadCount() > 0);
}

void TitlebarViewModel::onNewVersionReady(int version)
{
    (void)version;
    // The version number is not read: any ready version shows the relaunch button, and nothing
    // here hides it again.
    m_delegate->setRelaunchVisible(true);
}
