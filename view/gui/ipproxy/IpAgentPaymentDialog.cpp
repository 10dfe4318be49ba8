/*
 * Shows a modal dialog that takes an order through four stacked pages: the QR code to scan,
 * paying, success and failure. updateQrcode decodes the code image from the order info and starts
 * a one-second countdown that swaps the code for an expired mark when it reaches zero.
 * setCurrentPage moves between the pages. startPayingTimeout arms one timer that cancels the order
 * and shows the failure page if the paying page is still showing when it fires. Closing from the
 * QR or paying page emits sigCancelOrder, and every closeEvent emits sigWillClose.
 */
#include "IpAgentPaymentDialog.h"

#include <utility>

#include <QCloseEvent>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "OutsideNumbers.h"
#include "UxDefaultButton.h"
#include "ViewHelpers.h"

namespace IpAgent {

namespace {

// Creates a label with an object name, so style rules can target it by that name.
QLabel* named(const QString& text, const char* name, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

}

PaymentDialog::PaymentDialog(CommonDataType::QrcodeInfo info, std::vector<std::string> deviceIds)
    : ZorBaseWindow(OpenParams(), false)
    , m_deviceIds(std::move(deviceIds))
{
    // setupUi has to run first because updateQrcode writes to m_qrcode and m_text, and the timer
    // has to exist before updateQrcode, which starts it.
    setupUi();
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &PaymentDialog::onCountDown);
    updateQrcode(std::move(info));
}

void PaymentDialog::setupUi()
{
    setWindowFlags(windowFlags() | Qt::Dialog);
    setWindowModality(Qt::WindowModal);
    setObjectName(QStringLiteral("dialog"));
    // With WA_DeleteOnClose the dialog frees itself once closed, so a pointer to it must not be
    // used after that.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* layout = new QVBoxLayout();
    layout->setContentsMargins(60, 60, 60, 60);
    layout->setSpacing(60);
    setLayout(layout);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack, 0, Qt::AlignCenter);

    // QR page.
    auto* qrPage = new QWidget();
    QVBoxLayout* qr = newVBoxLayout();
    qr->setSpacing(30);
    qrPage->setLayout(qr);
    auto* content = new QWidget(qrPage);
    content->setObjectName(QStringLiteral("qrcodecontent"));
    content->setAttribute(Qt::WA_StyledBackground);
    QVBoxLayout* panel = newVBoxLayout();
    panel->setContentsMargins(24, 24, 24, 8);
    panel->setSpacing(8);
    content->setLayout(panel);
    auto* codeBox = new QWidget(content);
    codeBox->setObjectName(QStringLiteral("qrcode"));
    codeBox->setAttribute(Qt::WA_StyledBackground);
    codeBox->setFixedSize(200, 200);
    QVBoxLayout* codeLayout = newVBoxLayout();
    codeBox->setLayout(codeLayout);
    m_qrcode = named(QString(), "qrcode", codeBox);
    m_qrcode->setFixedSize(160, 160);
    codeLayout->addWidget(m_qrcode, 0, Qt::AlignCenter);
    m_expired = named(QString(), "expired", codeBox);
    m_expired->setFixedSize(50, 50);
    m_expired->hide();
    codeLayout->addWidget(m_expired, 0, Qt::AlignCenter);
    panel->addWidget(codeBox);
    panel->addSpacing(20);
    m_text = named(QString(), "qrcodetext", content);
    m_text->setWordWrap(true);
    m_text->setFixedWidth(200);
    m_text->setAlignment(Qt::AlignCenter);
    panel->addWidget(m_text);
    qr->addWidget(content, 0, Qt::AlignCenter);
    auto* method = new QWidget(qrPage);
    method->setObjectName(QStringLiteral("method"));
    QHBoxLayout* methods = newHBoxLayout();
    methods->setSpacing(8);
    method->setLayout(methods);
    methods->addWidget(named(tr("Support"), "methodtext", method));
    for (const char* name : { "wechat", "alipay", "qq" })
        methods->addWidget(named(QString(), name, method));
    qr->addWidget(method, 0, Qt::AlignCenter);
    // Each page is inserted at the index given by its page constant, so currentIndex compares
    // directly with those constants.
    m_stack->insertWidget(QrPage, qrPage);

    // Paying, success and failure pages.
    auto* paying = new QWidget();
    QVBoxLayout* payingLayout = newVBoxLayout();
    paying->setLayout(payingLayout);
    payingLayout->addWidget(named(tr("Paying..."), "payingLbl", paying), 0, Qt::AlignCenter);
    m_stack->insertWidget(PayingPage, paying);

