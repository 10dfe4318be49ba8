#pragma once
#include <memory>
#include <string>
#include <vector>

#include <QObject>

#include "OpenParams.h"

namespace CommonDataType {
struct Device;
struct DeviceGroup;
}

// One renewal type of the type choice.
struct RenewalTypeRow {
    std::string name;
    std::string mobileType;
    std::string payRechargeTypeId;
};

// One device of the selection list.
struct RenewalDeviceRow {
    std::string name;
    std::string timeLeft; // remaining rental time, as text
    std::string id;
};

// The conditions a device must meet to be listed.
struct RenewalDeviceFilter {
    std::vector<CommonDataType::DeviceGroup> groups; // the account's groups
    std::string typeId;  // a device's "pay_recharge_type_id" must equal it
    std::string groupId; // "group_id_all_devices", "no_group" or a group's id
    int days = 0;        // keep devices with fewer whole days left; 0: any
};

// Whether the device is listed under the filter at now (epoch seconds).
bool renewalDeviceMatches(const CommonDataType::Device& device, const RenewalDeviceFilter& filter, int64_t now);

// Behind the first step of renewal by code: the renewal types, the account's
// devices narrowed by type, group and days left, and the check of the
// selection (at least one, at most kMaxDevices devices).
class RedeemCenterRenewalSelectDeviceViewModel
    : public QObject,
      public std::enable_shared_from_this<RedeemCenterRenewalSelectDeviceViewModel> {
    Q_OBJECT
public:
    static constexpr int kMaxDevices = 100;
    static constexpr const char* kAllDevicesGroup = "group_id_all_devices";
    static constexpr const char* kNoGroup = "no_group";
    static constexpr const char* kAccreditGroup = "accredit_group";

    class Delegate {
    public:
        virtual void showLoading(bool show) = 0;
        virtual void setDeviceTypes(std::vector<RenewalTypeRow> types) = 0;
        virtual void setDevices(std::vector<RenewalDeviceRow> devices) = 0;
        virtual void finishSelection(std::string typeName, std::string mobileType, std::vector<std::string> ids) = 0;
        virtual void refreshSearch() = 0;

    protected:
        ~Delegate() = default;
    };

    explicit RedeemCenterRenewalSelectDeviceViewModel(Delegate* delegate);

    void init(OpenParams params);
    void loadDeviceTypes();
    void deviceSearchConditionsChanged(std::string typeId, std::string groupId, int days, int limit);
    void nextStep(std::string typeName, std::string mobileType, std::vector<std::string> ids);

public Q_SLOTS:
    void onDeviceUpdated();

private:
    Delegate* m_delegate;
};
