#pragma once
#include <memory>
#include <string>
#include <vector>

#include <QFrame>

#include "DeviceAccreditViewModel.h"
#include "DeviceServiceWidgets.h"
#include "ZorBaseWindow.h"

class QLabel;
class QLineEdit;
class QStackedWidget;
class QTimer;
class UxDefaultButton;

// The devices that may be lent: rows of devices that may not be lent cannot
// be ticked.
class AccreditDeviceList : public DevicePickList {
    Q_OBJECT
public:
    explicit AccreditDeviceList(QWidget* parent);

    QList<AccreditDeviceItem*> rows() const { return rowsOf<AccreditDeviceItem>(false); }
    QList<AccreditDeviceItem*> checkedItems() const { return rowsOf<AccreditDeviceItem>(true); }

protected:
    DevicePickRow* createRow(const CommonDataType::Device& device) override;
};

// Which side of a loan a row shows.
namespace AccreditMode {
enum : int {
    Lender = 0,   // lent out by this account
    Receiver = 1, // lent to this account
};
}

// One order of an order list, with its "Detail" button.
class AccreditOrderRecordItem : public QFrame {
    Q_OBJECT
public:
    AccreditOrderRecordItem(const CommonDataType::AccreditOrderRecord& record, int mode);

    const CommonDataType::AccreditOrderRecord& record() const { return m_record; }

Q_SIGNALS:
    void sigGetOrderDetail(std::string order_no);
    void sigCancelOrder(std::string order_no);

private:
    CommonDataType::AccreditOrderRecord m_record;
    int m_mode;
};

// One device of an order: its state button and the time left or when the
// loan ended.
class AccreditDeviceRecordItem : public QFrame {
    Q_OBJECT
public:
    AccreditDeviceRecordItem(const CommonDataType::AccreditRecord& record, int mode);

    const CommonDataType::AccreditRecord& record() const { return m_record; }
    UxDefaultButton* stateButton() const { return m_state; }
    QLabel* timeLabel() const { return m_time; }

Q_SIGNALS:
    void sigCancelAccredit(std::string record_id);

private:
    CommonDataType::AccreditRecord m_record;
    int m_mode;
    UxDefaultButton* m_state = nullptr;
    QLabel* m_time = nullptr;
};

// The summary of an order above its devices.
class AccreditOrderInfoItem : public QFrame {
    Q_OBJECT
public:
    explicit AccreditOrderInfoItem(const CommonDataType::AccreditOrder& order);

private:
    CommonDataType::AccreditOrder m_order;
};

// The orders lent out or lent to the account, 20 a page.
class AccreditOrderRecordList : public PagedRecordList {
    Q_OBJECT
public:
    explicit AccreditOrderRecordList(QWidget* parent);

    void appendOrders(int page, const std::vector<CommonDataType::AccreditOrderRecord>& orders, bool own);
    QList<AccreditOrderRecordItem*> items() const { return rowsOf<AccreditOrderRecordItem>(); }

Q_SIGNALS:
    void sigGetOrderDetail(std::string order_no);
    void sigCancelOrder(std::string order_no);
};

// The devices of one order: the order's summary first, then 20 devices a
// page. A first page, or a page of another order, starts the list afresh.
class AccreditDeviceRecordList : public PagedRecordList {
    Q_OBJECT
public:
    explicit AccreditDeviceRecordList(QWidget* parent);

    void setRecords(int page, const CommonDataType::AccreditOrder& order,
                    const std::vector<CommonDataType::AccreditRecord>& records, bool own);
    void reset() override;
    std::vector<CommonDataType::AccreditRecord> records() const { return m_records; }
    const CommonDataType::AccreditOrder& order() const { return m_order; }
    QList<AccreditDeviceRecordItem*> items() const { return rowsOf<AccreditDeviceRecordItem>(); }

Q_SIGNALS:
    void sigCancelAccredit(std::string record_id);

private:
    CommonDataType::AccreditOrder m_order;
    std::vector<CommonDataType::AccreditRecord> m_records;
};

