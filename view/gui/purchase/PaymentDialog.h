#pragma once
// The QR code of an order made on the payment page: a countdown of the
// code's lifetime, then "paying", then success or failure. Closing it before
// the order is paid asks for the order's cancellation.
#include <QTimer>

#include "PurchaseRecords.h"
#include "ZorBaseWindow.h"

class QCloseEvent;
class QLabel;
class QStackedWidget;

namespace Payment {

class PaymentDialog : public ZorBaseWindow {
    Q_OBJECT
public:
    enum Page { Scan = 0, Paying = 1, Success = 2, Failed = 3 };

    explicit PaymentDialog(CommonDataType::QrcodeInfo order);
    ~PaymentDialog() override;

    // Shows a new order's code: the picture of its data URL, and the
    // countdown restarted from its time left.
    void updateQrcode(CommonDataType::QrcodeInfo order);
    void setCurrentPage(int page);
    // On page Paying after that many seconds, the order is cancelled and
    // the failed page shown.
    void startPayingTimeout(int seconds);
    // Milliseconds until the paying time-out; -1 when none is armed.
    int payingTimeoutRemainingMs() const { return m_payingTimeout.remainingTime(); }

    const CommonDataType::QrcodeInfo& order() const { return m_order; }
    int currentPage() const;

    // The picture of a data URL ("data:image/png;base64,<data>"): the part
    // after the last comma, Base64-decoded and read by Qt; a null pixmap
    // when it is not valid Base64 or not a picture.
    static QPixmap pictureOf(const std::string& dataUrl);

public Q_SLOTS:
    void onCountDown();

Q_SIGNALS:
    void sigCancelOrder(CommonDataType::QrcodeInfo order);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildUi();

    CommonDataType::QrcodeInfo m_order;
    QTimer m_countDown;
    QTimer m_payingTimeout;
    QStackedWidget* m_pages = nullptr;
    QLabel* m_qrcode = nullptr;
    QLabel* m_expired = nullptr;
    QLabel* m_qrcodeText = nullptr;
};

}
