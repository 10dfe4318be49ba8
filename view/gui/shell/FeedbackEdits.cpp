/*
 * Feedback-form editors whose focus shows in styling. BaseTextEdit emits FocusIn and FocusOut so a
 * listener can set a TextEditWidget's "focused" property, while BaseLineEdit sets its own
 * property. Each setFocused re-polishes, because Qt does not re-evaluate property-based style
 * rules when the value changes.
 */
#include "FeedbackEdits.h"

#include "ViewHelpers.h"

namespace Feedback {

BaseTextEdit::BaseTextEdit(QWidget* parent)
    : QTextEdit(parent)
{
}

void BaseTextEdit::focusInEvent(QFocusEvent* event)
{
    emit FocusIn();
    QTextEdit::focusInEvent(event);
}

void BaseTextEdit::focusOutEvent(QFocusEvent* event)
{
    emit FocusOut();
    QTextEdit::focusOutEvent(event);
}

TextEditWidget::TextEditWidget(QWidget* parent)
    : QFrame(parent)
{
}

void TextEditWidget::setFocused(bool focused)
{
    m_focused = focused;
    // Without the re-polish the box would keep its old focused or unfocused look.
    polishWithChildren(this);
}

BaseLineEdit::BaseLineEdit(QWidget* parent)
    : QLineEdit(parent)
{
}

void BaseLineEdit::setFocused(bool focused)
{
    m_focused = focused;
    polishWithChildren(this);
}

void BaseLineEdit::focusInEvent(QFocusEvent* event)
{
    // The property is set before the base handler runs, so the new look is in place when the
    // editor takes focus.
    setFocused(true);
    QLineEdit::focusInEvent(event);
}

void BaseLineEdit::focusOutEvent(QFocusEvent* event)
{
    // Cleared on every focus loss, whatever the reason.
    setFocused(false);
    QLineEdit::focusOutEvent(event);
}

}
