/*
 * Dialog for renaming a device group, built on the shared name-input layout. The view model acts
 * through the Delegate methods to fill the name, show loading and close. OK simplifies the text,
 * refuses an empty result with a toast, and passes the simplified name to the view model.
 */
#include "ModifyDeviceGroupWindow.h"

#include <utility>

#include <QLineEdit>
#include <QPushButton>

#include "ViewHelpers.h"
#include "utils.h"

ModifyDeviceGroupWindow::ModifyDeviceGroupWindow(OpenParams params)
    : ZorBaseWindow(std::move(params), false)
    , m_viewModel(std::make_shared<ModifyDeviceGroupViewModel>(this))
{
    setupUi();
    // Started after setupUi, so setGroupNameText can reach the edit.
    m_viewModel->init(initParams());
}

ModifyDeviceGroupWindow::~ModifyDeviceGroupWindow() = default;

void ModifyDeviceGroupWindow::setupUi()
{
    loadStyleSheet(QStringLiteral(":/style/modifydevicegroupwindow.qss"));
    m_parts = buildNameInputDialog(this, tr("Modify Device Group Name"), tr("Please input group name"), tr("OK"),
                                   kMaxLength);
    connect(m_parts.edit, &QLineEdit::textChanged, this, &ModifyDeviceGroupWindow::onEditTextChanged);
    connect(m_parts.ok, &QPushButton::clicked, this, &ModifyDeviceGroupWindow::onBtnClicked);
}

void ModifyDeviceGroupWindow::onBtnClicked()
{
    // Tested after simplifying, so that blanks alone do not rename the group
    // to nothing.
    const std::string name = Util::simplified(m_parts.edit->text().toStdString());
    if (name.empty()) {
        showToast(tr("Please input group name"), false);
        return;
    }
    // The simplified name is sent, not the raw edit text.
    m_viewModel->modifyGroupName(name);
}

void ModifyDeviceGroupWindow::onEditTextChanged()
{
    showLengthCounter(m_parts.counter, m_parts.edit);
}

void ModifyDeviceGroupWindow::closeWindow()
{
    closeDialogWindow(this);
}

void ModifyDeviceGroupWindow::showLoading(bool show)
{
    showDialogLoading(this, show, tr("Loading"));
}

void ModifyDeviceGroupWindow::setGroupNameText(std::string name)
{
    // QLineEdit::setText also emits textChanged, so the length counter follows the filled-in name.
    m_parts.edit->setText(QString::fromStdString(name));
}
