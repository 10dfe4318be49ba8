/*
 * Builds the settings window and passes each user action to SettingViewModel, which calls back the
 * Delegate methods here to show the version, select the exit strategy, toggle loading or close.
 * The view model is created before initUI because the button lambdas call it, and init runs
 * afterwards so its callbacks find the label and combo already built. Ctrl+Shift+E opens the
 * environment switch window with this window as its opener.
 */
#include "SettingWindow.h"

#include <utility>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QVBoxLayout>

#include "HoveredButton.h"
#include "Log.h"
#include "UxDefaultButton.h"
#include "ViewHelpers.h"
#include "ViewTypes.h"
#include "ZorApplication.h"
#include "ZorViewManager.h"

SettingWindow::SettingWindow(OpenParams params)
    : ZorBaseWindow(std::move(params), false)
{
    m_viewModel = std::make_shared<SettingViewModel>(this);
    initUI();
    m_viewModel->init(initParams());
}

SettingWindow::~SettingWindow() = default;

void SettingWindow::initUI()
{
    loadStyleSheet(":/style/settingwindow.qss");
    // The server environment switch is for testers: a key, not a control.
    auto* switchEnvironment = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E), this);
    // The switch window is routed with this window as its opener; nothing happens without an
    // application instance or view manager.
    connect(switchEnvironment, &QShortcut::activated, this, [this] {
        ZorApplication* app = ZorApplication::instance();
        if (std::shared_ptr<ZorViewManager> views = app ? app->viewManager() : nullptr)
            views->Route(ViewType::SwitchEnvironment, OpenParams {}, this, false);
    });
    setFixedSize(462, 308);

    auto* layout = newVBoxLayout();
    layout->setSpacing(12);
    setLayout(layout);

    // Title bar.
    layout->addWidget(newDialogTitleBar(this, tr("Settings"), { QStringLiteral("title"), QStringLiteral("title"), Qt::AlignCenter }));

    // Version.
    auto* versionRow = new QWidget(this);
    auto* versionBox = newHBoxLayout();
    versionBox->setContentsMargins(40, 0, 40, 0);
    versionBox->setSpacing(24);
    versionRow->setLayout(versionBox);
    versionBox->addWidget(new QLabel(tr("Version Info:"), versionRow));
    m_versionLabel = new QLabel(versionRow);
    versionBox->addWidget(m_versionLabel);
    versionBox->addStretch();
    auto* checkVersion = new UxDefaultButton(versionRow);
    checkVersion->setObjectName("checkversion");
    checkVersion->setFixedHeight(24);
    checkVersion->setText(tr("Check Version"));
    connect(checkVersion, &QPushButton::clicked, this, [this] { m_viewModel->checkVersion(); });
    versionBox->addWidget(checkVersion);
    layout->addWidget(versionRow);

    // Close behaviour.
    auto* strategyRow = new QWidget(this);
    auto* strategyBox = newHBoxLayout();
    strategyBox->setContentsMargins(40, 0, 40, 0);
    // A negative spacing makes this row use the style's default spacing instead of the 24 pixels
    // the other rows set.
    strategyBox->setSpacing(-1);
    strategyRow->setLayout(strategyBox);
    strategyBox->addWidget(new QLabel(tr("When close application:"), strategyRow));
    strategyBox->addStretch();
    m_strategyCombo = new QComboBox(strategyRow);
    m_strategyCombo->setFixedHeight(24);
    // Each item's data is the stored strategy code and differs from its position: item 0 holds 1
    // (tray), item 1 holds 2 (exit), item 2 holds 0 (ask). Both directions translate through this
    // data, so reordering the items needs no other change.
    m_strategyCombo->addItem(tr("Minimize to system tray"), 1);
    m_strategyCombo->addItem(tr("Exit application"), 2);
    m_strategyCombo->addItem(tr("Ask every time"), 0);
    // The slot runs for the user's picks; setExitStrategy blocks signals, so loading a value does
    // not write it back.
    connect(m_strategyCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SettingWindow::onStrategyComboChanged);
    strategyBox->addWidget(m_strategyCombo);
    layout->addWidget(strategyRow);

    // Account.
    auto* accountRow = new QWidget(this);
    auto* accountBox = newHBoxLayout();
    accountBox->setContentsMargins(40, 0, 40, 0);
    accountBox->setSpacing(24);
    accountRow->setLayout(accountBox);
    accountBox->addWidget(new QLabel(tr("Delete Account:"), accountRow));
    accountBox->addStretch();
    auto* deleteAccount = new UxDefaultButton(accountRow);
    deleteAccount->setObjectName("deleteaccount");
    deleteAccount->setFixedHeight(24);
    deleteAccount->setText(tr("Click to delete account"));
    connect(deleteAccount, &QPushButton::clicked, this, [this] { m_viewModel->deleteAccount(); });
    accountBox->addWidget(deleteAccount);
    layout->addWidget(accountRow);

    // About us.
    auto* aboutRow = new QWidget(this);
    auto* aboutBox = newVBoxLayout();
    aboutBox->setContentsMargins(40, 0, 40, 0);
    aboutBox->setSpacing(10);
    aboutRow->setLayout(aboutBox);
    aboutBox->addWidget(new QLabel(tr("About Us:"), aboutRow));
    // Each link calls the given SettingViewModel member on click. All share the object name
    // "protocol", so the sheet styles them alike.
    auto addLink = [this, aboutRow, aboutBox](const QString& text, void (SettingViewModel::*open)()) {
        auto* link = new HoveredButton(aboutRow);
        link->setObjectName("protocol");
        link->setText(text);
        connect(link, &QPushButton::clicked, this, [this, open] { (m_viewModel.get()->*open)(); });
        aboutBox->addWidget(link, 0, Qt::AlignLeft);
    };
    addLink(tr("Privacy of Brimwald Cloudphone platform"), &SettingViewModel::openPrivacyPolicy);
    addLink(tr("Server protocol and access of Brimwald Cloudphone platform"), &SettingViewModel::openEula);
    addLink(tr("List of third-party services"), &SettingViewModel::openThirdPartyServices);
    // The stretch here and the one after the last link share any spare height, setting the license
    // link apart from the three above it.
    aboutBox->addStretch();
    addLink(tr("Open Source License"), &SettingViewModel::openOpenSourceLicense);
    aboutBox->addStretch();
    layout->addWidget(aboutRow);

    layout->addStretch();
}

