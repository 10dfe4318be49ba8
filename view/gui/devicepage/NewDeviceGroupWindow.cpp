#include "NewDeviceGroupWindow.h"

#include <utility>

#include <QLineEdit>

#include "ViewHelpers.h"
#include "utils.h"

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
    // A name of blanks only would become a group without a visible name.
    if (Util::simplified(text.toStdString()).empty()) {
        showToast(tr("Please input group name"), false);
        return;
    }
    m_viewModel->newDeviceGroup(text.toStdString());
}
