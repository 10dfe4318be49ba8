#pragma once
// The quantity field of the payment page: a click selects the whole number,
// and only a positive whole number without a leading zero is accepted. The
// page applies the minimum and the maximum.
#include <QLineEdit>
#include <QRegExpValidator>

namespace Payment {

class PayLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit PayLineEdit(QWidget* parent = nullptr);

Q_SIGNALS:
    void sigFocusOut();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

class PayEditValidator : public QRegExpValidator {
    Q_OBJECT
public:
    explicit PayEditValidator(QObject* parent = nullptr);
    // An empty text becomes "1".
    void fixup(QString& input) const override;
};

}
