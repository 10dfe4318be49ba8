#include "DeleteAccountRulesView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "UserSessionModel.h"
#include "UxDefaultButton.h"
#include "ViewHelpers.h"
#include "ZorApplication.h"

DeleteAccountRulesView::DeleteAccountRulesView(OpenParams params, QWidget* parent)
    : ZorBaseView(parent, std::move(params))
    , m_viewModel(std::make_shared<DeleteAccountRulesViewModel>(this))
{
    setupUi();
    m_viewModel->init(initParams());
}

DeleteAccountRulesView::~DeleteAccountRulesView() = default;

void DeleteAccountRulesView::setupUi()
{
    loadStyleSheet(":/style/deleteaccountrulesview.qss");
    auto* layout = newVBoxLayout();
    layout->setContentsMargins(70, 75, 70, 20);
    setLayout(layout);

    // With no session model, phone stays empty and %1 is replaced by nothing, e.g. "your account
    // will".
    QString phone;
    if (auto session = getModel<UserSessionModel>())
        phone = QString::fromStdString(session->userInfo().phone);
    auto* content = new QLabel(this);
    content->setObjectName("content");
    content->setTextFormat(Qt::PlainText);
    content->setWordWrap(true);
    content->setAlignment(Qt::AlignTop);
    content->setText(
        tr("After cancellation, your account %1 will:\n1. be completely deleted, and all data will be "
           "irretrievable.\n2. The data, including any unexpired cloud machines and uploaded file records associated "
           "with this account, will be permanently cleared and no refund will be given.\n3. After successful "
           "cancellation, this phone number cannot be used to register within 30 days.")
            .arg(phone));
    layout->addWidget(content);

    auto* buttons = newHBoxLayout();
    buttons->setContentsMargins(60, 0, 60, 0);
    auto* closeBtn = new UxDefaultButton(this);
    closeBtn->setObjectName("closeBtn");
    closeBtn->setText(tr("Close"));
    closeBtn->setFixedHeight(25);
    closeBtn->setMinimumWidth(97);
    // Signal-to-signal connection: a click re-emits sigClose with no handling in this view.
    connect(closeBtn, &QPushButton::clicked, this, &DeleteAccountRulesView::sigClose);
    buttons->addWidget(closeBtn);
    // The stretch sets the two buttons at opposite ends of the row, inside its 60 px side margins.
    buttons->addStretch();
    auto* continueBtn = new UxDefaultButton(this);
    continueBtn->setObjectName("continueBtn");
    continueBtn->setText(tr("I understand"));
    continueBtn->setFixedHeight(25);
    continueBtn->setMinimumWidth(97);
    connect(continueBtn, &QPushButton::clicked, this, &DeleteAccountRulesView::sigContinue);
    buttons->addWidget(continueBtn);
    layout->addLayout(buttons);
}
