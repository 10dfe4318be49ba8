/*
 * Lays out the shared naming form for renaming a group, with a 7-unit limit, and lets the view
 * model fill in the current name through setGroupNameText. On OK it refuses an empty field and
 * otherwise sends the simplified name.
 */
#include "ModifyDeviceGroupWindow.h"

#include <utility>

#include <QLineEdit>

#include "ViewHelpers.h"
#include "utils.h"

ModifyDeviceGroupWindow::ModifyDeviceGroupWindow(OpenParams params)
    : NameInputWindow(std::move(params))
    , m_viewModel(std::make_shared<ModifyDeviceGroupViewModel>(this))
{
    setupUi();
    // Comes after setupUi, since the view model may fill m_edit while it initialises.
    m_viewModel->init(initParams());
}

void ModifyDeviceGroupWindow::setupUi()
{
    setupNameInput({ QStringLiteral(":/style/modifydevicegroupwindow.qss"), tr("Modify Device Group Name"),
                     tr("Please input group name"), tr("OK"), tr("Loading"), kMaxLength });
}

ModifyDeviceGroupWindow::~ModifyDeviceGroupWindow() = default;

void ModifyDeviceGroupWindow::onBtnClicked()
{
    const QString text = m_edit->text();
    // Only a truly empty field is refused here; a field of blanks alone passes this check and is
    // simplified afterwards.
    if (text.isEmpty()) {
        showToast(tr("Please input group name"), false);
        return;
    }
    // The name goes trimmed, with inner runs of blanks made one.
    m_viewModel->modifyGroupName(Util::simplified(text.toStdString()));
}

void ModifyDeviceGroupWindow::setGroupNameText(std::string name)
{
    m_edit->setText(QString::fromStdString(name));
}
