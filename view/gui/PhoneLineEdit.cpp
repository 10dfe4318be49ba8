/*
 * Builds a phone-number input: an icon and a QLineEdit inside a 52-px background frame, with an
 * error label underneath. Validity comes only from the line edit's regular-expression validator.
 * Error state lives in the background frame's "error" property: setError writes it, hasError reads
 * it back, and any edit clears a shown error.
 */
#include "PhoneLineEdit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "ViewHelpers.h"

PhoneLineEdit::PhoneLineEdit(QWidget* parent)
    : QFrame(parent)
{
    auto* layout = newVBoxLayout();
    setLayout(layout);

    m_bg = new QFrame(this);
    m_bg->setObjectName("bg");
    m_bg->setFixedHeight(52);
    m_bg->setProperty("error", false);
    auto* bgLayout = newHBoxLayout();
    bgLayout->setContentsMargins(0, 0, 5, 0);
    m_bg->setLayout(bgLayout);

    auto* iconLayout = new QGridLayout();
    iconLayout->setContentsMargins(17, 15, 17, 15);
    auto* icon = new QLabel(m_bg);
    icon->setObjectName("icon");
    icon->setFixedSize(18, 22);
    iconLayout->addWidget(icon);
    bgLayout->addLayout(iconLayout);

    m_lineEdit = new QLineEdit(m_bg);
    m_lineEdit->setPlaceholderText(tr("Please type mobile number"));
    // Only exactly 11 digits whose first digit is not 0 count as acceptable. For example,
    // "12345678901" is valid, "1234" can be typed but leaves isValid false, and a leading 0 or any
    // letter is refused.
    m_lineEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression("[1-9][0-9]{10}"), m_lineEdit));
    bgLayout->addWidget(m_lineEdit);
    layout->addWidget(m_bg);

    m_errmsg = new QLabel(this);
    m_errmsg->setObjectName("errmsg");
    m_errmsg->setTextFormat(Qt::PlainText);
    layout->addWidget(m_errmsg);

    connect(m_lineEdit, &QLineEdit::textChanged, this, &PhoneLineEdit::onTextChanged);
}

bool PhoneLineEdit::isValid() const
{
    return m_lineEdit->hasAcceptableInput();
}

QString PhoneLineEdit::text() const
{
    return m_lineEdit->text();
}

void PhoneLineEdit::setText(const QString& text)
{
    m_lineEdit->setText(text);
}

void PhoneLineEdit::setError(const QString& text)
{
    // Empty text clears the error state and any other text sets it. repolish runs afterwards
    // because the style sheet does not re-read a changed dynamic property by itself.
    m_bg->setProperty("error", !text.isEmpty());
    m_errmsg->setText(text);
    repolish(m_bg);
}

QString PhoneLineEdit::errorText() const
{
    return m_errmsg->text();
}

bool PhoneLineEdit::hasError() const
{
    return m_bg->property("error").toBool();
}

void PhoneLineEdit::onTextChanged(QString)
{
    // The frame is repolished only while an error is shown, so ordinary typing does not restyle it
    // on every keystroke.
    if (m_bg->property("error").toBool())
        setError(QString());
}
