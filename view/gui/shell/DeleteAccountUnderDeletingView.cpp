/*
 * Builds the scene shown when the account is already under deletion. It shows the
 * "under_deleting_msg" open parameter, or a default text, above two buttons: "Cancel Deletion" and
 * one that closes the window. Cancelling first asks for confirmation through showMessageBox and
 * calls the view model's cancelDeletion only when the dialog is accepted. closeView, the delegate
 * method the view model can call, emits sigClose, and setupUi runs before init.
 */
#include "DeleteAccountUnderDeletingView.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "UxDefaultButton.h"
#include "ViewHelpers.h"

DeleteAccountUnderDeletingView::DeleteAccountUnderDeletingView(OpenParams params, QWidget* parent)
    : ZorBaseView(parent, std::move(params))
    , m_viewModel(std::make_shared<DeleteAccountUnderDeletingViewModel>(this))
{
    setupUi();
    m_viewModel->init(initParams());
}

DeleteAccountUnderDeletingView::~DeleteAccountUnderDeletingView() = default;

void DeleteAccountUnderDeletingView::setupUi()
{
    loadStyleSheet(":/style/deleteaccountunderdeletingview.qss");
    auto* layout = newVBoxLayout();
    layout->setContentsMargins(70, 75, 70, 20);
    setLayout(layout);

    QString message;
    // A missing key and an empty value both fall back to the default text.
    const auto it = initParams().find("under_deleting_msg");
    if (it != initParams().end())
        message = QString::fromStdString(it->second);
    auto* content = new QLabel(this);
    content->setObjectName("content");
    // The message is the server's text: shown as it is, never as markup.
    content->setTextFormat(Qt::PlainText);
    content->setWordWrap(true);
    content->setAlignment(Qt::AlignTop);
    content->setText(message.isEmpty() ? tr("This account is in the locked period for cancellation.") : message);
    layout->addWidget(content);

    auto* buttons = newHBoxLayout();
    buttons->setContentsMargins(60, 0, 60, 0);
    auto* cancelBtn = new UxDefaultButton(this);
    cancelBtn->setObjectName("cancelDeleteBtn");
    cancelBtn->setText(tr("Cancel Deletion"));
    cancelBtn->setFixedHeight(25);
    cancelBtn->setMinimumWidth(97);
    connect(cancelBtn, &QPushButton::clicked, this, &DeleteAccountUnderDeletingView::onCancelDeleteClicked);
    buttons->addWidget(cancelBtn);
    buttons->addStretch();
    auto* reloginBtn = new UxDefaultButton(this);
    reloginBtn->setObjectName("reloginBtn");
    reloginBtn->setText(tr("Login to another account"));
    reloginBtn->setFixedHeight(25);
    reloginBtn->setMinimumWidth(97);
    // "Login to another account" only emits sigClose; the window closes and nothing else happens
    // here.
    connect(reloginBtn, &QPushButton::clicked, this, &DeleteAccountUnderDeletingView::sigClose);
    buttons->addWidget(reloginBtn);
    layout->addLayout(buttons);
}

void DeleteAccountUnderDeletingView::onCancelDeleteClicked()
{
    // If showMessageBox returns null or something that is not a QDialog, nothing is connected and
    // the deletion is never cancelled.
    auto* dialog = qobject_cast<QDialog*>(
        showMessageBox(tr("Are you sure you want to cancel the account cancellation?").toStdString()));
    if (!dialog)
        return;
    // Only acceptance triggers cancelDeletion; rejecting the dialog does nothing. With this view
    // as context, the connection is dropped if the view is destroyed first.
    connect(dialog, &QDialog::accepted, this, [this] {
        // Closing the window may delete this view: keep the view model alive
        // for the rest of the call.
        auto viewModel = m_viewModel;
        viewModel->cancelDeletion();
    });
}

void DeleteAccountUnderDeletingView::closeView()
{
    // Lets the view model close the window through the same signal as the button.
    Q_EMIT sigClose();
}
