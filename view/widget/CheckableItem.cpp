#include "CheckableItem.h"

#include "ViewHelpers.h"

CheckableItem::CheckableItem(QWidget* parent)
    : QFrame(parent)
{
    // Signals and groups carry items by pointer, also through queued and
    // indexed invocation: register the type with the first item.
    static const int registered = qRegisterMetaType<CheckableItem*>();
    Q_UNUSED(registered);
}

void CheckableItem::setChecked(bool checked)
{
    m_checked = checked;
    if (m_polishOnChange)
        polishRecursively(this);
    emit sigChecked(checked);
}
