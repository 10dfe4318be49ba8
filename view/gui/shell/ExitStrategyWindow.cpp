/*
 * Builds an application-modal dialog that asks whether closing should hide the app to the tray or
 * exit it, with a separate "remember" toggle. Nothing is applied until OK: onOKBtnClicked reads
 * the radio buttons, calls at most one of minimizeToTray or exitApplication on the view model with
 * the remember flag, and then closes. "Return" closes without calling the view model.
 */
#include "ExitStrategyWindow.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "UxDefaultButton.h"
#include "ViewHelpers.h"

ExitStrategyWindow::ExitStrategyWindow(OpenParams params)
    : ZorBaseWindow(std::move(params), false)
    , m_viewModel(std::make_shared<ExitStrategyViewModel>(this))
{
    setupUi();
    m_viewModel->init(initParams());
}

ExitStrategyWindow::~ExitStrategyWindow() = default;

void ExitStrategyWindow::setupUi()
{
    loadStyleSheet(":/style/exitstrategywindow.qss");
    setFixedSize(448, 273);
    // Application-modal: other windows of the app take no input until this one closes.
    setWindowModality(Qt::ApplicationModal);

    QVBoxLayout* mainLayout = newVBoxLayout();
    setLayout(mainLayout);

    // Drag area only: the question has no caption and no close button.
    auto* titleArea = new QWidget(this);
    titleArea->setFixedHeight(32);
    setTitleWidget(titleArea);
    mainLayout->addWidget(titleArea);

    auto* body = new QWidget(this);
    // This layout is parented to body directly, which also installs it there.
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(45, 14, 45, 0);
    bodyLayout->setSpacing(18);

    auto* label = new QLabel(tr("Please select what to do when clicking close button"), body);
    label->setObjectName("lbl");
    bodyLayout->addWidget(label);

    // Both choices share one parent, so exactly one of them is checked.
    m_toTray = new QRadioButton(tr("Minimize to system tray"), body);
    m_toTray->setObjectName("totraybtn");
    bodyLayout->addWidget(m_toTray);

    m_exitApp = new QRadioButton(tr("Exit application"), body);
    m_exitApp->setObjectName("exitappbtn");
    bodyLayout->addWidget(m_exitApp);
    // Tray is the preselected choice, so OK always has one of the two checked unless code
    // elsewhere changes them.
    m_toTray->setChecked(true);

    bodyLayout->addStretch();

    QHBoxLayout* buttons = newHBoxLayout();
    auto* cancel = new UxDefaultButton(body);
    cancel->setObjectName("cancelbtn");
    cancel->setText(tr("Return"));
    cancel->setFixedSize(98, 26);
    // Closing here leaves both the choice and the remember flag unapplied.
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    buttons->addWidget(cancel);
    buttons->addStretch();
    auto* ok = new UxDefaultButton(body);
    ok->setObjectName("okbtn");
    ok->setText(tr("OK"));
    ok->setFixedSize(98, 26);
    connect(ok, &QPushButton::clicked, this, &ExitStrategyWindow::onOKBtnClicked);
    buttons->addWidget(ok);
    bodyLayout->addLayout(buttons);
    bodyLayout->addSpacing(26);
    mainLayout->addWidget(body);

    // The only button of its parent: it toggles on and off by itself.
    auto* rememberStrip = new QFrame(this);
    rememberStrip->setObjectName("rememberwi");
    rememberStrip->setFixedHeight(36);
    QHBoxLayout* rememberLayout = newHBoxLayout();
    rememberStrip->setLayout(rememberLayout);
    m_remember = new QRadioButton(tr("Remember the current selection"), rememberStrip);
    m_remember->setObjectName("rememberbtn");
    rememberLayout->addWidget(m_remember, 0, Qt::AlignHCenter | Qt::AlignVCenter);
    mainLayout->addWidget(rememberStrip);
}

void ExitStrategyWindow::onOKBtnClicked()
{
    // The same flag goes to whichever action is chosen.
    const bool remember = m_remember->isChecked();
    // The tray choice counts only while its button is visible. If it is hidden, the exit choice is
    // tried next; if that is unchecked too, no action is called but the window still closes.
    if (m_toTray->isChecked() && !m_toTray->isHidden())
        m_viewModel->minimizeToTray(remember);
    else if (m_exitApp->isChecked())
        m_viewModel->exitApplication(remember);
    // Closes in every case, whether or not an action was called.
    close();
}
