/*
 * Keeps three lists of the items it is given (all, disabled, checked) and updates the checked list
 * from each item's click, then passes the click on as itemChecked.
 */
#include "CheckItemGroup.h"

#include "CheckableItem.h"

CheckItemGroup::CheckItemGroup(QObject* parent)
    : QObject(parent)
{
}

void CheckItemGroup::addItem(CheckableItem* item)
{
    if (!item)
        return;
    if (!item->isItemEnabled())
        m_disabled.append(item);
    m_all.append(item);
    connect(item, &CheckableItem::sigClicked, this, &CheckItemGroup::onItemChecked);
}

void CheckItemGroup::clear()
{
    for (CheckableItem* item : qAsConst(m_all))
        disconnect(item, nullptr, this, nullptr);
    m_all.clear();
    m_checked.clear();
    m_disabled.clear();
}

void CheckItemGroup::onItemChecked(CheckableItem* item)
{
    if (!item)
        return;
    if (item->isChecked()) {
        // A repeated click on an item already listed as checked emits nothing; an uncheck always
        // re-emits, even for an item that was not listed.
        if (m_checked.contains(item))
            return;
        m_checked.append(item);
    } else {
        m_checked.removeAll(item);
    }
    emit itemChecked(item);
}
