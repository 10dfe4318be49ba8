#include "UpgradeWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTextDocument>
#include <QVBoxLayout>

#include "OutsideHtml.h"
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

namespace {

// The server's release notes as the label shows them: their own formatting
// and line breaks, and nothing that loads, links or runs. Plain notes keep
// their lines and their spaces (leading ones and runs, as typed); the result
// always reads as rich text.
QString notesText(const QString& notes)
{
    if (Qt::mightBeRichText(notes))
        return QStringLiteral("<span>%1</span>").arg(Util::inertRichText(notes));
    QString escaped = notes.toHtmlEscaped();
    escaped.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    escaped.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return QStringLiteral("<span style=\"white-space: pre-wrap\">%1</span>").arg(escaped);
}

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
    contentLayout->setContentsMargins(12, 24, 12, 12);
    contentLayout->setSpacing(12);

    auto* scroll = new QScrollArea(content);
    scroll->setFixedSize(438, 198);
    scroll->setContentsMargins(0, 0, 0, 0);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    m_tips = new QLabel(scroll);
    m_tips->setObjectName("tips");
    m_tips->setFixedWidth(418);
    m_tips->setWordWrap(true);
    scroll->setWidget(m_tips);
    // Only once in the scroll area: moving there restyles the label while it
    // is still lower than its margins, which drops them.
    m_tips->setContentsMargins(18, 18, 18, 18);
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

void UpgradeWindow::setTips(std::string tips)
{
    m_tips->setText(notesText(QString::fromStdString(tips)));
}

void UpgradeWindow::closeEvent(QCloseEvent* event)
{
    // A forced upgrade cannot be dismissed: closing it ends the client.
    if (m_force)
        QCoreApplication::exit(0);
    ZorBaseWindow::closeEvent(event);
}
