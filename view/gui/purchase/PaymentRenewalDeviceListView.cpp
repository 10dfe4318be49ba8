/*
 * Keeps one group list per device group, fills the lists from the view model's devices, and keeps
 * their ticks in step with the client-wide selection. The view model rebuilds everything through
 * showDevices, refreshes single records through updateDevice and updateDevices, and passes other
 * views' changes through onDeviceSelectionChanged. A user's tick in a group returns through
 * onGroupItemSelectionChange and is written to the view model. The two type filters are stored
 * here so that each rebuild applies them again, in the order they were set. The filter setters,
 * showDevices, onDeviceSelectionChanged, refreshDevice and showEvent end in reportSelection, which
 * emits only while the picker is visible and only when the ticked set has changed.
 */
#include "PaymentRenewalDeviceListView.h"

#include <set>
#include <unordered_set>
#include <utility>

#include <QButtonGroup>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "DeviceGroupColumn.h"
#include "Log.h"
#include "PaymentRenewalDeviceGroupList.h"
#include "ViewHelpers.h"

PaymentRenewalDeviceListView::PaymentRenewalDeviceListView(QWidget* parent)
    : QScrollArea(parent)
    , m_viewModel(std::make_shared<PaymentRenewalDeviceListViewModel>(this))
{
    // The button group and the layout made in initUi are what rebuildGroups uses, so both exist
    // before init lets the view model deliver devices.
    m_filterButtons = new QButtonGroup(this);
    initUi();
    m_viewModel->init(OpenParams());
}

PaymentRenewalDeviceListView::~PaymentRenewalDeviceListView() = default;

void PaymentRenewalDeviceListView::initUi()
{
    loadWidgetStyleSheet(this, QStringLiteral(":/style/paymentrenewaldevicelistview.qss"));
    m_container = new QWidget();
    m_groupsLayout = newVBoxLayout();
    m_groupsLayout->addStretch(0);
    m_container->setLayout(m_groupsLayout);
    // With a resizable widget, the container follows the viewport's size, so the groups take the
    // scroll area's width.
    setWidgetResizable(true);
    setWidget(m_container);
}

void PaymentRenewalDeviceListView::setMobileTypeFilter(std::string mobileType)
{
    // The filter is stored so that rebuildGroups applies it again, and the flag records it as set
    // last. If the mobile type is set after the pay-recharge type, a rebuild applies the mobile
    // type second, so it decides.
    m_mobileTypeFilter = std::move(mobileType);
    m_payRechargeTypeFilterLast = false;
    for (auto* g : m_groupLists)
        g->applyMobileTypeFilter(m_mobileTypeFilter);
    reportSelection();
}

void PaymentRenewalDeviceListView::setPayRechargeTypeFilter(std::string payRechargeTypeId)
{
    m_payRechargeTypeFilter = std::move(payRechargeTypeId);
    m_payRechargeTypeFilterLast = true;
    for (auto* g : m_groupLists)
        g->applyPayRechargeTypeFilter(m_payRechargeTypeFilter);
    reportSelection();
}

std::vector<std::string> PaymentRenewalDeviceListView::selectedDevices() const
{
    // A device listed in more than one group is counted once, and the set also sorts the ids,
    // which lets reportSelection compare two reports with ==.
    std::set<std::string> all;
    for (auto* g : m_groupLists)
        for (auto& id : g->selectedDevices())
            all.insert(std::move(id));
    return { all.begin(), all.end() };
}

PaymentRenewalDeviceGroupList* PaymentRenewalDeviceListView::findGroupList(const std::string& groupId) const
{
    // A linear search by id; nullptr when no list has the id.
    for (auto* g : m_groupLists)
        if (g->groupId() == groupId)
            return g;
    return nullptr;
}

void PaymentRenewalDeviceListView::showDevices(std::vector<PaymentRenewalDeviceListViewModel::DeviceInfo> devices,
                                               std::vector<CommonDataType::DeviceGroup> groups)
{
    rebuildGroups(devices, groups);
    reportSelection();
}

