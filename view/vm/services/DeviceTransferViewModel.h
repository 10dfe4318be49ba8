#pragma once
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "CommonDataType.h"
#include "DeviceServiceSupport.h"
#include "LendingRecords.h"
#include "OpenParams.h"

// Behind the device transfer window: checks the input, runs the server's
// pre-check of the receiver and the devices, asks for the SMS captcha to the
// account's own phone, transfers the devices that passed the pre-check and
// pages through the transfer history.
class DeviceTransferViewModel : public QObject, public std::enable_shared_from_this<DeviceTransferViewModel> {
    Q_OBJECT
public:
    // The captcha step's three operations come from SmsCaptchaDelegate, which
    // the shared captcha request drives; they are listed here too so that the
    // window's whole interface reads in one place.
    class Delegate : public SmsCaptchaDelegate {
    public:
        virtual void showTransferableDevices(const std::vector<CommonDataType::Device>& devices) = 0;
        virtual void showTransferRecords(int page, const std::vector<CommonDataType::DeviceTransferRecord>& records) = 0;
        virtual void setRuleText(const QString& text) = 0;
        virtual void setOwnPhone(const QString& phone) = 0;
        // A code the server returned with the SMS.
        void setCaptcha(const QString& captcha) override = 0;
        virtual void showVerification() = 0;
        virtual void finishTransfer() = 0;
        // The SMS was sent: no new one for seconds.
        void startCaptchaCountdown(int seconds) override = 0;
        // A captcha request finished (false) or is under way (true).
        void setCaptchaButtonDisabled(bool disabled) override = 0;

    protected:
        ~Delegate() = default;
    };

    explicit DeviceTransferViewModel(Delegate* delegate);

    void init(OpenParams params);
    // "Next Step": the receiver's number and the checked devices.
    void precheckTransfer(std::string phone, std::vector<std::string> deviceIds);
    // "OK": transfers exactly the devices to the number of the last pre-check
    // that passed, whatever the form shows now.
    void transfer(std::string captcha);
    void sendCaptcha(std::string ownPhone);
    // One page of the history, from 0. Only the newest request's answer
    // reaches the window.
    void queryTransferRecords(int page);

    // What the last passed pre-check was made for.
    std::string checkedPhone() const { return m_checkedPhone; }
    std::vector<std::string> checkedDeviceIds() const { return m_checkedIds; }

private:
    void connectModel();
    void queryRule();
    void refreshOwnDevices();

    Delegate* m_delegate;
    std::string m_checkedPhone;
    std::vector<std::string> m_checkedIds;
    DeviceService::LatestRequest m_records;
};
