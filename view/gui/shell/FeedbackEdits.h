#pragma once
#include <QFrame>
#include <QLineEdit>
#include <QTextEdit>

namespace Feedback {

// The description editor: reports focus changes before handling them.
class BaseTextEdit : public QTextEdit {
    Q_OBJECT
public:
    explicit BaseTextEdit(QWidget* parent = nullptr);

signals:
    void FocusIn();
    void FocusOut();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

// The box around the description editor; the sheet draws it by "focused".
class TextEditWidget : public QFrame {
    Q_OBJECT
    Q_PROPERTY(bool focused READ isFocused WRITE setFocused)
public:
    explicit TextEditWidget(QWidget* parent = nullptr);

    bool isFocused() const { return m_focused; }
    // Stores the flag and re-polishes the box and its direct children.
    void setFocused(bool focused);

private:
    bool m_focused = false;
};

// The contact editor; "focused" follows its keyboard focus.
class BaseLineEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(bool focused READ isFocused WRITE setFocused)
public:
    explicit BaseLineEdit(QWidget* parent = nullptr);

    bool isFocused() const { return m_focused; }
    // Stores the flag and re-polishes the editor and its direct children.
    void setFocused(bool focused);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool m_focused = false;
};

}
