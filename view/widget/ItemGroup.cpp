#include "ItemGroup.h"

#include "CheckableItem.h"

ItemGroup::ItemGroup(QObject* parent)
    : QObject(parent)
{
}

void ItemGroup::addItem(CheckableItem* item)
{
    if (!item)
        return;
    m_items.append(item);
    connect(item, &CheckableItem::sigClicked, this, &ItemGroup::onItemChecked);
    // A deleted item must not stay current. By the time "destroyed" arrives
    // only its QObject part is left, so it is never cast back to an item: the
    // pointer taken while it was whole is what gets compared.
    connect(item, &QObject::destroyed, this, [this, item] {
        m_items.removeAll(item);
        if (m_current == item)
            m_current = nullptr;
    });
}

void ItemGroup::onItemChecked(CheckableItem* item)
{
    if (item == m_current)
        return;
    if (m_current)
        m_current->setChecked(false);
    m_current = item;
    emit itemChecked(item);
}
