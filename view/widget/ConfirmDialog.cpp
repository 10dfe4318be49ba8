/*
 * Builds the whole dialog in its constructor from a ConfirmDialogParam. A frame inside a
 * frameless, translucent window holds a title, the message, an optional "Do not remind" box and
 * the buttons, each styled by object name from the dialog's style sheet. Any empty text falls back
 * to a translated default.
 */
#include "ConfirmDialog.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QVariant>

#include "UxDefaultButton.h"
#include "ViewHelpers.h"

ConfirmDialog::ConfirmDialog(ConfirmDialogParam param, QWidget* parent)
    : QDialog(parent)
{
    loadWidgetStyleSheet(this, ":/style/confirmdialog.qss");
    // Without a native frame, the inner frame drawn by the style sheet is all the user sees; the
    // translucent background leaves only that frame painted.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setMinimumSize(300, 200);

    auto* outer = newHBoxLayout();
    auto* frame = new QFrame(this);
    outer->addWidget(frame);
    setLayout(outer);
    auto* column = newVBoxLayout();
    frame->setLayout(column);

    // Messages often carry server text: never let it be read as markup.
    auto* title = new QLabel(frame);
    title->setObjectName("titlebar");
    title->setTextFormat(Qt::PlainText);
    title->setText(param.title.isEmpty() ? tr("Confirm") : param.title);
    title->setFixedHeight(32);
    column->addWidget(title);

    m_content = new QLabel(frame);
    m_content->setObjectName("content");
    m_content->setTextFormat(Qt::PlainText);
    m_content->setWordWrap(true);
    // Lets the user copy a link or a path the message shows.
    m_content->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_content->setText(param.content);
    column->addWidget(m_content);

    if (param.showNoMoreRemind) {
        column->addSpacing(18);
        auto* row = newHBoxLayout();
        row->addSpacing(14);
        m_noMoreRemind = new QCheckBox(tr("Do not remind"), frame);
        m_noMoreRemind->setObjectName("noMoreCkb");
        // QCheckBox::clicked fires only on user clicks, so a state change made in code sends no
        // sigNoMoreRemind.
        connect(m_noMoreRemind, &QCheckBox::clicked, this, &ConfirmDialog::sigNoMoreRemind);
        row->addWidget(m_noMoreRemind);
        column->addLayout(row);
        column->addSpacing(12);
    }

    auto* buttons = newHBoxLayout();
    buttons->setContentsMargins(0, 15, 0, 15);
    // Cancel is added first, so it sits to the left of OK; without it OK stands alone, and Escape
    // still rejects the dialog.
    if (param.showCancel) {
        auto* cancel = new UxDefaultButton(frame);
        cancel->setObjectName("cancel");
        cancel->setFixedSize(97, 25);
        cancel->setText(param.cancelText.isEmpty() ? tr("Cancel") : param.cancelText);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        buttons->addWidget(cancel, 0, Qt::AlignCenter);
    }
    auto* ok = new UxDefaultButton(frame);
    ok->setObjectName("ok");
    // A dynamic property the style sheet can select on, to mark OK as the main action.
    ok->setProperty("highlight", param.highlightOk);
    ok->setFixedSize(97, 25);
    ok->setText(param.okText.isEmpty() ? tr("OK") : param.okText);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(ok, 0, Qt::AlignCenter);
    column->addLayout(buttons);
}
