/*
 * A code input with a "Get Sms Code" button inside its frame. The button only emits
 * sigSmsBtnClicked, and the owner starts the cooldown with startCountDown. A timer then ticks once
 * per interval, lowering m_secondsLeft and relabelling the button; when the count reaches zero,
 * the button is re-enabled and the timer stops.
 */
#include "SmsLineEdit.h"

#include <limits>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTimer>

#include "UxDefaultButton.h"

SmsLineEdit::SmsLineEdit(QWidget* parent)
    : QFrame(parent)
{
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &SmsLineEdit::onTimeout);

    // Accepts one to ten digits, so isValid holds for any non-empty all-digit code up to that
    // length.
    m_input.build(this, tr("Please type sms code"), QRegularExpression("[0-9]{1,10}"));
    m_smsBtn = new UxDefaultButton(m_input.bg);
    m_smsBtn->setObjectName("smsbtn");
    m_smsBtn->setFixedSize(100, 35);
    m_input.bgLayout->addWidget(m_smsBtn, 0, Qt::AlignCenter);
    m_input.bgLayout->addSpacing(6);
    updateSmsBtnText();
    connect(m_smsBtn, &QPushButton::clicked, this, &SmsLineEdit::sigSmsBtnClicked);

    connect(m_input.lineEdit, &QLineEdit::textChanged, this, &SmsLineEdit::onTextChanged);
}

bool SmsLineEdit::isValid() const
{
    return m_input.isValid();
}

QString SmsLineEdit::text() const
{
    return m_input.lineEdit->text();
}

void SmsLineEdit::setText(const QString& text)
{
    m_input.lineEdit->setText(text);
}

void SmsLineEdit::setError(const QString& text)
{
    m_input.setError(text);
}

QString SmsLineEdit::errorText() const
{
    return m_input.errorText();
}

bool SmsLineEdit::hasError() const
{
    return m_input.hasError();
}

bool SmsLineEdit::isCountingDown() const
{
    return m_timer->isActive();
}

void SmsLineEdit::startCountDown(int seconds)
{
    // The button's enabled state is what updateSmsBtnText reads to pick its label, so the button
    // is disabled before the label is set.
    m_smsBtn->setDisabled(true);
    // The counter is 16 bits wide: a server's huge cooldown must not wrap
    // into a negative count that never reaches 0.
    m_secondsLeft = static_cast<qint16>(std::min<int>(seconds, std::numeric_limits<qint16>::max()));
    m_timer->start(m_countDownInterval);
    updateSmsBtnText();
}

void SmsLineEdit::setCountDownInterval(int ms)
{
    m_countDownInterval = ms;
    // Only a running timer is changed; otherwise the new interval takes effect at the next
    // startCountDown.
    if (m_timer->isActive())
        m_timer->setInterval(ms);
}

void SmsLineEdit::onTimeout()
{
    --m_secondsLeft;
    // With 60 seconds, the 60th tick brings the count to 0, re-enables the button and restores
    // "Get Sms Code". A start of 0 or less ends at the first tick.
    if (m_secondsLeft < 1) {
        m_smsBtn->setEnabled(true);
        m_timer->stop();
    }
    updateSmsBtnText();
}

void SmsLineEdit::updateSmsBtnText()
{
    // The enabled state alone picks the label: enabled shows the request text, disabled shows the
    // remaining seconds.
    if (m_smsBtn->isEnabled())
        m_smsBtn->setText(tr("Get Sms Code"));
    else
        m_smsBtn->setText(tr("retry in %1s").arg(m_secondsLeft));
}

void SmsLineEdit::onTextChanged(QString)
{
    m_input.clearErrorOnEdit();
}
