/*
 * Shows an order's QR code in a four-page stacked window (scan, paying, success, failed), with a
 * Back button under it that closes the window. updateQrcode turns the order's data URL into the
 * code picture and restarts a one-second countdown, which lowers the order's time_left until it
 * reaches 0 and then swaps the code for the expired mark. The host moves between pages with
 * setCurrentPage and may arm startPayingTimeout; if that timer fires while the Paying page is
 * still shown, the order goes out through sigCancelOrder and the failed page is shown. Closing the
 * window on Scan or Paying also emits sigCancelOrder, and the window deletes itself on close.
 */
#include "PaymentDialog.h"

#include <utility>

#include <QCloseEvent>
#include <QLabel>
#include <QPixmap>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "OutsideNumbers.h"
#include "UxDefaultButton.h"
#include "ViewHelpers.h"

namespace Payment {

PaymentDialog::PaymentDialog(CommonDataType::QrcodeInfo order)
    : ZorBaseWindow(OpenParams {}, false)
{
    // Only the interval is set; the timer stays repeating, so onCountDown runs every second until
    // it stops the timer itself.
    m_countDown.setInterval(1000);
    m_payingTimeout.setSingleShot(true);
    // The page check makes a late time-out harmless, for example one arriving after the host has
    // already shown Success.
    connect(&m_payingTimeout, &QTimer::timeout, this, [this] {
        if (currentPage() != Paying)
            return;
        Q_EMIT sigCancelOrder(m_order);
        setCurrentPage(Failed);
    });
    // The UI must exist before updateQrcode, which writes into m_qrcode and m_qrcodeText.
    buildUi();
    updateQrcode(std::move(order));
    connect(&m_countDown, &QTimer::timeout, this, &PaymentDialog::onCountDown);
}

PaymentDialog::~PaymentDialog() = default;

void PaymentDialog::buildUi()
{
    loadStyleSheet(":/style/paymentview.qss");
    setWindowFlag(Qt::Dialog);
    setWindowModality(Qt::WindowModal);
    setObjectName("dialog");
    // Closing deletes the dialog, so anyone holding a pointer to it must stop using it once it has
    // closed.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* layout = newVBoxLayout();
    layout->setContentsMargins(60, 60, 60, 60);
    layout->setSpacing(60);
    setLayout(layout);
    m_pages = new QStackedWidget(this);
    // The pages are added below in the order Scan, Paying, Success, Failed, which gives them the
    // indexes of the Page enum.
    layout->addWidget(m_pages, 0, Qt::AlignHCenter);
    auto* back = new UxDefaultButton(this);
    back->setObjectName("back");
    back->setText(tr("Back"));
    back->setFixedSize(124, 38);
    // Back goes through close(), and therefore through closeEvent, so leaving from Scan or Paying
    // cancels the order.
    connect(back, &QPushButton::clicked, this, &QWidget::close);
    layout->addWidget(back, 0, Qt::AlignHCenter);
    layout->addStretch();

    // Page 0: the code.
    auto* scan = new QWidget(m_pages);
    auto* scanLayout = newVBoxLayout();
    scanLayout->setSpacing(30);
    scan->setLayout(scanLayout);
    auto* content = new QWidget(scan);
    content->setObjectName("qrcodecontent");
    auto* contentLayout = newVBoxLayout();
    contentLayout->setContentsMargins(24, 24, 24, 8);
    contentLayout->setSpacing(8);
    content->setLayout(contentLayout);
    auto* frame = new QWidget(content);
    frame->setObjectName("qrcode");
    frame->setFixedSize(200, 200);
    auto* frameLayout = newVBoxLayout();
    frame->setLayout(frameLayout);
    m_qrcode = new QLabel(frame);
    m_qrcode->setObjectName("qrcode");
    m_qrcode->setFixedSize(160, 160);
    frameLayout->addWidget(m_qrcode, 0, Qt::AlignCenter);
    m_expired = new QLabel(frame);
    m_expired->setObjectName("expired");
    m_expired->setFixedSize(50, 50);
    m_expired->hide();
    frameLayout->addWidget(m_expired, 0, Qt::AlignCenter);
    contentLayout->addWidget(frame, 0, Qt::AlignHCenter);
    contentLayout->addSpacing(20);
    m_qrcodeText = new QLabel(content);
    m_qrcodeText->setObjectName("qrcodetext");
    m_qrcodeText->setWordWrap(true);
    m_qrcodeText->setFixedWidth(200);
    m_qrcodeText->setAlignment(Qt::AlignCenter);
    contentLayout->addWidget(m_qrcodeText, 0, Qt::AlignHCenter);
    scanLayout->addWidget(content, 0, Qt::AlignHCenter);
    auto* method = new QWidget(scan);
    method->setObjectName("method");
    auto* methodLayout = newHBoxLayout();
    methodLayout->setSpacing(8);
    method->setLayout(methodLayout);
    auto* methodText = new QLabel(tr("Support"), method);
    methodText->setObjectName("methodtext");
    methodLayout->addWidget(methodText);
    // These payment icons have no text or picture of their own; only their object names set them
    // apart.
    for (const char* name : { "wechat", "alipay", "qq" }) {
        auto* icon = new QLabel(method);
        icon->setObjectName(name);
        methodLayout->addWidget(icon);
    }
    scanLayout->addWidget(method, 0, Qt::AlignHCenter);
    m_pages->addWidget(scan);

    // Page 1: paying.
    auto* paying = new QWidget(m_pages);
    auto* payingLayout = newVBoxLayout();
    paying->setLayout(payingLayout);
    payingLayout->addWidget(new QLabel(tr("Paying..."), paying), 0, Qt::AlignCenter);
    m_pages->addWidget(paying);

    // Page 2: success.
    auto* success = new QWidget(m_pages);
    auto* successLayout = newVBoxLayout();
    success->setLayout(successLayout);
    successLayout->addStretch();
    successLayout->addWidget(new QLabel(tr("Order Has Paid Success"), success), 0, Qt::AlignHCenter);
    successLayout->addWidget(new QLabel(tr("You Can manage Devices In Device Manager Page"), success), 0,
                             Qt::AlignHCenter);
    successLayout->addStretch();
    m_pages->addWidget(success);

    // Page 3: failed.
    auto* failed = new QWidget(m_pages);
    auto* failedLayout = newVBoxLayout();
    failed->setLayout(failedLayout);
    failedLayout->addStretch();
    auto* failedIcon = new QLabel(failed);
    failedIcon->setObjectName("failed");
    failedIcon->setFixedSize(50, 50);
    failedLayout->addWidget(failedIcon, 0, Qt::AlignHCenter);
    failedLayout->addSpacing(24);
    failedLayout->addWidget(new QLabel(tr("Order Has Paid Failed"), failed), 0, Qt::AlignHCenter);
    failedLayout->addWidget(new QLabel(tr("You Can Regenerate Order In Payment Page"), failed), 0, Qt::AlignHCenter);
    failedLayout->addStretch();
    m_pages->addWidget(failed);
}

QPixmap PaymentDialog::pictureOf(const std::string& dataUrl)
{
    const QByteArray text = QByteArray::fromStdString(dataUrl);
    // Only the text after the last comma is decoded, e.g. "data:image/png;base64,AAAA" gives
    // "AAAA"; text with no comma is decoded whole.
    const int comma = text.lastIndexOf(',');
    const QByteArray encoded = comma < 0 ? text : text.mid(comma + 1);
    // With AbortOnBase64DecodingErrors, any invalid character makes decoding fail instead of being
    // skipped, and the picture stays null.
    const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    QPixmap picture;
    if (decoded)
        picture.loadFromData(*decoded);
    return picture;
}

void PaymentDialog::updateQrcode(CommonDataType::QrcodeInfo order)
{
    m_order = std::move(order);
    const QPixmap picture = pictureOf(m_order.qrcode);
    // A code that cannot be read clears the label, so the previous order's code is never left on
    // screen.
    if (picture.isNull())
        m_qrcode->clear();
    else
        m_qrcode->setPixmap(picture.scaled(m_qrcode->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // start() restarts a timer that is already running, and the direct onCountDown call shows the
    // text at once instead of one second later.
    m_countDown.start();
    onCountDown();
}

void PaymentDialog::onCountDown()
{
    // The text shows time_left before it is lowered. For example, a time_left of 3 shows 3, 2 and
    // 1 on the first call and the next two ticks; on the third tick it shows 0 and then the
    // expired message replaces it. A time_left of 0 or below expires on the first call.
    m_qrcodeText->setText(tr("Please scan QrCode to pay, will expired in %1s").arg(m_order.time_left));
    if (m_order.time_left > 0) {
        --m_order.time_left;
        return;
    }
    m_countDown.stop();
    m_qrcode->hide();
    m_expired->show();
    m_qrcodeText->setText(tr("Qrcode has expired! Please back to regenerate order"));
}

void PaymentDialog::setCurrentPage(int page)
{
    // An index outside the added pages is ignored, and the current page stays as it is.
    if (page >= 0 && page < m_pages->count())
        m_pages->setCurrentIndex(page);
}

int PaymentDialog::currentPage() const { return m_pages->currentIndex(); }

void PaymentDialog::startPayingTimeout(int seconds)
{
    // start() re-arms a time-out that is already running, and the timer is single-shot, so it
    // fires at most once for each call.
    m_payingTimeout.start(Util::boundedMsecs(seconds));
}

void PaymentDialog::closeEvent(QCloseEvent* event)
{
    // Closing from Success or Failed cancels nothing; the base class then handles the close, after
    // which the window is deleted.
    if (currentPage() == Scan || currentPage() == Paying)
        Q_EMIT sigCancelOrder(m_order);
    ZorBaseWindow::closeEvent(event);
}

}