// View type 31: lends own devices to another account for a number of hours
// after a server pre-check and an SMS security check, and manages the loans
// both ways.
class DeviceAccreditWindow : public ZorBaseWindow, public DeviceAccreditViewModel::Delegate {
    Q_OBJECT
public:
    explicit DeviceAccreditWindow(OpenParams params);
    ~DeviceAccreditWindow() override;

    // DeviceAccreditViewModel::Delegate
    void showAccreditableDevices(const std::vector<CommonDataType::Device>& devices) override;
    void showAccreditOrders(int page, const std::vector<CommonDataType::AccreditOrderRecord>& orders) override;
    void showAccreditedOrders(int page, const std::vector<CommonDataType::AccreditOrderRecord>& orders) override;
    void showAccreditRecords(int page, CommonDataType::AccreditOrder order,
                             const std::vector<CommonDataType::AccreditRecord>& records) override;
    void showAccreditedRecords(int page, CommonDataType::AccreditOrder order,
                               const std::vector<CommonDataType::AccreditRecord>& records) override;
    void setRuleText(const QString& text) override;
    void setOwnPhone(const QString& phone) override;
    void setCaptcha(const QString& captcha) override;
    void showVerification() override;
    void finishAccredit() override;
    void startCaptchaCountdown(int seconds) override;
    void setCaptchaButtonDisabled(bool disabled) override;
    void updateDevice(std::string deviceId) override;

    // The parts of one side of the management page.
    struct Side {
        UxDefaultButton* tab = nullptr;
        QStackedWidget* stack = nullptr; // 0 orders, 1 one order's devices
        AccreditOrderRecordList* orders = nullptr;
        AccreditDeviceRecordList* devices = nullptr;
        UxDefaultButton* back = nullptr;
    };

    QStackedWidget* pages() const { return m_pages; }
    const TabbedStartPage& start() const { return m_start; }
    QStackedWidget* managementStack() const { return m_management; }
    const Side& side(bool own) const { return own ? m_own : m_received; }
    AccreditDeviceList* deviceList() const { return m_devices; }
    QLabel* countLabel() const { return m_count; }
    QLabel* ruleLabel() const { return m_rule; }
    QLineEdit* receiverEdit() const { return m_receiver; }
    QLineEdit* hoursEdit() const { return m_hours; }
    const VerificationPage& verification() const { return m_verify; }
    // Seconds left before another captcha may be asked for.
    int countdownSeconds() const { return m_countdown->secondsLeft(); }
    QTimer* countdownTimer() const { return m_countdownTimer; }

public Q_SLOTS:
    void onDevicesSelectionChanged();
    void onCountDown();

private:
    void setupUi();
    QWidget* createFormPage(QWidget* parent);
    QWidget* createManagementPage(QWidget* parent);
    void buildSide(Side& side, bool own, QWidget* parent);
    void onInnerChanged(int index);
    void onManagementChanged(int index);
    // Asks for a page of the side's orders unless one is under way.
    void loadOrders(bool own, int page);
    void loadDevices(bool own, int page, const std::string& orderNo);
    void onNextStepClicked();
    void onPreviousStepClicked();
    void showOrders(bool own, int page, const std::vector<CommonDataType::AccreditOrderRecord>& orders);
    void showDevices(bool own, int page, const CommonDataType::AccreditOrder& order,
                     const std::vector<CommonDataType::AccreditRecord>& records);
    int hours() const;
    void updateCaptchaButtonText();

    std::shared_ptr<DeviceAccreditViewModel> m_viewModel;
    QStackedWidget* m_pages = nullptr;
    TabbedStartPage m_start;
    QStackedWidget* m_management = nullptr;
    Side m_own;
    Side m_received;
    VerificationPage m_verify;
    AccreditDeviceList* m_devices = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_rule = nullptr;
    QLineEdit* m_receiver = nullptr;
    QLineEdit* m_hours = nullptr;
    // Drives onCountDown once a second while the countdown runs.
    QTimer* m_countdownTimer = nullptr;
    CaptchaCountdown* m_countdown = nullptr;
};
