/*
 * Lays out the shared naming form for a new group with a 7-unit limit. On OK it refuses an empty
 * field with a toast and otherwise sends the text to the view model unchanged.
 */
#include "NewDeviceGroupWindow.h"

#include <utility>

#include <QLineEdit>

#include "ViewHelpers.h"

NewDeviceGroupWindow::NewDeviceGroupWindow(OpenParams params)
    : NameInputWindow(std::move(params))
    , m_viewModel(std::make_shared<NewDeviceGroupViewModel>(this))
{
    setupUi();
    m_viewModel->init(initParams());
}

void NewDeviceGroupWindow::setupUi()
{
    setupNameInput({ QStringLiteral(":/style/newdevicegroupwindow.qss"), tr("New Group"), tr("Please input group name"),
                     tr("OK"), tr("Loading"), kMaxLength });
}

NewDeviceGroupWindow::~NewDeviceGroupWindow() = default;

void NewDeviceGroupWindow::onBtnClicked()
{
    const QString text = m_edit->text();
    if (text.isEmpty()) {
        showToast(tr("Please input group name"), false);
        return;
    }
    // Unlike the rename dialog, the name is not simplified, so leading, trailing and repeated
    // blanks go through as typed.
    m_viewModel->newDeviceGroup(text.toStdString());
}
