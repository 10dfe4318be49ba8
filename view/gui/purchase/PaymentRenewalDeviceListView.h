#pragma once
// The device picker of the renewal tab: every own device in collapsible
// groups ("My Devices" first, then the user's groups). Only the devices of
// the picked package's type can be ticked; the others are listed faded. Its
// ticks are the client-wide device selection; it reports the ticked devices.
#include <memory>
#include <string>
#include <vector>

#include <QScrollArea>

#include "PaymentRenewalDeviceListViewModel.h"

class PaymentRenewalDeviceGroupList;
struct PaymentRenewalDeviceItemInfo;
class QButtonGroup;
class QVBoxLayout;

class PaymentRenewalDeviceListView : public QScrollArea, public PaymentRenewalDeviceListViewModel::Delegate {
    Q_OBJECT
public:
    explicit PaymentRenewalDeviceListView(QWidget* parent = nullptr);
    ~PaymentRenewalDeviceListView() override;

    // The package's device type, by the filter set last (the page sets one
    // per package). Devices of another type stay listed, faded and not
    // tickable: a tick they had is dropped and reported as unselected, so the
    // client-wide selection lets them go as well.
    void setMobileTypeFilter(std::string mobileType);
    void setPayRechargeTypeFilter(std::string payRechargeTypeId);

    // The ticked listed devices of all groups, each once, in ascending order.
    std::vector<std::string> selectedDevices() const;
    PaymentRenewalDeviceGroupList* findGroupList(const std::string& groupId) const;
    const std::vector<PaymentRenewalDeviceGroupList*>& groupLists() const { return m_groupLists; }

    // The picker's record of a device, not selected.
    static PaymentRenewalDeviceItemInfo toItemInfo(const PaymentRenewalDeviceListViewModel::DeviceInfo& device);

    // PaymentRenewalDeviceListViewModel::Delegate
    void showDevices(std::vector<PaymentRenewalDeviceListViewModel::DeviceInfo> devices,
                     std::vector<CommonDataType::DeviceGroup> groups) override;
    void onDeviceSelectionChanged(std::vector<std::string> ids, bool selected) override;
    void updateDevice(PaymentRenewalDeviceListViewModel::DeviceInfo device) override;
    void updateDevices(std::vector<PaymentRenewalDeviceListViewModel::DeviceInfo> devices) override;
    void setGroupFilterChecked(std::string groupId, bool checked) override;

Q_SIGNALS:
    void sigSelectionDeviceChanged(std::vector<std::string> deviceIds);

public Q_SLOTS:
    void onGroupItemSelectionChange(std::string groupId);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void initUi();
    void rebuildGroups(const std::vector<PaymentRenewalDeviceListViewModel::DeviceInfo>& devices,
                       const std::vector<CommonDataType::DeviceGroup>& groups);
    std::vector<PaymentRenewalDeviceGroupList*> listsOf(const PaymentRenewalDeviceListViewModel::DeviceInfo& device) const;
    void refreshDevice(const PaymentRenewalDeviceListViewModel::DeviceInfo& device);
    void refreshDevices(const std::vector<PaymentRenewalDeviceItemInfo>& devices);
    // Reports the ticked listed devices when the picker is shown and they
    // differ from its last report.
    void reportSelection();

    QWidget* m_container = nullptr;
    QVBoxLayout* m_groupsLayout = nullptr;
    std::vector<PaymentRenewalDeviceGroupList*> m_groupLists;
    QButtonGroup* m_filterButtons = nullptr;
    std::shared_ptr<PaymentRenewalDeviceListViewModel> m_viewModel;
    std::string m_mobileTypeFilter;
    std::string m_payRechargeTypeFilter;
    bool m_payRechargeTypeFilterLast = false; // else the mobile type decides
    std::vector<std::string> m_reported;
};
