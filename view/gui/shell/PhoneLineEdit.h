#pragma once
#include <QFrame>

#include "InputFrameParts.h"

// The login window's mobile-number input: an icon, a line edit that takes
// eleven digits (the first not 0) and an error text under it. While an error
// is shown the "bg" frame carries the dynamic property "error" = true, on
// which the sheet draws a red frame; editing clears it.
class PhoneLineEdit : public QFrame {
    Q_OBJECT
public:
    explicit PhoneLineEdit(QWidget* parent = nullptr);

    // The text is a complete number (the validator's acceptable input).
    bool isValid() const;
    QString text() const;
    void setText(const QString& text);
    // An empty text removes the error.
    void setError(const QString& text);

    QLineEdit* lineEdit() const { return m_input.lineEdit; }
    QString errorText() const;
    bool hasError() const;

public Q_SLOTS:
    void onTextChanged(QString text);

private:
    InputFrameParts m_input;
};
