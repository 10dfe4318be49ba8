#pragma once
#include <QFrame>

#include "InputFrameParts.h"

class QTimer;
class UxDefaultButton;

// The login window's SMS-code input: an icon, a line edit for one to ten
// digits, the "get code" button with its countdown, and an error text under
// it (the "bg" frame's "error" property as in PhoneLineEdit).
class SmsLineEdit : public QFrame {
    Q_OBJECT
public:
    // One countdown step, in ms.
    static constexpr int kDefaultCountDownInterval = 1000;

    explicit SmsLineEdit(QWidget* parent = nullptr);

    bool isValid() const;
    QString text() const;
    void setText(const QString& text);
    void setError(const QString& text);

    // Disables the code button and counts the seconds down on it, one step
    // per interval; at 0 the button is enabled again.
    void startCountDown(int seconds);
    // "Get Sms Code" while the button is enabled, else "retry in %1s".
    void updateSmsBtnText();

    // The length of one countdown step (the product's 1000 ms by default).
    void setCountDownInterval(int ms);
    int countDownInterval() const { return m_countDownInterval; }

    UxDefaultButton* smsButton() const { return m_smsBtn; }
    QLineEdit* lineEdit() const { return m_input.lineEdit; }
    QString errorText() const;
    bool hasError() const;
    int secondsLeft() const { return m_secondsLeft; }
    bool isCountingDown() const;

Q_SIGNALS:
    void sigSmsBtnClicked();

public Q_SLOTS:
    void onTimeout();
    void onTextChanged(QString text);

private:
    UxDefaultButton* m_smsBtn = nullptr;
    QTimer* m_timer = nullptr;
    qint16 m_secondsLeft = 60;
    InputFrameParts m_input;
    int m_countDownInterval = kDefaultCountDownInterval;
};
