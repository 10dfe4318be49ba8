/*
 * Builds the "request submitted" scene: an icon and a plain-text notice side by side, a stretch,
 * then one centred button. The button goes through closeView, which is also the delegate method
 * the view model can call, so both routes end in sigClose. The view model is created with this
 * view as its delegate and initialised only after setupUi, so any delegate call made during init
 * finds the widgets already built.
 */
#include "DeleteAccountDeleteSubmittedView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "UxDefaultButton.h"
#include "ViewHelpers.h"

DeleteAccountDeleteSubmittedView::DeleteAccountDeleteSubmittedView(OpenParams params, QWidget* parent)
    : ZorBaseView(parent, std::move(params))
    , m_viewModel(std::make_shared<DeleteAccountDeleteSubmittedViewModel>(this))
{
    setupUi();
    m_viewModel->init(initParams());
}

DeleteAccountDeleteSubmittedView::~DeleteAccountDeleteSubmittedView() = default;

void DeleteAccountDeleteSubmittedView::setupUi()
{
    loadStyleSheet(":/style/deleteaccountdeletesubmittedview.qss");
    auto* layout = newVBoxLayout();
    // Same outer margins as the rules scene, so the text stays in the same place when the window
    // switches between them.
    layout->setContentsMargins(70, 75, 70, 20);
    setLayout(layout);

    auto* row = newHBoxLayout();
    row->setContentsMargins(60, 0, 60, 0);
    row->setSpacing(10);
    auto* icon = new QLabel(this);
    icon->setObjectName("iconLbl");
    // No text or pixmap is set on this label here; the fixed 25x25 size keeps the row's layout
    // steady whatever the sheet draws for "iconLbl".
    icon->setFixedSize(25, 25);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    auto* content = new QLabel(this);
    content->setObjectName("content");
    // Plain text so the translated string is never read as markup; its "\n" still breaks the line.
    content->setTextFormat(Qt::PlainText);
    content->setWordWrap(true);
    content->setAlignment(Qt::AlignTop);
    content->setText(tr("We will review your account cancellation request within 15 days.\nDuring this period, please "
                        "do not log in or use your account to ensure a smooth cancellation process."));
    row->addWidget(content);
    layout->addLayout(row);
    // The stretch pushes the button to the bottom margin however many lines the notice wraps to.
    layout->addStretch();

    auto* btn = new UxDefaultButton(this);
    btn->setObjectName("btn");
    btn->setText(tr("I understand"));
    btn->setFixedHeight(25);
    btn->setMinimumWidth(97);
    // Routed through closeView rather than straight to sigClose, so the button and the view model
    // share one exit path.
    connect(btn, &QPushButton::clicked, this, [this] { closeView(); });
    layout->addWidget(btn, 0, Qt::AlignHCenter);
}

void DeleteAccountDeleteSubmittedView::closeView()
{
    Q_EMIT sigClose();
}
