/*
 * Hosts the four deletion scenes in a QStackedWidget under one title bar and moves between them.
 * Continue on the rules scene leads to SMS confirmation, continue there leads to the submitted
 * scene, and every scene's sigClose closes the window. The "scene" open parameter picks the
 * starting page. Only the under-deletion view receives the window's parameters; the others get
 * empty ones. switchScene is the single place that changes the page and updates the title with it.
 */
#include "DeleteAccountWindow.h"

#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "DeleteAccountDeleteSubmittedView.h"
#include "DeleteAccountRulesView.h"
#include "DeleteAccountSmsConfirmationView.h"
#include "DeleteAccountUnderDeletingView.h"
#include "ViewHelpers.h"

DeleteAccountWindow::DeleteAccountWindow(OpenParams params)
    : ZorBaseWindow(std::move(params), false)
    , m_viewModel(std::make_shared<DeleteAccountViewModel>(this))
{
    setupUi();
    const auto it = initParams().find("scene");
    // E.g. "scene"="under_deleting" opens page 3 with title "Hint"; a missing key or any other
    // value opens Rules with "Delete Account".
    switchScene(it != initParams().end() && it->second == "under_deleting" ? UnderDeleting : Rules);
    m_viewModel->init(initParams());
}

DeleteAccountWindow::~DeleteAccountWindow() = default;

void DeleteAccountWindow::setupUi()
{
    loadStyleSheet(":/style/deleteaccountwindow.qss");
    setFixedSize(650, 400);
    auto* layout = newVBoxLayout();
    setLayout(layout);

    // switchScene writes through m_title, which is passed here by address, so setupUi must run
    // before the first switchScene.
    QWidget* titleBar = newDialogTitleBar(this, QString(), {}, &m_title);
    // This strip keeps the style's default spacing between its items.
    titleBar->layout()->setSpacing(-1);
    layout->addWidget(titleBar);

    m_stack = new QStackedWidget(this);
    // The views start without a parent; insertWidget hands them to the stack, which then owns
    // them.
    auto* rules = new DeleteAccountRulesView({});
    auto* sms = new DeleteAccountSmsConfirmationView({});
    auto* submitted = new DeleteAccountDeleteSubmittedView({});
    auto* underDeleting = new DeleteAccountUnderDeletingView(initParams());
    // Inserted in enum order so each page index equals its Scene value, which switchScene and
    // currentScene rely on.
    m_stack->insertWidget(Rules, rules);
    m_stack->insertWidget(SmsConfirmation, sms);
    m_stack->insertWidget(DeleteSubmitted, submitted);
    m_stack->insertWidget(UnderDeleting, underDeleting);
    layout->addWidget(m_stack);

    connect(rules, &DeleteAccountRulesView::sigClose, this, &QWidget::close);
    connect(rules, &DeleteAccountRulesView::sigContinue, this, [this] { switchScene(SmsConfirmation); });
    connect(sms, &DeleteAccountSmsConfirmationView::sigClose, this, &QWidget::close);
    connect(sms, &DeleteAccountSmsConfirmationView::sigContinue, this, [this] { switchScene(DeleteSubmitted); });
    connect(submitted, &DeleteAccountDeleteSubmittedView::sigClose, this, &QWidget::close);
    connect(underDeleting, &DeleteAccountUnderDeletingView::sigClose, this, &QWidget::close);
}

void DeleteAccountWindow::switchScene(int scene)
{
    QString title;
    switch (scene) {
    case Rules:
    case SmsConfirmation:
        title = tr("Delete Account");
        break;
    case DeleteSubmitted:
        title = tr("Delete Account Success");
        break;
    case UnderDeleting:
        title = tr("Hint");
        break;
    // Values outside 0-3 return before either the page or the title changes.
    default:
        return;
    }
    m_stack->setCurrentIndex(scene);
    m_title->setText(title);
}

int DeleteAccountWindow::currentScene() const
{
    return m_stack->currentIndex();
}
