#pragma once
#include <string>
#include <vector>

#include <QFrame>
#include <QList>
#include <QPointer>

#include "FeedbackViewModel.h"

class QGraphicsOpacityEffect;
class QListWidget;
class QPushButton;

namespace Feedback {

// A selectable entry of the FAQ list. The subclass handles the mouse: on a
// click it checks itself as it needs and then emits sigClicked.
class CheckableItem : public QFrame {
    Q_OBJECT
    Q_PROPERTY(bool checked READ isChecked WRITE setChecked)
    Q_PROPERTY(bool hovered READ isHovered WRITE setHovered)
public:
    explicit CheckableItem(QWidget* parent = nullptr);

    bool isChecked() const { return m_checked; }
    // Stores the flag, re-polishes the item and its direct children when
    // polish-on-change is set, and emits sigChecked (also when unchanged).
    void setChecked(bool checked);

    bool isHovered() const { return m_hovered; }
    // Stores the flag, always re-polishes the item and its direct children,
    // and emits sigHovered (also when unchanged).
    void setHovered(bool hovered);

    bool polishOnChange() const { return m_polishOnChange; }
    void setPolishOnChange(bool on) { m_polishOnChange = on; }

signals:
    void sigClicked(CheckableItem* item);
    void sigChecked(bool checked);
    void sigHovered(bool hovered);

private:
    bool m_checked = false;
    bool m_hovered = false;
    bool m_polishOnChange = false;
};

// One question of the FAQ list as a button: the title elided to the button,
// whole in the tooltip; dimmed (opacity 0.7) unless checked, pointed at or
// held down.
class ButtonItem : public CheckableItem {
    Q_OBJECT
public:
    explicit ButtonItem(FAQItem item, QWidget* parent = nullptr);

    const FAQItem& item() const { return m_item; }
    QPushButton* button() const { return m_button; }
    qreal opacity() const;

    // Width of the button and the font its title is elided with.
    static constexpr int kButtonWidth = 200;
    static QFont titleFont();

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setOpacityUnlessChecked(qreal opacity);

    FAQItem m_item;
    QPushButton* m_button = nullptr;
    QGraphicsOpacityEffect* m_effect = nullptr;
};

// Single choice among items (not owned): the clicked item becomes current
// and the previous one is unchecked.
class ItemGroup : public QObject {
    Q_OBJECT
public:
    explicit ItemGroup(QObject* parent = nullptr);

    void addItem(CheckableItem* item);
    void clear();
    CheckableItem* currentItem() const { return m_current; }
    QList<CheckableItem*> items() const;

signals:
    void itemChecked(CheckableItem* item);

public slots:
    void onItemChecked(CheckableItem* item);

private:
    QList<QPointer<CheckableItem>> m_items;
    QPointer<CheckableItem> m_current;
};

// The question titles, one 38 px row each. Opening a title reports its id
// and its answer.
class FAQList : public QFrame {
    Q_OBJECT
public:
    explicit FAQList(QWidget* parent = nullptr);

    // Replaces the rows; the first answer is reported at once, with no title
    // checked.
    void setFAQs(std::vector<FAQItem> items);

    const std::vector<FAQItem>& faqs() const { return m_items; }
    QListWidget* listWidget() const { return m_list; }
    ItemGroup* group() const { return m_group; }
    // The row's button, or null.
    ButtonItem* buttonAt(int row) const;

    static constexpr int kRowHeight = 38;

signals:
    void sigUpdateContent(std::string content);
    void sigFAQClicked(std::string id);

private:
    void addRow(const FAQItem& item);

    QListWidget* m_list = nullptr;
    ItemGroup* m_group = nullptr;
    std::vector<FAQItem> m_items;
};

}
