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

namespace {

// Spaces mean nothing in a number or a code, and people paste them ("407 754",
// "138 0013 8000"): they are taken out before the pattern is checked, so that
// pasted text is kept without them just as a typed space is dropped.
class SpaceFreeValidator : public QRegularExpressionValidator {
public:
    using QRegularExpressionValidator::QRegularExpressionValidator;

    State validate(QString& input, int& pos) const override
    {
        QString kept;
        kept.reserve(input.size());
        int removedBeforeCursor = 0;
        for (int i = 0; i < input.size(); ++i) {
            if (!input.at(i).isSpace())
                kept += input.at(i);
            else if (i < pos)
                ++removedBeforeCursor;
        }
        input = kept;
        pos -= removedBeforeCursor;
        return QRegularExpressionValidator::validate(input, pos);
    }
};

}

void InputFrameParts::build(QFrame* owner, const QString& placeholder, const QRegularExpression& accepted)
{
    auto* layout = newVBoxLayout();
    owner->setLayout(layout);

    bg = new QFrame(owner);
    bg->setObjectName("bg");
    bg->setFixedHeight(52);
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
    lineEdit->setValidator(new SpaceFreeValidator(accepted, lineEdit));
    bgLayout->addWidget(lineEdit);
    layout->addWidget(bg);

    errmsg = new QLabel(owner);
    errmsg->setObjectName("errmsg");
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
    if (hasError())
        setError(QString());
}
