/*
 * PayLineEdit selects its whole text just after it gains focus and emits sigFocusOut after it
 * loses focus. PayEditValidator accepts only digit strings that start with 1 to 9, and its fixup
 * turns empty text into "1".
 */
#include "PaymentQuantityEdit.h"

#include <QPointer>
#include <QTimer>

namespace Payment {

PayLineEdit::PayLineEdit(QWidget* parent)
    : QLineEdit(parent)
{
}

void PayLineEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // After the click that gave the focus has placed the cursor.
    QPointer<PayLineEdit> self(this);
    // A zero-delay call runs after the current event is handled, so the press that placed the
    // cursor cannot undo the selection; the QPointer skips the call if the field is gone by then.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->selectAll();
    });
}

void PayLineEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    Q_EMIT sigFocusOut();
}

PayEditValidator::PayEditValidator(QObject* parent)
    : QRegExpValidator(QRegExp(QStringLiteral("[1-9]\\d*"), Qt::CaseSensitive), parent)
{
}

void PayEditValidator::fixup(QString& input) const
{
    // Any non-empty text is left unchanged.
    if (input.isEmpty())
        input = QStringLiteral("1");
}

}
