/*
 * Turns the shared InputFrameParts into a mobile-number field. build creates the parts under this
 * frame, with a validator for a nonzero digit followed by ten digits, eleven in all. Every other
 * method forwards to those parts, and any edit clears a shown error.
 */
#include "PhoneLineEdit.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpression>

PhoneLineEdit::PhoneLineEdit(QWidget* parent)
    : QFrame(parent)
{
    m_input.build(this, tr("Please type mobile number"), QRegularExpression("[1-9][0-9]{10}"));
    // Only the right inset is set, leaving 5 pixels after the content.
    m_input.bgLayout->setContentsMargins(0, 0, 5, 0);
    connect(m_input.lineEdit, &QLineEdit::textChanged, this, &PhoneLineEdit::onTextChanged);
}

bool PhoneLineEdit::isValid() const
{
    return m_input.isValid();
}

QString PhoneLineEdit::text() const
{
    return m_input.lineEdit->text();
}

void PhoneLineEdit::setText(const QString& text)
{
    m_input.lineEdit->setText(text);
}

void PhoneLineEdit::setError(const QString& text)
{
    m_input.setError(text);
}

QString PhoneLineEdit::errorText() const
{
    return m_input.errorText();
}

bool PhoneLineEdit::hasError() const
{
    return m_input.hasError();
}

void PhoneLineEdit::onTextChanged(QString)
{
    // Runs on every text change, whether typed or made through setText, so setting text also
    // clears an error.
    m_input.clearErrorOnEdit();
}
