#pragma once
#include <QFrame>

// Base of the selectable rows and cards that CheckItemGroup and ItemGroup
// manage. A subclass handles the mouse itself: on a click it sets its flags
// as it needs (through setChecked for the checked flag) and then emits
// sigClicked with itself. Style sheets select on [checked="true"].
class CheckableItem : public QFrame {
    Q_OBJECT
    Q_PROPERTY(bool checked READ isChecked WRITE setChecked)
public:
    explicit CheckableItem(QWidget* parent = nullptr);

    bool isChecked() const { return m_checked; }
    // Stores the flag, re-polishes the item and its descendants when
    // polish-on-change is set, and emits sigChecked (also when unchanged).
    void setChecked(bool checked);

    // Whether setChecked re-applies the style sheet (for items whose look the
    // sheet selects by "checked").
    bool polishOnChange() const { return m_polishOnChange; }
    void setPolishOnChange(bool on) { m_polishOnChange = on; }

    // False for a row that cannot be checked; CheckItemGroup files such rows
    // as disabled when they are added.
    bool isItemEnabled() const { return m_enabled; }
    void setItemEnabled(bool enabled) { m_enabled = enabled; }

signals:
    void sigClicked(CheckableItem* item);
    void sigChecked(bool checked);

protected:
    bool m_checked = false;
    bool m_polishOnChange = false;
    bool m_enabled = true;
};
