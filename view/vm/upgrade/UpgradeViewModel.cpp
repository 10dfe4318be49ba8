/*
 * Prepares the upgrade prompt from UpgradeModel's version info and, on "Upgrade now", routes to
 * the upgrade download window.
 */
#include "UpgradeViewModel.h"

#include <nlohmann/json.hpp>

#include "BehaviorModel.h"
#include "CommonKeys.h"
#include "UpgradeModel.h"
#include "ViewTypes.h"
#include "ZorApplication.h"
#include "ZorViewManager.h"

UpgradeViewModel::UpgradeViewModel(Delegate* delegate)
    : m_delegate(delegate)
{
}

void UpgradeViewModel::init(OpenParams)
{
    auto upgrade = getModel<UpgradeModel>();
    if (!upgrade)
        return;
    const CommonDataType::VersionInfo info = upgrade->versionInfo();
    // The version is marked as shown before the window is filled. Without the model, the delegate
    // gets nothing.
    upgrade->setUpgradeShowed(info.version);
    m_delegate->setForceUpgrade(upgrade->isForceUpgrade());
    m_delegate->setTips(info.tips);
}

void UpgradeViewModel::upgradeNow()
{
    if (auto behavior = getModel<BehaviorModel>())
        behavior->OnBehavior(CommonKeys::kUpdateClick, nullptr);
    ZorApplication* app = ZorApplication::instance();
    // Route gets empty parameters, which the download view model does not read.
    if (app && app->viewManager())
        app->viewManager()->Route(ViewType::UpgradeDownload, OpenParams(), ViewType::Upgrade, true);
}
