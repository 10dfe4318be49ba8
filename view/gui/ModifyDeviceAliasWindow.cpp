/*
 * Dialog for renaming a device alias, built on the shared name-input layout. The view model gets
 * this window as its delegate. Through that delegate it can fill the edit, set the title, show a
 * loading overlay or close the window. The OK button sends the edit's text to modifyAlias.
 */
#include "ModifyDeviceAliasWindow.h"

#include <utility>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

ModifyDeviceAliasWindow::ModifyDeviceAliasWindow(OpenParams params)
    : ZorBaseWindow(std::move(params), false)
    , m_viewModel(std::make_shared<ModifyDeviceAliasViewModel>(this))
{
    setupUi();
    // Runs after setupUi, so delegate calls that write to m_parts find the widgets already built.
    m_viewModel->init(initParams());
}

ModifyDeviceAliasWindow::~ModifyDeviceAliasWindow() = default;

void ModifyDeviceAliasWindow::setupUi()
{
    loadStyleSheet(QStringLiteral(":/style/modifydevicealiaswindow.qss"));
    m_parts = buildNameInputDialog(this, tr("Modify Device Alias Name"), tr("Please input device alias name"),
                                   tr("OK"), kMaxLength);
    connect(m_parts.edit, &QLineEdit::textChanged, this, &ModifyDeviceAliasWindow::onEditTextChanged);
    connect(m_parts.ok, &QPushButton::clicked, this, &ModifyDeviceAliasWindow::onBtnClicked);
}

void ModifyDeviceAliasWindow::onBtnClicked()
{
    // Sends the text exactly as typed; no blank or empty check is made here.
    m_viewModel->modifyAlias(m_parts.edit->text().toStdString());
}

void ModifyDeviceAliasWindow::onEditTextChanged()
{
    showLengthCounter(m_parts.counter, m_parts.edit);
}

void ModifyDeviceAliasWindow::closeWindow()
{
    closeDialogWindow(this);
}

void ModifyDeviceAliasWindow::showLoading(bool show)
{
    showDialogLoading(this, show, tr("Loading"));
}

void ModifyDeviceAliasWindow::setAliasText(std::string text)
{
    m_parts.edit->setText(QString::fromStdString(text));
}

void ModifyDeviceAliasWindow::setTitleText(QString title)
{
    m_parts.title->setText(title);
}
