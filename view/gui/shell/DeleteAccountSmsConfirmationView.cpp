/*
 * Builds the SMS confirmation scene and runs the "Get Captcha" countdown. The view model drives
 * the scene through the delegate methods: setPhone and setCaptcha fill the fields, and
 * startCountDown disables the captcha button and starts m_timer. Each timeout calls onCountDown,
 * which lowers m_secondsLeft and relabels the button until the count reaches zero. "Continue
 * Deletion" passes through onSubmit, which requires a code before calling the view model's submit,
 * and only notifyContinue turns the view model's answer into sigContinue.
 */
#include "DeleteAccountSmsConfirmationView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

#include "UINotificationModel.h"
#include "UxDefaultButton.h"
#include "ViewHelpers.h"
#include "ZorApplication.h"
#include "ZorBaseWindow.h"

DeleteAccountSmsConfirmationView::DeleteAccountSmsConfirmationView(OpenParams params, QWidget* parent)
    : ZorBaseView(parent, std::move(params))
    , m_viewModel(std::make_shared<DeleteAccountSmsConfirmationViewModel>(this))
{
    // The timer is parented to the view, so it is destroyed with it, and it is created before
    // setupUi and init so a countdown started during init already has a timer.
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &DeleteAccountSmsConfirmationView::onCountDown);
    setupUi();
    m_viewModel->init(initParams());
}

DeleteAccountSmsConfirmationView::~DeleteAccountSmsConfirmationView() = default;

void DeleteAccountSmsConfirmationView::setupUi()
{
    loadStyleSheet(":/style/deleteaccountsmsconfirmationview.qss");
    auto* layout = newVBoxLayout();
    // Only the bottom margin is set here; the inner content widget carries the 70/75 px margins,
    // so the button row sits outside them.
    layout->setContentsMargins(0, 0, 0, 20);
    setLayout(layout);

    auto* content = new QWidget(this);
    auto* contentLayout = newVBoxLayout();
    contentLayout->setContentsMargins(70, 75, 70, 20);
    content->setLayout(contentLayout);

    auto* textLbl = new QLabel(content);
    textLbl->setObjectName("textLbl");
    textLbl->setAlignment(Qt::AlignCenter);
    textLbl->setWordWrap(true);
    textLbl->setText(tr("You are in the process of deleting your account. To confirm that this is your own "
                        "operation, please complete the security verification"));
    contentLayout->addWidget(textLbl);
    contentLayout->addSpacing(24);

    auto* phoneRow = newHBoxLayout();
    phoneRow->addStretch();
    auto* phoneLbl = new QLabel(tr("Phonenumber"), content);
    phoneLbl->setObjectName("phoneLbl");
    phoneRow->addWidget(phoneLbl);
    phoneRow->addSpacing(12);
    m_phoneLdt = new QLineEdit(content);
    m_phoneLdt->setObjectName("phoneLdt");
    // Read-only: the field changes only through setPhone.
    m_phoneLdt->setReadOnly(true);
    m_phoneLdt->setFixedSize(240, 32);
    phoneRow->addWidget(m_phoneLdt);
    phoneRow->addStretch();
    contentLayout->addLayout(phoneRow);
    contentLayout->addSpacing(12);

    auto* captchaRow = newHBoxLayout();
    captchaRow->addStretch();
    auto* captchaLbl = new QLabel(tr("Captcha"), content);
    captchaLbl->setObjectName("captchaLbl");
    captchaRow->addWidget(captchaLbl);
    captchaRow->addSpacing(12);
    auto* captchaWig = new QWidget(content);
    captchaWig->setObjectName("captchaWig");
    captchaWig->setFixedSize(240, 32);
    auto* captchaWigLayout = newHBoxLayout();
    captchaWig->setLayout(captchaWigLayout);
    m_captchaLdt = new QLineEdit(captchaWig);
    m_captchaLdt->setFixedHeight(32);
    // Typing is limited to 1-10 digits; "12a" cannot be entered. An empty field is still allowed
    // while editing, which onSubmit checks. Text set by setCaptcha through setText is not
    // validated.
    m_captchaLdt->setValidator(
        new QRegularExpressionValidator(QRegularExpression("[0-9]{1,10}"), m_captchaLdt));
    captchaWigLayout->addWidget(m_captchaLdt);
    captchaWigLayout->addSpacing(12);
    m_captchaBtn = new UxDefaultButton(captchaWig);
    m_captchaBtn->setObjectName("captchaBtn");
    m_captchaBtn->setText(tr("Get Captcha"));
    // The button only asks the view model for a code; the countdown starts only when the view
    // model calls startCountDown.
    connect(m_captchaBtn, &QPushButton::clicked, this, [this] { m_viewModel->sendCaptcha(); });
    captchaWigLayout->addWidget(m_captchaBtn);
    captchaRow->addWidget(captchaWig);
    captchaRow->addStretch();
    contentLayout->addLayout(captchaRow);

    layout->addWidget(content);
    layout->addStretch();

    auto* buttons = newHBoxLayout();
    buttons->setContentsMargins(130, 0, 130, 0);
    auto* closeBtn = new UxDefaultButton(this);
    closeBtn->setObjectName("closeBtn");
    closeBtn->setText(tr("Cancel Deletion"));
    closeBtn->setFixedHeight(25);
    closeBtn->setMinimumWidth(97);
    connect(closeBtn, &QPushButton::clicked, this, &DeleteAccountSmsConfirmationView::sigClose);
    buttons->addWidget(closeBtn);
    buttons->addStretch();
    auto* continueBtn = new UxDefaultButton(this);
    continueBtn->setObjectName("continueBtn");
    continueBtn->setText(tr("Continue Deletion"));
    continueBtn->setFixedHeight(25);
    continueBtn->setMinimumWidth(97);
    // Not wired to sigContinue: the window should advance only after the view model confirms
    // through notifyContinue.
    connect(continueBtn, &QPushButton::clicked, this, &DeleteAccountSmsConfirmationView::onSubmit);
    buttons->addWidget(continueBtn);
    layout->addLayout(buttons);
}

