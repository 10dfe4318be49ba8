/*
 * The new-group dialog on the shared name-input layout. The view model is its delegate target for
 * closing and loading. OK refuses names that simplify to nothing, and otherwise asks the view
 * model to create the group.
 */
#include "NewDeviceGroupWindow.h"

#include <utility>

#include <QLineEdit>
#include <QPushButton>

#include "ViewHelpers.h"
#include "utils.h"

NewDeviceGroupWindow::NewDeviceGroupWindow(OpenParams params)
    : ZorBaseWindow(std::move(params), false)
    , m_viewModel(std::make_shared<NewDeviceGroupViewModel>(this))
{
    setupUi();
    // The view model starts once the widgets exist.
    m_viewModel->init(initParams());
}

NewDeviceGroupWindow::~NewDeviceGroupWindow() = default;

void NewDeviceGroupWindow::setupUi()
{
    loadStyleSheet(QStringLiteral(":/style/newdevicegroupwindow.qss"));
    m_parts = buildNameInputDialog(this, tr("New Group"), tr("Please input group name"), tr("OK"), kMaxLength);
    connect(m_parts.edit, &QLineEdit::textChanged, this, &NewDeviceGroupWindow::onEditTextChanged);
    connect(m_parts.ok, &QPushButton::clicked, this, &NewDeviceGroupWindow::onBtnClicked);
}

void NewDeviceGroupWindow::onBtnClicked()
{
    const QString text = m_parts.edit->text();
    // A name of blanks only would become a group without a visible name.
    if (Util::simplified(text.toStdString()).empty()) {
        showToast(tr("Please input group name"), false);
        return;
    }
    // Sends the text as typed, with its blanks; only the emptiness test uses the simplified form.
    m_viewModel->newDeviceGroup(text.toStdString());
}

void NewDeviceGroupWindow::onEditTextChanged()
{
    showLengthCounter(m_parts.counter, m_parts.edit);
}

void NewDeviceGroupWindow::closeWindow()
{
    closeDialogWindow(this);
}

void NewDeviceGroupWindow::showLoading(bool show)
{
    showDialogLoading(this, show, tr("Loading"));
}
