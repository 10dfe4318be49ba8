/*
 * Carries out the exit window's choice through AppModel, storing it first when remember is set.
 */
#include "ExitStrategyViewModel.h"

#include "AppModel.h"
#include "Log.h"
#include "ZorApplication.h"

ExitStrategyViewModel::ExitStrategyViewModel(Delegate* delegate)
    : m_delegate(delegate)
{
}

ExitStrategyViewModel::~ExitStrategyViewModel() = default;

void ExitStrategyViewModel::init(OpenParams /*params*/)
{
}

void ExitStrategyViewModel::minimizeToTray(bool remember)
{
    auto app = getModel<AppModel>();
    // With no AppModel, the choice is neither stored nor carried out.
    if (!app)
        return;
    LOG_INFO("minimize to tray, remember {}", remember);
    // Only a remembered choice is stored; otherwise the setting keeps its previous value.
    if (remember)
        app->setExitStrategy(kMinimizeToTray);
    app->minimizeToTray();
}

void ExitStrategyViewModel::exitApplication(bool remember)
{
    auto app = getModel<AppModel>();
    if (!app)
        return;
    LOG_INFO("exit application, remember {}", remember);
    if (remember)
        app->setExitStrategy(kExitApplication);
    app->exitApplication();
}