void DeleteAccountSmsConfirmationView::setPhone(std::string phone)
{
    m_phoneLdt->setText(QString::fromStdString(phone));
}

void DeleteAccountSmsConfirmationView::setCaptcha(std::string captcha)
{
    m_captchaLdt->setText(QString::fromStdString(captcha));
}

void DeleteAccountSmsConfirmationView::startCountDown(int seconds)
{
    // The disabled state is what updateCaptchaBtnText reads to choose the countdown label.
    m_captchaBtn->setDisabled(true);
    m_secondsLeft = seconds;
    // start restarts a running timer, so a second call begins a fresh count at the current
    // interval.
    m_timer->start(m_countDownInterval);
    // E.g. startCountDown(60) shows "retry in 60s" at once, then "retry in 59s" after the first
    // step.
    updateCaptchaBtnText();
}

void DeleteAccountSmsConfirmationView::setCountDownInterval(int ms)
{
    // The new interval applies at once to a running countdown; otherwise it is used by the next
    // startCountDown.
    m_countDownInterval = ms;
    if (m_timer->isActive())
        m_timer->setInterval(ms);
}

void DeleteAccountSmsConfirmationView::onCountDown()
{
    --m_secondsLeft;
    // Trace for 60: after the 60th step m_secondsLeft is 0, the button is enabled again and the
    // timer stops. A start of 0 or less ends on the first step.
    if (m_secondsLeft < 1) {
        m_captchaBtn->setEnabled(true);
        m_timer->stop();
    }
    updateCaptchaBtnText();
}

void DeleteAccountSmsConfirmationView::updateCaptchaBtnText()
{
    // The label depends on the enabled state, not on the count, so setCaptchaBtnDisabled also
    // switches between the two texts on the next update.
    if (m_captchaBtn->isEnabled())
        m_captchaBtn->setText(tr("Get Captcha"));
    else
        m_captchaBtn->setText(tr("retry in %1s").arg(m_secondsLeft));
}

void DeleteAccountSmsConfirmationView::setCaptchaBtnDisabled(bool disabled)
{
    // Changes only the button state; neither the timer nor the label is touched here.
    m_captchaBtn->setDisabled(disabled);
}

void DeleteAccountSmsConfirmationView::showLoading(bool show)
{
    showLoadingOver(this, show, tr("Loading"));
}

void DeleteAccountSmsConfirmationView::notifyContinue()
{
    Q_EMIT sigContinue();
}

void DeleteAccountSmsConfirmationView::onSubmit()
{
    const QString captcha = m_captchaLdt->text();
    // An empty code sends nothing; the toast appears only if a UINotificationModel is available.
    if (captcha.isEmpty()) {
        if (auto notification = getModel<UINotificationModel>())
            notification->showToast(tr("Please input sms code").toStdString(), false);
        return;
    }
    // The view model gets the field's raw text.
    m_viewModel->submit(captcha.toStdString());
}
