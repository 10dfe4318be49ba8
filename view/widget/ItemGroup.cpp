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
    // A deleted item must not stay current.
    connect(item, &QObject::destroyed, this, [this](QObject* gone) {
        m_items.removeAll(static_cast<CheckableItem*>(gone));
        if (m_current == gone)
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