void SettingWindow::setVersion(std::string version)
{
    // A version "1.2.3" shows as "Current Version V1.2.3".
    m_versionLabel->setText(tr("Current Version V%1").arg(QString::fromStdString(version)));
}

void SettingWindow::setExitStrategy(int strategy)
{
    // The search is by item data, not index, so setExitStrategy(2) selects item 1, "Exit
    // application". A code not in the list is logged and the selection is left unchanged.
    const int index = m_strategyCombo->findData(strategy, Qt::UserRole, Qt::MatchExactly);
    if (index < 0) {
        LOG_AS("SettingWindow::setExitStrategy", spdlog::level::err, "unknown strategy data {}", strategy);
        return;
    }
    // Signals are blocked so the change does not run onStrategyComboChanged and send the same
    // value back to the view model. The previous blocking state is restored rather than always
    // unblocking.
    const bool wasBlocked = m_strategyCombo->blockSignals(true);
    m_strategyCombo->setCurrentIndex(index);
    m_strategyCombo->blockSignals(wasBlocked);
}

void SettingWindow::closeWindow()
{
    close();
}

void SettingWindow::showLoading(bool show)
{
    // The loading window comes from the base window; the view model decides when to show and hide
    // it.
    if (show)
        showLoadingWindow(tr("Loading"));
    else
        hideLoadingWindow();
}

void SettingWindow::onStrategyComboChanged()
{
    // The slot sends the item's data, not its index: picking "Ask every time", item 2, sends 0.
    m_viewModel->setExitStrategy(m_strategyCombo->currentData(Qt::UserRole).toInt());
}
