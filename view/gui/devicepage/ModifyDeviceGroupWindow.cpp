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
    // Tested after simplifying, so that blanks alone do not rename the group
    // to nothing.
    const std::string name = Util::simplified(m_edit->text().toStdString());
    if (name.empty()) {
        showToast(tr("Please input group name"), false);
        return;
    }
    m_viewModel->modifyGroupName(name);
}

void ModifyDeviceGroupWindow::setGroupNameText(std::string name)
{
    m_edit->setText(QString::fromStdString(name));
}
