#pragma once
// One collapsible device group of the renewal picker: the header (check-all
// box, title with the number of the group's devices, expand button, the device
// page's group-filter mark), the empty-state note and the body, whose rows are
// made at the first expansion. Only the devices of the picker's device type
// can be chosen; the others are listed faded. The group's ticks mirror the client-wide selection; a user's
// change is announced, never kept apart from it.
#include <string>
#include <vector>

#include <QFrame>
#include <QString>

#include "DeviceListViewModel.h"
#include "IpAgentDeviceGroupList.h"
#include "PaymentRenewalDeviceListViewModel.h"

class QGraphicsOpacityEffect;
class QLabel;
class QListWidgetItem;
class QPushButton;

// The picker's record of one device with its tick.
struct PaymentRenewalDeviceItemInfo : PaymentRenewalDeviceListViewModel::DeviceInfo {
    PaymentRenewalDeviceItemInfo() = default;
    explicit PaymentRenewalDeviceItemInfo(const PaymentRenewalDeviceListViewModel::DeviceInfo& info, bool ticked = false)
        : PaymentRenewalDeviceListViewModel::DeviceInfo(info)
        , selected(ticked)
    {
    }
    bool selected = false;
};

// One device row: the IP-proxy picker's row (tick, picture, name, rental and
// proxy times), without a context menu.
class PaymentRenewalDeviceItem : public IpAgentDeviceItem {
    Q_OBJECT
public:
    explicit PaymentRenewalDeviceItem(const PaymentRenewalDeviceItemInfo& info);

    // The record as the row was made or last updated; the row's tick is its
    // list item's selection.
    const PaymentRenewalDeviceItemInfo& info() const { return m_record; }
    // New name, remaining time and pictures; the proxy texts stay.
    void updateInfo(const PaymentRenewalDeviceItemInfo& info);
    // A row that cannot be chosen for the package is drawn at 30 % opacity
    // and unchecked; usable again, it is opaque but not checked again.
    void setUsable(bool usable);
    bool isUsable() const { return m_usable; }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The fade effect, then the shared row's lines.
    void initUi();

    PaymentRenewalDeviceItemInfo m_record;
    QGraphicsOpacityEffect* m_opacity = nullptr;
    bool m_usable = true;
};

// The IP-proxy picker's group header, titled in its own words.
class PaymentRenewalDeviceGroupListHeader : public IpAgentDeviceGroupListHeader {
    Q_OBJECT
public:
    PaymentRenewalDeviceGroupListHeader(DeviceGroupInfo info, QWidget* parent);

    // The title: the group name with the number of its devices.
    void setCount(int count);

private:
    void initUi();
};

class PaymentRenewalDeviceGroupListBody : public IpAgentDeviceGroupListBody {
    Q_OBJECT
public:
    using IpAgentDeviceGroupListBody::IpAgentDeviceGroupListBody;
};

class PaymentRenewalDeviceGroupList : public QFrame {
    Q_OBJECT
public:
    explicit PaymentRenewalDeviceGroupList(DeviceGroupInfo info, QWidget* parent = nullptr);

    const std::string& groupId() const { return m_groupId; }
    QPushButton* filterButton() const;
    PaymentRenewalDeviceGroupListHeader* header() const { return m_header; }
    PaymentRenewalDeviceGroupListBody* body() const { return m_body; }
    QLabel* emptyLabel() const { return m_empty; }
    bool isExpanded() const { return m_expanded; }
    bool isPopulated() const { return m_populated; }
    const std::vector<PaymentRenewalDeviceItemInfo>& devices() const { return m_records; }
    PaymentRenewalDeviceItem* rowWidget(int row) const;

    void setGroupName(const std::string& name);
    // A record without a row; rows are made when the group is shown expanded.
    void addDevice(const PaymentRenewalDeviceItemInfo& info);
    void clearDevices();
    void applyExpandState();
    // Takes the device's new data, keeping its tick. True when the device
    // thereby joined or left the listed devices.
    bool replaceDevice(const PaymentRenewalDeviceListViewModel::DeviceInfo& device);
    // Only devices of that type can be chosen, by the filter applied last
    // (an empty one: devices without that field).
    // The others stay listed as unusable; ticked ones lose their tick and the
    // group reports its selection, so the shared selection drops them.
    void applyMobileTypeFilter(std::string mobileType);
    void applyPayRechargeTypeFilter(std::string payRechargeTypeId);
    int usableCount() const;

    // Of the usable devices, in list order (unselected: every other device).
    bool allSelected() const;
    std::vector<std::string> selectedDevices() const;
    std::vector<std::string> unselectedDevices() const;
    // Shows a change of the client-wide selection; announces nothing.
    void setDevicesSelected(const std::vector<std::string>& ids, bool selected);

Q_SIGNALS:
    // The user ticked or unticked devices of this group.
    void sigGroupItemSelectionChange(std::string groupId);

public Q_SLOTS:
    void onListExpandToggle();
    void onHeaderCheckAll(bool check);
    void onItemSelectionChange();

private:
    void initUi();
    void applyFilters(std::string mobileType, std::string payRechargeTypeId, bool payRechargeTypeLast);
    bool isUsable(const PaymentRenewalDeviceItemInfo& info) const;
    // Unticks the records that cannot be chosen; true when any was ticked.
    bool dropUnusableTicks();
    void afterUsabilityChange(bool ticksDropped);
    void buildRows();
    // A row for the record at the end of the body.
    QListWidgetItem* addItemWidget(const PaymentRenewalDeviceItemInfo& info);
    // Body, empty note and expand marks after the expanded state and rows.
    void showExpandState();
    void showSelection();
    void updateCount();

    QString m_name;
    std::string m_groupId;
    PaymentRenewalDeviceGroupListHeader* m_header = nullptr;
    QLabel* m_empty = nullptr;
    PaymentRenewalDeviceGroupListBody* m_body = nullptr;
    bool m_expanded = false;
    bool m_checkAllPending = false; // a check-all is selecting rows one by one
    bool m_populated = false;
    std::vector<PaymentRenewalDeviceItemInfo> m_records;
    std::string m_mobileTypeFilter;
    std::string m_payRechargeTypeFilter;
    bool m_payRechargeTypeFilterLast = false; // else the mobile type decides
};