void PaymentRenewalDeviceListView::rebuildGroups(
    const std::vector<PaymentRenewalDeviceListViewModel::DeviceInfo>& devices,
    const std::vector<CommonDataType::DeviceGroup>& groups)
{
    // The callback connects each list's selection signal to this view, so that user ticks reach
    // onGroupItemSelectionChange.
    m_groupLists = arrangeGroupLists<PaymentRenewalDeviceGroupList>(
        m_groupsLayout, groupColumnOrder(tr("My Devices"), groups), m_filterButtons,
        [this](PaymentRenewalDeviceGroupList* g) {
            connect(g, &PaymentRenewalDeviceGroupList::sigGroupItemSelectionChange, this,
                    &PaymentRenewalDeviceListView::onGroupItemSelectionChange);
        });
    for (auto* g : m_groupLists) {
        // Old records go before the filters are applied again and the new records are added, so
        // the filters judge only this delivery's devices.
        g->clearDevices();
        // Both filters, the one set last applied last, so that it decides.
        if (m_payRechargeTypeFilterLast) {
            g->applyMobileTypeFilter(m_mobileTypeFilter);
            g->applyPayRechargeTypeFilter(m_payRechargeTypeFilter);
        } else {
            g->applyPayRechargeTypeFilter(m_payRechargeTypeFilter);
            g->applyMobileTypeFilter(m_mobileTypeFilter);
        }
    }
    // The rows start with the ticks every other view shows.
    const auto shared = m_viewModel->sharedSelection();
    // The ids are held in a hash set for lookups, with each QString id converted to std::string.
    // For example, if the shared selection is {a, c}, device c starts ticked and device b does
    // not.
    const std::unordered_set<std::string> selected(shared.begin(), shared.end());
    for (const auto& d : devices) {
        PaymentRenewalDeviceItemInfo info = toItemInfo(d);
        info.selected = selected.count(d.id.toStdString()) != 0;
        // listsOf can return more than one list, and each of them gets its own copy of the record.
        for (auto* g : listsOf(d))
            g->addDevice(info);
    }
    // This runs only after every record is in place, because rows are made only when a group is
    // shown expanded.
    for (auto* g : m_groupLists)
        g->applyExpandState();
}

std::vector<PaymentRenewalDeviceGroupList*> PaymentRenewalDeviceListView::listsOf(
    const PaymentRenewalDeviceListViewModel::DeviceInfo& device) const
{
    // The lookup goes through findGroupList, so a group id with no list contributes nothing.
    return listsOfDevice<PaymentRenewalDeviceGroupList>([this](const std::string& id) { return findGroupList(id); },
                                                        device.groupId, device.isAccreditedDevice);
}

void PaymentRenewalDeviceListView::onDeviceSelectionChanged(std::vector<std::string> ids, bool selected)
{
    // Applied also while hidden, so the ticks never lag behind the selection;
    // the report waits until the picker is shown.
    for (auto* g : m_groupLists)
        g->setDevicesSelected(ids, selected);
    reportSelection();
}

void PaymentRenewalDeviceListView::reportSelection()
{
    // While hidden, m_reported keeps the last emitted set, so showEvent later emits only the
    // difference. For example, if {a, b} was reported, the picker is hidden, and the ticks become
    // {a}, then {a} is emitted on show.
    if (!isVisible())
        return;
    auto now = selectedDevices();
    if (now == m_reported)
        return;
    m_reported = now;
    Q_EMIT sigSelectionDeviceChanged(std::move(now));
}

void PaymentRenewalDeviceListView::showEvent(QShowEvent* event)
{
    // The base handler runs first, so isVisible() is already true when reportSelection checks it.
    QScrollArea::showEvent(event);
    reportSelection();
}

void PaymentRenewalDeviceListView::refreshDevice(const PaymentRenewalDeviceListViewModel::DeviceInfo& device)
{
    bool listingChanged = false;
    for (auto* g : listsOf(device))
        listingChanged = g->replaceDevice(device) || listingChanged;
    if (listingChanged)
        reportSelection();
}

void PaymentRenewalDeviceListView::refreshDevices(const std::vector<PaymentRenewalDeviceItemInfo>& devices)
{
    // Each record is passed as its DeviceInfo base, so its tick plays no part; replaceDevice keeps
    // the tick that the list already has.
    for (const auto& d : devices)
        refreshDevice(d);
}

PaymentRenewalDeviceItemInfo PaymentRenewalDeviceListView::toItemInfo(
    const PaymentRenewalDeviceListViewModel::DeviceInfo& device)
{
    return PaymentRenewalDeviceItemInfo(device, false);
}

void PaymentRenewalDeviceListView::updateDevice(PaymentRenewalDeviceListViewModel::DeviceInfo device)
{
    refreshDevice(toItemInfo(device));
}

void PaymentRenewalDeviceListView::updateDevices(std::vector<PaymentRenewalDeviceListViewModel::DeviceInfo> devices)
{
    std::vector<PaymentRenewalDeviceItemInfo> records;
    records.reserve(devices.size());
    for (const auto& d : devices)
        records.push_back(toItemInfo(d));
    refreshDevices(records);
}

void PaymentRenewalDeviceListView::setGroupFilterChecked(std::string groupId, bool checked)
{
    // A group id with no list is ignored.
    if (auto* g = findGroupList(groupId))
        g->header()->setFilterChecked(checked);
}

void PaymentRenewalDeviceListView::onGroupItemSelectionChange(std::string groupId)
{
    PaymentRenewalDeviceGroupList* g = findGroupList(groupId);
    if (!g) {
        LOG_ERROR("unknown groupId {}", groupId);
        return;
    }
    // Both the ticked and the unticked devices of the group are written, so unticks reach the view
    // model as well as ticks.
    writeGroupSelection(*m_viewModel, g->selectedDevices(), g->unselectedDevices());
}
