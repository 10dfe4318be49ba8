#include "UpgradeWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "UxDefaultButton.h"
#include "ViewHelpers.h"

QWidget* newUpgradeTitleBar(ZorBaseWindow* window)
{
    DialogTitleBarLook look;
    look.barName = QStringLiteral("title");
    look.labelName = QStringLiteral("title");
    look.closeAlignment = Qt::AlignCenter;
    return newDialogTitleBar(window, UpgradeWindow::tr("Upgrade"), look);
}

UpgradeWindow::UpgradeWindow(OpenParams params)
    : ZorBaseWindow(std::move(params), false)
    , m_viewModel(std::make_shared<UpgradeViewModel>(this))
{
    setupUi();
    m_viewModel->init(initParams());
}

UpgradeWindow::~UpgradeWindow() = default;

void UpgradeWindow::setupUi()
{
    loadStyleSheet(":/style/upgradewindow.qss");
    setFixedSize(462, 308);
    setWindowModality(Qt::ApplicationModal);

    QVBoxLayout* mainLayout = newVBoxLayout();
    setLayout(mainLayout);
    mainLayout->addWidget(newUpgradeTitleBar(this));

    auto* content = new QWidget(this);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(12, 16, 12, 12);
    contentLayout->setSpacing(12);

    // Which version is offered, above what it brings.
    m_version = new QLabel(content);
    m_version->setObjectName("version");
    m_version->setFixedHeight(20);
    m_version->setTextFormat(Qt::PlainText);
    contentLayout->addWidget(m_version);

    auto* scroll = new QScrollArea(content);
    scroll->setFixedSize(438, 180);
    scroll->setContentsMargins(0, 0, 0, 0);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    m_tips = new QLabel(scroll);
    m_tips->setObjectName("tips");
    // Their padding is in the sheet: a sheet that styles a label drops
    // contents margins set here.
    m_tips->setFixedWidth(418);
    m_tips->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_tips->setWordWrap(true);
    // Release notes come from the server: never read as rich text.
    m_tips->setTextFormat(Qt::PlainText);
    scroll->setWidget(m_tips);
    contentLayout->addWidget(scroll);

    QHBoxLayout* buttons = newHBoxLayout();
    m_skip = new UxDefaultButton(content);
    m_skip->setObjectName("skip");
    m_skip->setText(tr("Skip"));
    m_skip->setFixedSize(96, 24);
    connect(m_skip, &QPushButton::clicked, this, &QWidget::close);
    buttons->addWidget(m_skip);
    auto* upgrade = new UxDefaultButton(content);
    upgrade->setObjectName("upgrade");
    upgrade->setText(tr("Upgrade now"));
    upgrade->setFixedSize(96, 24);
    connect(upgrade, &QPushButton::clicked, this, [this]() { m_viewModel->upgradeNow(); });
    buttons->addWidget(upgrade);
    contentLayout->addLayout(buttons);
    mainLayout->addWidget(content);
}

void UpgradeWindow::setForceUpgrade(bool force)
{
    m_force = force;
    if (force)
        m_skip->hide();
}

void UpgradeWindow::setVersionName(std::string name)
{
    m_version->setText(tr("New version: %1").arg(QString::fromStdString(name)));
}

void UpgradeWindow::setTips(std::string tips)
{
    m_tips->setText(QString::fromStdString(tips));
}

void UpgradeWindow::closeEvent(QCloseEvent* event)
{
    // A forced upgrade cannot be dismissed: closing it ends the client.
    if (m_force)
        QCoreApplication::exit(0);
    ZorBaseWindow::closeEvent(event);
}
