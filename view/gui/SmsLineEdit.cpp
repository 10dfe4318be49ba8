/*
 * Builds an SMS-code input with a button that requests a code and then counts down before it can
 * be used again. A click on the button only goes out as sigSmsBtnClicked. The owner starts the
 * wait with startCountDown, which disables the button and starts m_timer. Each onTimeout tick
 * lowers m_secondsLeft until the button is enabled again and the timer stops. The button's enabled
 * state also decides its text, so updateSmsBtnText follows every change of it. Errors use the
 * background frame's "error" property and clear on the next edit.
 */
#include "SmsLineEdit.h"

#include <limits>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

#include "UxDefaultButton.h"
#include "ViewHelpers.h"

SmsLineEdit::SmsLineEdit(QWidget* parent)
    : QFrame(parent)
{
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &SmsLineEdit::onTimeout);

    auto* layout = newVBoxLayout();
    setLayout(layout);

    m_bg = new QFrame(this);
    m_bg->setObjectName("bg");
    m_bg->setFixedHeight(52);
    m_bg->setProperty("error", false);
    auto* bgLayout = newHBoxLayout();
    m_bg->setLayout(bgLayout);

    auto* iconLayout = new QGridLayout();
    iconLayout->setContentsMargins(17, 15, 17, 15);
    auto* icon = new QLabel(m_bg);
    icon->setObjectName("icon");
    icon->setFixedSize(18, 22);
    iconLayout->addWidget(icon);
    bgLayout->addLayout(iconLayout);

    m_lineEdit = new QLineEdit(m_bg);
    m_lineEdit->setPlaceholderText(tr("Please type sms code"));
    // One to ten digits count as acceptable. An empty field leaves isValid false, and non-digits
    // are refused.
    m_lineEdit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{1,10}"), m_lineEdit));
    bgLayout->addWidget(m_lineEdit);

    m_smsBtn = new UxDefaultButton(m_bg);
    m_smsBtn->setObjectName("smsbtn");
    m_smsBtn->setFixedSize(100, 35);
    bgLayout->addWidget(m_smsBtn, 0, Qt::AlignCenter);
    bgLayout->addSpacing(6);
    // Sets the idle text, since the button starts out enabled.
    updateSmsBtnText();
    // The click is only forwarded; no countdown starts until someone calls startCountDown.
    connect(m_smsBtn, &QPushButton::clicked, this, &SmsLineEdit::sigSmsBtnClicked);
    layout->addWidget(m_bg);

    m_errmsg = new QLabel(this);
    m_errmsg->setObjectName("errmsg");
    m_errmsg->setTextFormat(Qt::PlainText);
    layout->addWidget(m_errmsg);

    connect(m_lineEdit, &QLineEdit::textChanged, this, &SmsLineEdit::onTextChanged);
}

bool SmsLineEdit::isValid() const
{
    return m_lineEdit->hasAcceptableInput();
}

QString SmsLineEdit::text() const
{
    return m_lineEdit->text();
}

void SmsLineEdit::setText(const QString& text)
{
    m_lineEdit->setText(text);
}

void SmsLineEdit::setError(const QString& text)
{
    m_bg->setProperty("error", !text.isEmpty());
    m_errmsg->setText(text);
    repolish(m_bg);
}

QString SmsLineEdit::errorText() const
{
    return m_errmsg->text();
}

bool SmsLineEdit::hasError() const
{
    return m_bg->property("error").toBool();
}

bool SmsLineEdit::isCountingDown() const
{
    // True from startCountDown until the tick that brings the count below 1.
    return m_timer->isActive();
}

void SmsLineEdit::startCountDown(int seconds)
{
    m_smsBtn->setDisabled(true);
    // The counter is 16 bits wide: a server's huge cooldown must not wrap
    // into a negative count that never reaches 0.
    m_secondsLeft = static_cast<qint16>(std::min<int>(seconds, std::numeric_limits<qint16>::max()));
    // A call while a countdown is running restarts both the count and the timer. Example:
    // startCountDown(3) shows "retry in 3s", the next two ticks show 2s and 1s, and the third tick
    // enables the button again. A count of 0 or less still waits for one tick.
    m_timer->start(m_countDownInterval);
    updateSmsBtnText();
}

void SmsLineEdit::setCountDownInterval(int ms)
{
    m_countDownInterval = ms;
    // A running countdown switches to the new interval at once; otherwise the value only takes
    // effect at the next startCountDown.
    if (m_timer->isActive())
        m_timer->setInterval(ms);
}

void SmsLineEdit::onTimeout()
{
    --m_secondsLeft;
    // The test is below 1 rather than equal to 0, so a count that starts at 0 or below still ends
    // on the first tick.
    if (m_secondsLeft < 1) {
        m_smsBtn->setEnabled(true);
        m_timer->stop();
    }
    updateSmsBtnText();
}

void SmsLineEdit::updateSmsBtnText()
{
    // An enabled button means idle; a disabled one with 45 seconds left reads "retry in 45s".
    if (m_smsBtn->isEnabled())
        m_smsBtn->setText(tr("Get Sms Code"));
    else
        m_smsBtn->setText(tr("retry in %1s").arg(m_secondsLeft));
}

void SmsLineEdit::onTextChanged(QString)
{
    // The frame is repolished only while an error is shown, so ordinary typing does not restyle
    // it.
    if (m_bg->property("error").toBool())
        setError(QString());
}
