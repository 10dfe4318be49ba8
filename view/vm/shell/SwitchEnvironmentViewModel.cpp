/*
 * Lists the server environments from AppEnvironment with the current one marked. On a choice it
 * stores the chosen name through the repository model and shows a confirmation dialog whose
 * finishing exits the event loop. The index is checked against a fresh copy of the names before
 * anything is stored.
 */
#include "SwitchEnvironmentViewModel.h"

#include <QCoreApplication>
#include <QDialog>
#include <QString>

#include "AppEnvironment.h"
#include "ConfirmDialog.h"
#include "RepositoryModel.h"
#include "UINotificationModel.h"
#include "ZorApplication.h"

SwitchEnvironmentViewModel::SwitchEnvironmentViewModel(Delegate* delegate)
    : m_delegate(delegate)
{
}

void SwitchEnvironmentViewModel::init(OpenParams)
{
    AppEnvironment* env = AppEnvironment::instance();
    m_delegate->setEnvironmentNames(env->environmentNames());
    m_delegate->setCurrentEnvironment(env->environment());
}

void SwitchEnvironmentViewModel::switchEnvironment(int index)
{
    const std::vector<std::string> names = AppEnvironment::instance()->environmentNames();
    // Example: with three names, indices 0 to 2 pass, while 3 or -1 return without storing or
    // prompting.
    if (index < 0 || index >= static_cast<int>(names.size()))
        return;
    if (auto repo = getModel<RepositoryModel>())
        repo->setEnvironment(QString::fromStdString(names[static_cast<size_t>(index)]));

    auto notify = getModel<UINotificationModel>();
    // Without a notification model the name is still stored, but there is no prompt and no exit.
    if (!notify)
        return;
    QDialog* dialog = notify->showConfirmDialog(tr("Environment changed, please reboot app").toStdString(),
                                                      false, std::string(), std::string(), std::string(), false,
                                                      true);
    // With no dialog returned, the client keeps running.
    if (!dialog)
        return;
    // With the view model as context: a window closed before the dialog
    // finishes leaves the client running.
    connect(dialog, &QDialog::finished, this, [] { QCoreApplication::exit(0); });
}
