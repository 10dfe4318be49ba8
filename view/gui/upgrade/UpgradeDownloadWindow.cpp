/*
 * Runs an upgrade package's download in a fixed-size dialog: a progress bar, a percent label, a
 * hidden message line and one button. The window is the delegate of the UpgradeDownloadViewModel
 * it creates, and the view model pushes state, progress, installing and install errors through the
 * overridden methods. setDownloadState keeps the state in m_state, and onBtnClicked uses it to
 * turn a click into cancel, install or retry. Those methods use the widgets without null checks,
 * so the widgets must exist before any delegate call.
 */
#include "UpgradeDownloadWindow.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QVariant>

#include "UpgradeWindow.h"
#include "UxDefaultButton.h"
#include "ViewHelpers.h"

UpgradeDownloadWindow::UpgradeDownloadWindow(OpenParams params)
    : ZorBaseWindow(std::move(params), false)
    , m_viewModel(std::make_shared<UpgradeDownloadViewModel>(this))
{
    // The widgets are built first and shown at 0% in the downloading state (button "Cancel")
    // before init, so any call the view model makes from then on finds every widget.
    setupUi();
    setDownloadProgress(0);
    setDownloadState(UpgradeDownloadViewModel::Downloading);
    m_viewModel->init(initParams());
}

UpgradeDownloadWindow::~UpgradeDownloadWindow() = default;

void UpgradeDownloadWindow::setupUi()
{
    loadStyleSheet(":/style/upgradedownloadwindow.qss");
    setFixedSize(462, 308);

    QVBoxLayout* mainLayout = newVBoxLayout();
    setLayout(mainLayout);
    mainLayout->addWidget(newUpgradeTitleBar(this));

    auto* content = new QVBoxLayout();
    content->setContentsMargins(50, 65, 50, 12);
    content->addWidget(new QLabel(tr("Download progress"), this));
    content->addSpacing(10);
    m_bar = new QProgressBar(this);
    m_bar->setFixedHeight(20);
    m_bar->setTextVisible(false);
    m_bar->setRange(0, 100);
    content->addWidget(m_bar);
    m_percent = new QLabel(this);
    m_percent->setObjectName("progresslbl");
    m_percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    content->addWidget(m_percent);
    m_message = new QLabel(this);
    m_message->setObjectName("message");
    // The message may carry a package entry's name: never markup.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->hide();
    content->addWidget(m_message);
    content->addStretch();
    m_button = new UxDefaultButton(this);
    m_button->setObjectName("btn");
    m_button->setFixedHeight(24);
    m_button->setText(tr("OK"));
    connect(m_button, &QPushButton::clicked, this, &UpgradeDownloadWindow::onBtnClicked);
    content->addWidget(m_button, 0, Qt::AlignHCenter);
    mainLayout->addLayout(content);
}

void UpgradeDownloadWindow::closeWindow()
{
    close();
}

void UpgradeDownloadWindow::setDownloadState(int state)
{
    // The state is stored even when it matches none of the cases below. An unknown state keeps the
    // texts and error styling as they were and makes the button do nothing.
    m_state = state;
    switch (state) {
    case UpgradeDownloadViewModel::Downloading:
        m_button->setText(tr("Cancel"));
        break;
    case UpgradeDownloadViewModel::Downloaded:
        m_button->setText(tr("Install"));
        break;
    case UpgradeDownloadViewModel::Failed:
        m_message->hide();
        m_button->setText(tr("Retry"));
        // This replaces the percent text until the next setDownloadProgress; for example, 37
        // writes "37%" over it.
        m_percent->setText(tr("Upgrade Failed"));
        break;
    default:
        return;
    }
    // Only Failed sets the error property. In Qt a dynamic property change alone does not restyle
    // a widget, so each widget is repolished.
    const bool error = state == UpgradeDownloadViewModel::Failed;
    m_bar->setProperty("error", error);
    m_percent->setProperty("error", error);
    repolish(m_bar);
    repolish(m_percent);
}

void UpgradeDownloadWindow::setDownloadProgress(int percent)
{
    m_bar->setValue(percent);
    m_percent->setText(QStringLiteral("%1%").arg(percent));
}

void UpgradeDownloadWindow::setInstalling(bool busy)
{
    // The button stays disabled while installing, so Install cannot be pressed again.
    // setInstalling(false) hides any message, install errors included, so an error must come after
    // it to stay on screen.
    m_button->setEnabled(!busy);
    if (busy) {
        m_message->setText(tr("Installing the upgrade..."));
        m_message->setProperty("error", false);
        repolish(m_message);
        m_message->show();
    } else {
        m_message->hide();
    }
}

void UpgradeDownloadWindow::showInstallError(const QString& message)
{
    m_message->setText(message);
    m_message->setProperty("error", true);
    repolish(m_message);
    m_message->show();
}

void UpgradeDownloadWindow::onBtnClicked()
{
    switch (m_state) {
    case UpgradeDownloadViewModel::Downloading: m_viewModel->CancelUpgrade(); break;
    case UpgradeDownloadViewModel::Downloaded: m_viewModel->InstallUpgrade(); break;
    case UpgradeDownloadViewModel::Failed: m_viewModel->RetryUpgrade(); break;
    default: break;
    }
}
