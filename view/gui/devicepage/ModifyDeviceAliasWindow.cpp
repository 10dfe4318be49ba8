/*
 * Lays out the shared naming form with the alias texts and a 20-unit limit, then starts the view
 * model. On OK it hands over the field's text as typed, even when empty.
 */
#include "ModifyDeviceAliasWindow.h"

#include <utility>

#include <QLabel>
#include <QLineEdit>

ModifyDeviceAliasWindow::ModifyDeviceAliasWindow(OpenParams params)
    : NameInputWindow(std::move(params))
    , m_viewModel(std::make_shared<ModifyDeviceAliasViewModel>(this))
{
    setupUi();
    // Runs after setupUi because the view model may call setAliasText or setTitleText during init,
    // and both write into widgets that setupUi creates.
    m_viewModel->init(initParams());
}

void ModifyDeviceAliasWindow::setupUi()
{
    setupNameInput({ QStringLiteral(":/style/modifydevicealiaswindow.qss"), tr("Modify Device Alias Name"),
                     tr("Please input device alias name"), tr("OK"), tr("Loading"), kMaxLength });
}

ModifyDeviceAliasWindow::~ModifyDeviceAliasWindow() = default;

void ModifyDeviceAliasWindow::onBtnClicked()
{
    m_viewModel->modifyAlias(m_edit->text().toStdString());
}

void ModifyDeviceAliasWindow::setAliasText(std::string text)
{
    m_edit->setText(QString::fromStdString(text));
}

void ModifyDeviceAliasWindow::setTitleText(QString title)
{
    m_title->setText(title);
}
