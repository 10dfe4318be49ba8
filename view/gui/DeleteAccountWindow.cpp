/*
 * Runs the account-deletion window: a fixed 650 by 400 frame with a title bar above a stack of
 * four scene pages. The scene constants double as stack indices, and switchScene moves the stack
 * and retitles the window in one step. Every page's close signal closes the window. The rules and
 * SMS pages each advance one scene on continue: Rules, then SmsConfirmation, then DeleteSubmitted.
 * UnderDeleting is reached only when the open parameters ask for it.
 */
#include "DeleteAccountWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "DeleteAccountDeleteSubmittedView.h"
#include "DeleteAccountRulesView.h"
#include "DeleteAccountSmsConfirmationView.h"
#include "DeleteAccountUnderDeletingView.h"
#include "UxDefaultButton.h"
#include "ViewHelpers.h"

DeleteAccountWindow::DeleteAccountWindow(OpenParams params)
    : ZorBaseWindow(std::move(params), false)
    , m_viewModel(std::make_shared<DeleteAccountViewModel>(this))
{
    // setupUi must run first, because switchScene dereferences the stack and the title label that
    // setupUi creates.
    setupUi();
    const auto it = initParams().find("scene");
    // A "scene" parameter equal to "under_deleting" opens the under-deleting page; a missing or
    // different value opens the rules page.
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

    auto* titlebar = new QWidget(this);
    titlebar->setObjectName("titlebar");
    titlebar->setFixedHeight(32);
    auto* titleLayout = new QHBoxLayout(titlebar);
    titleLayout->setContentsMargins(24, 0, 24, 0);
    m_title = new QLabel(titlebar);
    m_title->setObjectName("title");
    titleLayout->addWidget(m_title);
    titleLayout->addStretch();
    auto* closeBtn = new UxDefaultButton(titlebar);
    closeBtn->setObjectName("closebtn");
    closeBtn->setFixedSize(13, 13);
    connect(closeBtn, &QPushButton::clicked, this, &QWidget::close);
    titleLayout->addWidget(closeBtn);
    setTitleWidget(titlebar);
    layout->addWidget(titlebar);

    m_stack = new QStackedWidget(this);
    auto* rules = new DeleteAccountRulesView({});
    auto* sms = new DeleteAccountSmsConfirmationView({});
    auto* submitted = new DeleteAccountDeleteSubmittedView({});
    // Only this page receives the window's open parameters; the other pages start with empty ones.
    auto* underDeleting = new DeleteAccountUnderDeletingView(initParams());
    // Inserting by scene constant puts each page at the index that switchScene later selects.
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
    default:
        // An unknown scene leaves both the page and the title unchanged.
        return;
    }
    m_stack->setCurrentIndex(scene);
    m_title->setText(title);
}

int DeleteAccountWindow::currentScene() const
{
    return m_stack->currentIndex();
}
