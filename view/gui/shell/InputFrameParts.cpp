/*
 * Lays out the input frame parts on their owner. The error state is kept as the dynamic property
 * "error" on the bg frame, so the style sheet can draw it and hasError can read it back.
 */
#include "InputFrameParts.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "ViewHelpers.h"

void InputFrameParts::build(QFrame* owner, const QString& placeholder, const QRegularExpression& accepted)
{
    auto* layout = newVBoxLayout();
    owner->setLayout(layout);

    bg = new QFrame(owner);
    bg->setObjectName("bg");
    bg->setFixedHeight(52);
    // Set before the first polish, so the sheet's "error" selector has a value to match from the
    // start.
    bg->setProperty("error", false);
    bgLayout = newHBoxLayout();
    bg->setLayout(bgLayout);

    auto* iconLayout = new QGridLayout();
    iconLayout->setContentsMargins(17, 15, 17, 15);
    auto* icon = new QLabel(bg);
    icon->setObjectName("icon");
    icon->setFixedSize(18, 22);
    iconLayout->addWidget(icon);
    bgLayout->addLayout(iconLayout);

    lineEdit = new QLineEdit(bg);
    lineEdit->setPlaceholderText(placeholder);
    // The validator's parent is the line edit, which owns and deletes it.
    lineEdit->setValidator(new QRegularExpressionValidator(accepted, lineEdit));
    bgLayout->addWidget(lineEdit);
    layout->addWidget(bg);

    errmsg = new QLabel(owner);
    errmsg->setObjectName("errmsg");
    // Plain text, so an error message is never read as markup.
    errmsg->setTextFormat(Qt::PlainText);
    layout->addWidget(errmsg);
}

bool InputFrameParts::isValid() const
{
    return lineEdit->hasAcceptableInput();
}

void InputFrameParts::setError(const QString& text)
{
    bg->setProperty("error", !text.isEmpty());
    errmsg->setText(text);
    // Qt style sheets don't re-evaluate property selectors when a dynamic property changes, so the
    // frame is repolished after the change.
    repolish(bg);
}

QString InputFrameParts::errorText() const
{
    return errmsg->text();
}

bool InputFrameParts::hasError() const
{
    return bg->property("error").toBool();
}

void InputFrameParts::clearErrorOnEdit()
{
    // Checks first, so ordinary typing with no error shown costs no repolish.
    if (hasError())
        setError(QString());
}
