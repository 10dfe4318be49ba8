#pragma once
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "CommonDataType.h"
#include "DeviceMgnLending.h"
#include "DeviceServiceSupport.h"
#include "LendingRecords.h"
#include "OpenParams.h"

// Behind the device lending ("accredit") window: checks the form, runs the
// server's pre-check, asks for the SMS captcha to the account's own phone,
// lends the devices that passed the pre-check, and pages through the orders
// lent out and lent in and the devices of each order; cancels one device's
// loan or every device of an order.
class DeviceAccreditViewModel : public QObject, public std::enable_shared_from_this<DeviceAccreditViewModel> {
    Q_OBJECT
public:
    class Delegate : public SmsCaptchaDelegate {
    public:
        virtual void showAccreditableDevices(const std::vector<CommonDataType::Device>& devices) = 0;
        virtual void showAccreditOrders(int page, const std::vector<CommonDataType::AccreditOrderRecord>& orders) = 0;
        virtual void showAccreditedOrders(int page, const std::vector<CommonDataType::AccreditOrderRecord>& orders) = 0;
        virtual void showAccreditRecords(int page, CommonDataType::AccreditOrder order,
                                         const std::vector<CommonDataType::AccreditRecord>& records) = 0;
        virtual void showAccreditedRecords(int page, CommonDataType::AccreditOrder order,
                                           const std::vector<CommonDataType::AccreditRecord>& records) = 0;
        virtual void setRuleText(const QString& text) = 0;
        virtual void setOwnPhone(const QString& phone) = 0;
        virtual void showVerification() = 0;
        virtual void finishAccredit() = 0;
        virtual void updateDevice(std::string deviceId) = 0;

    protected:
        ~Delegate() = default;
    };

    explicit DeviceAccreditViewModel(Delegate* delegate);

    void init(OpenParams params);
    // The window is going: later answers reach no window.
    void clearDelegate() { m_delegate = nullptr; }

    // "Next Step": the receiver's number, the hours and the ticked devices.
    void precheckAccredit(std::string phone, int hours, std::vector<std::string> deviceIds);
    void sendCaptcha(std::string ownPhone);
    // "OK": lends exactly the devices, to the number and for the hours of the
    // last pre-check that passed, whatever the form shows now.
    void accredit(std::string captcha);

    // Pages from 0; only the newest request of each list reaches the window.
    void queryAccreditOrders(int page);
    void queryAccreditedOrders(int page);
    void queryAccreditRecords(int page, std::string orderNo);
    void queryAccreditedRecords(int page, std::string orderNo);

    void cancelAccredit(std::string recordId);
    // Cancels every device of the order: count 0 first asks for the order's
    // size, then every device is cancelled, 100 ms apart.
    void cancelAccreditOrder(std::string orderNo, int count);

private:
    void queryRule();
    void refreshOwnDevices();
    void onOneDeviceUpdated(std::string id);
    void reportFirstConfirm(const std::vector<std::string>& deviceIds);
    void reportFinishConfirm(const std::vector<std::string>& deviceIds);
    template <class Show>
    void queryOrders(bool own, int page, Show show);
    template <class Show>
    void queryRecords(bool own, int page, std::string orderNo, Show show);

    Delegate* m_delegate;
    // What the last passed pre-check sent; the accredit sends the same.
    DeviceMgn::DeviceAccreditPrecheck::Param m_checked;
    DeviceService::LatestRequest m_orders[2];  // [own ? 0 : 1]
    DeviceService::LatestRequest m_records[2];
};
