#pragma once
// The QR payment dialog of an IP-proxy order: the code with its countdown,
// then the paying, success or failure page. Closing it while the order is
// open cancels the order.
#include <string>
#include <vector>

#include "PurchaseRecords.h"
#include "ZorBaseWindow.h"

class QLabel;
class QStackedWidget;
class QTimer;

namespace IpAgent {

class PaymentDialog : public ZorBaseWindow {
    Q_OBJECT
public:
    enum Page { QrPage = 0, PayingPage = 1, SuccessPage = 2, FailurePage = 3 };

    PaymentDialog(CommonDataType::QrcodeInfo info, std::vector<std::string> deviceIds);

    void updateQrcode(CommonDataType::QrcodeInfo info);
    void setCurrentPage(int index);
    int currentPage() const;
    // On the paying page after that many seconds, the order is cancelled
    // and the failure page shown.
    void startPayingTimeout(int seconds);
    // Milliseconds until the paying time-out; -1 when none is armed.
    int payingTimeoutRemainingMs() const;
    const std::vector<std::string>& deviceIds() const { return m_deviceIds; }
    const CommonDataType::QrcodeInfo& info() const { return m_info; }

Q_SIGNALS:
    void sigCancelOrder(CommonDataType::QrcodeInfo info);
    void sigWillClose();

public Q_SLOTS:
    void onCountDown();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setupUi();

    QLabel* m_qrcode = nullptr;
    QLabel* m_expired = nullptr;
    QLabel* m_text = nullptr;
    QTimer* m_timer = nullptr;
    QTimer* m_payingTimeout = nullptr;
    QStackedWidget* m_stack = nullptr;
    CommonDataType::QrcodeInfo m_info;
    std::vector<std::string> m_deviceIds;
};

}
