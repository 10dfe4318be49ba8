#pragma once
#include <QList>
#include <QObject>

class CheckableItem;

// Multiple selection among CheckableItems (not owned). An owner's
// select-all state is: all items = checked items + disabled items.
class CheckItemGroup : public QObject {
    Q_OBJECT
public:
    explicit CheckItemGroup(QObject* parent = nullptr);

    // Lists the item (as disabled too when its enabled flag is false) and
    // follows its sigClicked.
    void addItem(CheckableItem* item);
    // Forgets every item: all three lists are emptied, so that the select-all
    // rule holds again for the rows added after a reload.
    void clear();

    const QList<CheckableItem*>& allItems() const { return m_all; }
    const QList<CheckableItem*>& checkedItems() const { return m_checked; }
    const QList<CheckableItem*>& disabledItems() const { return m_disabled; }

signals:
    void itemChecked(CheckableItem* item);

public slots:
    void onItemChecked(CheckableItem* item);

private:
    QList<CheckableItem*> m_all;
    QList<CheckableItem*> m_checked;
    QList<CheckableItem*> m_disabled;
};
