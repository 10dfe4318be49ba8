#pragma once
#include <memory>
#include <vector>

#include <QFrame>

#include "DeviceServiceWidgets.h"
#include "DeviceTransferViewModel.h"
#include "ZorBaseWindow.h"

class QLabel;
class QLineEdit;
class QStackedWidget;
class QTimer;
class UxDefaultButton;

// One row of the transfer picker; every own device can be picked.
class TransferDeviceItem : public CheckableItem, public DevicePickRow {
    Q_OBJECT
public:
    explicit TransferDeviceItem(const CommonDataType::Device& device);

    // Ticks or clears the box.
    void setChecked(bool on) { DevicePickRow::setChecked(on); }
};

// The devices that may be transferred. Only a change of the set of ids
// rebuilds the rows.
class TransferDeviceList : public DevicePickList {
    Q_OBJECT
public:
    explicit TransferDeviceList(QWidget* parent);

    QList<TransferDeviceItem*> rows() const { return rowsOf<TransferDeviceItem>(false); }
    QList<TransferDeviceItem*> checkedItems() const { return rowsOf<TransferDeviceItem>(true); }

protected:
    DevicePickRow* createRow(const CommonDataType::Device& device) override;

private:
    void setupUi();
};

// One transfer of the history: how many devices, to whom, when, and a hover
// tooltip with each device's model and time left.
class RecordItem : public QFrame {
    Q_OBJECT
public:
    explicit RecordItem(const CommonDataType::DeviceTransferRecord& record);

    const CommonDataType::DeviceTransferRecord& record() const { return m_record; }
    QString detailText() const;

private:
    void setupUi();

    CommonDataType::DeviceTransferRecord m_record;
};

// The transfer history, 20 records a page.
class RecordList : public PagedRecordList {
    Q_OBJECT
public:
    explicit RecordList(QWidget* parent);

    // The last page shown; -1 while none is.
    int currentPage() const { return lastPage(); }
    // Adds the page's cards unless the page is not after the last one shown.
    void appendRecords(int page, const std::vector<CommonDataType::DeviceTransferRecord>& records);
    QList<RecordItem*> items() const { return rowsOf<RecordItem>(); }

private:
    void setupUi();
};

// View type 15: transfers own devices to another account after a server
// pre-check and an SMS security check, and shows the transfer history.
class DeviceTransferWindow : public ZorBaseWindow, public DeviceTransferViewModel::Delegate {
    Q_OBJECT
public:
    explicit DeviceTransferWindow(OpenParams params);
    ~DeviceTransferWindow() override;

    // DeviceTransferViewModel::Delegate
    void showTransferableDevices(const std::vector<CommonDataType::Device>& devices) override;
    void showTransferRecords(int page, const std::vector<CommonDataType::DeviceTransferRecord>& records) override;
    void setRuleText(const QString& text) override;
    void setOwnPhone(const QString& phone) override;
    void setCaptcha(const QString& captcha) override;
    void showVerification() override;
    void finishTransfer() override;
    void startCaptchaCountdown(int seconds) override;
    void setCaptchaButtonDisabled(bool disabled) override;

    QStackedWidget* pages() const { return m_pages; }
    QStackedWidget* tabPages() const { return m_start.inner; }
    UxDefaultButton* transferTab() const { return m_start.firstTab; }
    UxDefaultButton* recordTab() const { return m_start.secondTab; }
    UxDefaultButton* nextButton() const { return m_start.nextButton; }
    TransferDeviceList* deviceList() const { return m_devices; }
    RecordList* recordList() const { return m_records; }
    QLabel* countLabel() const { return m_count; }
    QLabel* ruleLabel() const { return m_rule; }
    QLineEdit* receiverEdit() const { return m_receiver; }
    const VerificationPage& verification() const { return m_verify; }
    // Seconds left before another captcha may be asked for.
    int countdown() const { return m_countdown->secondsLeft(); }
    QTimer* captchaTimer() const { return m_captchaTimer; }

public Q_SLOTS:
    void onDevicesSelectionChanged();
    void onCountDown();

private:
    void setupUi();
    QWidget* createTitleBar();
    // Outer page 0: the tabs, their pages and "Next Step".
    QWidget* createMainPage();
    QWidget* createTransferPage(QWidget* parent);
    QWidget* createRecordPage(QWidget* parent);
    // Outer page 1: the security check.
    QWidget* createVerificationPage();
    void updateCaptchaButtonText();
    void onTabChanged(int index);
    void onNextStepClicked();
    void onOkClicked();
    void onPreviousStepClicked();
    void onRecordsRequested(int page);

    std::shared_ptr<DeviceTransferViewModel> m_viewModel;
    QStackedWidget* m_pages = nullptr;
    TabbedStartPage m_start;
    VerificationPage m_verify;
    TransferDeviceList* m_devices = nullptr;
    RecordList* m_records = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_rule = nullptr;
    QLineEdit* m_receiver = nullptr;
    // Drives onCountDown once a second while the countdown runs.
    QTimer* m_captchaTimer = nullptr;
    CaptchaCountdown* m_countdown = nullptr;
};
