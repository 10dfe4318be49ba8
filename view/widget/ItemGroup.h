#pragma once
#include <QList>
#include <QObject>

class CheckableItem;

// Single selection among CheckableItems (not owned): a click on another
// item unchecks the current one and makes the clicked one current.
class ItemGroup : public QObject {
    Q_OBJECT
public:
    explicit ItemGroup(QObject* parent = nullptr);

    void addItem(CheckableItem* item);
    CheckableItem* currentItem() const { return m_current; }
    const QList<CheckableItem*>& items() const { return m_items; }

signals:
    void itemChecked(CheckableItem* item);

public slots:
    void onItemChecked(CheckableItem* item);

private:
    QList<CheckableItem*> m_items;
    CheckableItem* m_current = nullptr;
};
