#pragma once
// The device picker of the IP-proxy purchase page: a titled column with the
// own devices in collapsible groups ("My Devices" first). Its ticks are the
// client-wide device selection; it reports the ticked devices.
#include <memory>
#include <string>
#include <vector>

#include <QScrollArea>

#include "IpAgentDeviceListViewModel.h"
#include "ZorBaseView.h"

class IpAgentDeviceGroupList;
class QButtonGroup;
class QVBoxLayout;

class IpAgentDeviceListView : public QScrollArea, public IpAgentDeviceListViewModel::Delegate {
    Q_OBJECT
public:
    explicit IpAgentDeviceListView(QWidget* parent = nullptr);
    ~IpAgentDeviceListView() override;

    IpAgentDeviceGroupList* findGroupList(std::string groupId) const;
    // Of all groups, once each, in ascending order.
    std::vector<std::string> selectedDeviceIds() const;
    const std::vector<IpAgentDeviceGroupList*>& groupLists() const { return m_groups; }

    // IpAgentDeviceListViewModel::Delegate
    void refreshAllDevices(std::vector<IpAgentDeviceInfo> devices,
                           std::vector<CommonDataType::DeviceGroup> groups) override;
    void refreshDeviceSelectedState(std::vector<std::string> deviceIds, bool selected) override;
    void refreshOneDevice(IpAgentDeviceInfo device) override;
    void refreshDeviceTick(std::vector<IpAgentDeviceInfo> devices) override;
    void refreshGroupFilter(std::string groupId, bool checked) override;

Q_SIGNALS:
    void sigSelectionDeviceChanged(std::vector<std::string> deviceIds);

public Q_SLOTS:
    void onGroupItemSelectionChange(std::string groupId);

protected:
    // Catches up with the selection made elsewhere while hidden.
    void showEvent(QShowEvent* event) override;

private:
    std::vector<IpAgentDeviceGroupList*> listsOf(const IpAgentDeviceInfo& device) const;
    void updateOne(const IpAgentDeviceInfo& device);
    // Every group ticks exactly the devices of the client-wide selection,
    // without writing back to it; the ticks are reported when they differ
    // from the last report.
    void catchUp();
    void report();

    QWidget* m_content = nullptr;
    QVBoxLayout* m_layout = nullptr;
    std::vector<IpAgentDeviceGroupList*> m_groups;
    QButtonGroup* m_filterGroup = nullptr;
    std::shared_ptr<IpAgentDeviceListViewModel> m_viewModel;
    std::vector<std::string> m_reported; // the ticks last reported
};

class IpAgentDeviceView : public ZorBaseView, public IpAgentDeviceViewModel::Delegate {
    Q_OBJECT
public:
    explicit IpAgentDeviceView(QWidget* parent = nullptr);
    IpAgentDeviceListView* list() const { return m_list; }

Q_SIGNALS:
    void sigSelectionDeviceChanged(std::vector<std::string> deviceIds);

private:
    std::shared_ptr<IpAgentDeviceViewModel> m_viewModel;
    IpAgentDeviceListView* m_list = nullptr;
};
