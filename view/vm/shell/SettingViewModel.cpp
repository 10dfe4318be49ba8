/*
 * Drives the settings window. init shows the version and the stored exit strategy, and
 * checkVersion queries the upgrade model under a loading overlay. setExitStrategy writes the
 * normalised value back to the app model, and the open methods hand environment URLs or the
 * licences folder to LinkOpener. Any model that getModel cannot supply makes its step do nothing,
 * or fall back to strategy 0. The version callback is tied to shared_from_this(), so the object
 * must be owned by a std::shared_ptr.
 */
#include "SettingViewModel.h"

#include <utility>

#include "AppEnvironment.h"
#include "AppModel.h"
#include "LinkOpener.h"
#include "UINotificationModel.h"
#include "UpgradeModel.h"
#include "ViewFactory.h"
#include "ViewModelSupport.h"
#include "ViewTypes.h"
#include "ZorApplication.h"
#include "utils.h"

namespace {

void toast(const std::string& text)
{
    // Without a notification model the message is dropped.
    if (auto notifications = getModel<UINotificationModel>())
        notifications->showToast(text, false);
}

}

SettingViewModel::SettingViewModel(Delegate* delegate)
    : m_delegate(delegate)
{
}

void SettingViewModel::init(OpenParams)
{
    m_delegate->setVersion(Util::appVersion());
    auto app = getModel<AppModel>();
    // A missing app model shows strategy 0, and toExitStrategy maps any stored value other than 1
    // or 2 to 0 as well.
    m_delegate->setExitStrategy(toExitStrategy(app ? app->exitStrategy() : 0));
}

void SettingViewModel::checkVersion()
{
    auto upgrade = getModel<UpgradeModel>();
    // No upgrade model means no overlay and no request.
    if (!upgrade)
        return;
    m_delegate->showLoading(true);
    upgrade->checkNeedUpgrade(weakCallback(shared_from_this(), [this](ModelResult result,
                                                                      Upgrade::CheckNeedUpgrade::Res res) {
        // The overlay is hidden before branching, so failure, a due upgrade and an up-to-date
        // answer all clear it.
        m_delegate->showLoading(false);
        if (!result.success) {
            toast(result.message);
        } else if (res.upgradeNeeded) {
            // Opened first: should it not open, the window stays with a toast
            // rather than vanishing without an answer.
            if (routeOrTellUnavailable(ViewType::Upgrade, ViewType::Main, true))
                m_delegate->closeWindow();
        } else {
            toast(tr("Already latest version").toStdString());
        }
    }));
}

void SettingViewModel::setExitStrategy(int value)
{
    if (auto app = getModel<AppModel>())
        app->setExitStrategy(toExitStrategy(value));
}

int SettingViewModel::toExitStrategy(int value)
{
    // For example 2 stays 2, while 3 or -1 becomes 0.
    return value == 1 || value == 2 ? value : 0;
}

void SettingViewModel::openPrivacyPolicy()
{
    LinkOpener::openOrOfferCopy(QString::fromStdString(AppEnvironment::instance()->privacyPolicyUrl()));
}

void SettingViewModel::openEula()
{
    LinkOpener::openOrOfferCopy(QString::fromStdString(AppEnvironment::instance()->agreementUrl()));
}

void SettingViewModel::openThirdPartyServices()
{
    LinkOpener::openOrOfferCopy(QString::fromStdString(AppEnvironment::instance()->sdkServerUrl()));
}

void SettingViewModel::openOpenSourceLicense()
{
    LinkOpener::openFolderOrOfferCopy(QString::fromStdString(Util::appFilePath("licenses")));
}

void SettingViewModel::deleteAccount()
{
    // The result is not checked: unlike checkVersion, the settings window stays open either way.
    routeOrTellUnavailable(ViewType::DeleteAccount, 0, false);
}