    auto* success = new QWidget();
    QVBoxLayout* successLayout = newVBoxLayout();
    success->setLayout(successLayout);
    successLayout->addStretch();
    successLayout->addWidget(named(tr("Order Has Paid Success"), "paySuccess", success), 0, Qt::AlignHCenter);
    successLayout->addWidget(named(tr("You Can manage Devices In Device Manager Page"), "successText", success), 0,
                             Qt::AlignHCenter);
    successLayout->addStretch();
    m_stack->insertWidget(SuccessPage, success);

    auto* failure = new QWidget();
    QVBoxLayout* failureLayout = newVBoxLayout();
    failure->setLayout(failureLayout);
    failureLayout->addStretch();
    QLabel* failedPicture = named(QString(), "failed", failure);
    failedPicture->setFixedSize(50, 50);
    failureLayout->addWidget(failedPicture, 0, Qt::AlignHCenter);
    failureLayout->addSpacing(24);
    failureLayout->addWidget(named(tr("Order Has Paid Failed"), "payFailed", failure), 0, Qt::AlignHCenter);
    failureLayout->addWidget(named(tr("You Can Regenerate Order In Payment Page"), "failedText", failure), 0,
                             Qt::AlignHCenter);
    failureLayout->addStretch();
    m_stack->insertWidget(FailurePage, failure);

    auto* back = new UxDefaultButton(this);
    back->setObjectName(QStringLiteral("back"));
    back->setText(tr("Back"));
    back->setFixedSize(124, 38);
    layout->addWidget(back, 0, Qt::AlignHCenter);
    layout->addStretch();
    // Back only closes the dialog; closeEvent decides whether that cancels the order.
    connect(back, &QPushButton::clicked, this, &QWidget::close);
    m_stack->setCurrentIndex(QrPage);
}

void PaymentDialog::updateQrcode(CommonDataType::QrcodeInfo info)
{
    m_info = std::move(info);
    const QString code = QString::fromStdString(m_info.qrcode);
    // The image data is the text after the last comma, e.g. "a,b" yields "b", and a string with no
    // comma is used whole; data that does not decode gives a null pixmap and an empty label.
    const QStringList parts = code.split(QLatin1Char(','), Qt::KeepEmptyParts, Qt::CaseSensitive);
    const QString last = parts.isEmpty() ? QString() : parts.last();
    QPixmap pixmap;
    pixmap.loadFromData(QByteArray::fromBase64(last.toUtf8()));
    m_qrcode->setPixmap(pixmap.isNull() ? QPixmap()
                                        : pixmap.scaled(m_qrcode->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // Calling onCountDown right after starting the timer shows the time left at once instead of
    // one second later.
    m_timer->start(1000);
    onCountDown();
}

void PaymentDialog::onCountDown()
{
    // The count is shown before it is decremented. A time_left of 3 shows 3, 2 and 1 on successive
    // calls, and the fourth call expires the code; a count of zero or less expires it on the first
    // call.
    m_text->setText(tr("Please scan QrCode to pay, will expired in %1s").arg(m_info.time_left));
    if (m_info.time_left > 0) {
        --m_info.time_left;
        return;
    }
    m_timer->stop();
    m_qrcode->hide();
    m_expired->show();
    m_text->setText(tr("Qrcode has expired! Please back to regenerate order"));
}

void PaymentDialog::setCurrentPage(int index)
{
    m_stack->setCurrentIndex(index);
}

int PaymentDialog::currentPage() const
{
    return m_stack->currentIndex();
}

void PaymentDialog::startPayingTimeout(int seconds)
{
    // The timer is created once and reused; a later call restarts it with the new length,
    // converted to milliseconds by Util::boundedMsecs.
    if (!m_payingTimeout) {
        m_payingTimeout = new QTimer(this);
        m_payingTimeout->setSingleShot(true);
        connect(m_payingTimeout, &QTimer::timeout, this, [this] {
            // Does nothing if the page has already moved on, e.g. to success, so a late timeout
            // does not replace a finished payment.
            if (currentPage() != PayingPage)
                return;
            Q_EMIT sigCancelOrder(m_info);
            setCurrentPage(FailurePage);
        });
    }
    m_payingTimeout->start(Util::boundedMsecs(seconds));
}

int PaymentDialog::payingTimeoutRemainingMs() const
{
    // Returns -1 when no paying timeout was ever started; QTimer::remainingTime also returns -1
    // for a timer that is no longer active.
    return m_payingTimeout ? m_payingTimeout->remainingTime() : -1;
}

void PaymentDialog::closeEvent(QCloseEvent* event)
{
    // Closing from the success or failure page emits no cancel.
    if (currentPage() == QrPage || currentPage() == PayingPage)
        Q_EMIT sigCancelOrder(m_info);
    Q_EMIT sigWillClose();
    ZorBaseWindow::closeEvent(event);
}

}
