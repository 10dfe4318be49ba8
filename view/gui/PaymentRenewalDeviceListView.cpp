/*
 * A scroll area of per-group device lists for picking devices to renew. rebuildGroups puts "My
 * Devices" first and each group after it, and starts every row ticked as the view model's shared
 * selection says. Mobile-type and recharge-type filters are kept here and applied to every list.
 * Ticks go to the view model and come back through onDeviceSelectionChanged. reportSelection emits
 * the merged selection only while the view is visible and only when it differs from the last one
 * emitted; showEvent sends any change made while hidden.
 */
#include "PaymentRenewalDeviceListView.h"

#include <algorithm>
#include <set>
#include <unordered_set>
#include <utility>

#include <QButtonGroup>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "DeviceGroupModel.h"
#include "Log.h"
#include "PaymentRenewalDeviceGroupList.h"
#include "ViewHelpers.h"

PaymentRenewalDeviceListView::PaymentRenewalDeviceListView(QWidget* parent)
    : QScrollArea(parent)
    , m_viewModel(std::make_shared<PaymentRenewalDeviceListViewModel>(this))
{
    // QButtonGroup is exclusive by default, so at most one checkable filter button stays checked.
    m_filterButtons = new QButtonGroup(this);
    loadWidgetStyleSheet(this, QStringLiteral(":/style/paymentrenewaldevicelistview.qss"));
    m_container = new QWidget();
    m_groupsLayout = newVBoxLayout();
    // Kept below the group lists, since lists are inserted at indexes from 0.
    m_groupsLayout->addStretch(0);
    m_container->setLayout(m_groupsLayout);
    setWidgetResizable(true);
    setWidget(m_container);
    m_viewModel->init(OpenParams());
}

PaymentRenewalDeviceListView::~PaymentRenewalDeviceListView() = default;

// Stores the filter and applies it to every list at once, so later rebuilt lists get it too.
void PaymentRenewalDeviceListView::setMobileType(std::string mobileType)
{
    m_mobileTypeFilter = std::move(mobileType);
    applyFilter();
}

void PaymentRenewalDeviceListView::setPayRechargeTypeId(std::string payRechargeTypeId)
{
    m_payRechargeTypeFilter = std::move(payRechargeTypeId);
    applyFilter();
}

// A filter can change which ticked rows count as selected, so the selection is reported again.
void PaymentRenewalDeviceListView::applyFilter()
{
    for (auto* g : m_groupLists)
        g->setFilter(m_mobileTypeFilter, m_payRechargeTypeFilter);
    reportSelection();
}

// Merged through a set, because a device's ticked row can show in "My Devices" and in its own
// group.
std::vector<std::string> PaymentRenewalDeviceListView::selectedDevices() const
{
    std::set<std::string> all;
    for (auto* g : m_groupLists)
        for (auto& id : g->selectedDevices())
            all.insert(std::move(id));
    return { all.begin(), all.end() };
}

PaymentRenewalDeviceGroupList* PaymentRenewalDeviceListView::findGroupList(const std::string& groupId) const
{
    for (auto* g : m_groupLists)
        if (g->groupId() == groupId)
            return g;
    return nullptr;
}

void PaymentRenewalDeviceListView::showDevices(std::vector<PaymentRenewalDeviceListViewModel::DeviceInfo> devices,
                                               std::vector<CommonDataType::DeviceGroup> groups)
{
    // Reports after the rebuild, because the new rows may carry a different selection.
    rebuildGroups(devices, groups);
    reportSelection();
}

void PaymentRenewalDeviceListView::rebuildGroups(
    const std::vector<PaymentRenewalDeviceListViewModel::DeviceInfo>& devices,
    const std::vector<CommonDataType::DeviceGroup>& groups)
{
    std::vector<std::pair<QString, std::string>> order;
    order.emplace_back(tr("My Devices"), DeviceGroupModel::kAllDevicesGroupId);
    for (const auto& g : groups)
        order.emplace_back(QString::fromStdString(g.name), g.id);

    // Returns nullptr for the stretch item, which has no widget.
    auto groupAt = [this](int index) {
        return qobject_cast<PaymentRenewalDeviceGroupList*>(m_groupsLayout->itemAt(index)->widget());
    };
    auto indexOf = [&](const std::string& id) {
        for (int i = 0; i < m_groupsLayout->count(); ++i)
            if (auto* g = groupAt(i); g && g->groupId() == id)
                return i;
        return -1;
    };
    // Keeps the first k+1 slots equal to order[0..k], creating, renaming or moving one list per
    // step.
    for (int k = 0; k < static_cast<int>(order.size()); ++k) {
        const auto& [name, id] = order[static_cast<size_t>(k)];
        const int at = indexOf(id);
        if (at < 0) {
            // Created without a parent; insertWidget gives it m_container.
            auto* g = new PaymentRenewalDeviceGroupList(DeviceGroupInfo { name, id });
            m_groupsLayout->insertWidget(k, g);
            connect(g, &PaymentRenewalDeviceGroupList::sigGroupItemSelectionChange, this,
                    &PaymentRenewalDeviceListView::onGroupItemSelectionChange);
            m_filterButtons->addButton(g->filterButton());
            continue;
        }
        PaymentRenewalDeviceGroupList* g = groupAt(at);
        g->setGroupName(name.toStdString());
        if (at != k) {
            m_groupsLayout->removeWidget(g);
            m_groupsLayout->insertWidget(k, g);
        }
    }
    // Goes backward so that deleting a list does not skip the next index.
    for (int i = m_groupsLayout->count() - 1; i >= 0; --i) {
        auto* g = groupAt(i);
        if (!g || std::any_of(order.begin(), order.end(), [g](const auto& o) { return o.second == g->groupId(); }))
            continue;
        m_groupsLayout->removeWidget(g);
        m_filterButtons->removeButton(g->filterButton());
        delete g;
    }
    // Rebuilt from the layout, so m_groupLists follows display order.
    m_groupLists.clear();
    for (int i = 0; i < m_groupsLayout->count(); ++i)
        if (auto* g = groupAt(i))
            m_groupLists.push_back(g);

    // Every list is emptied and given the current filters before the refill.
    for (auto* g : m_groupLists) {
        g->clearDevices();
        g->setFilter(m_mobileTypeFilter, m_payRechargeTypeFilter);
    }
    // The rows start with the ticks every other view shows.
    const auto shared = m_viewModel->sharedSelection();
    // A hash set, so each device's tick is found by id lookup.
    const std::unordered_set<std::string> selected(shared.begin(), shared.end());
    PaymentRenewalDeviceGroupList* all = findGroupList(DeviceGroupModel::kAllDevicesGroupId);
    PaymentRenewalDeviceGroupList* noGroup = findGroupList(DeviceGroupModel::kNoGroupId);
    // A device that is not accredited is added to "My Devices". Accredited devices go to the
    // accredit list; others go to their group's list, falling back to the no-group list.
    for (const auto& d : devices) {
        const PaymentRenewalDeviceItemInfo info(d, selected.count(d.id.toStdString()) != 0);
        if (!d.isAccreditedDevice && all)
            all->addDevice(info);
        PaymentRenewalDeviceGroupList* own = d.isAccreditedDevice ? findGroupList(DeviceGroupModel::kAccreditGroupId)
                                                                  : findGroupList(d.groupId);
        if (own == all)
            own = nullptr; // a device naming "My Devices" as its group is listed there once
        if (!own)
            own = noGroup;
        if (own)
            own->addDevice(info);
    }
    // Expand state is applied after every row is in place.
    for (auto* g : m_groupLists)
        g->applyExpandState();
}

void PaymentRenewalDeviceListView::onDeviceSelectionChanged(std::vector<std::string> ids, bool selected)
{
    // Applied also while hidden, so the ticks never lag behind the selection;
    // the report waits until the picker is shown.
    for (auto* g : m_groupLists)
        g->setDevicesSelected(ids, selected);
    reportSelection();
}

// m_reported holds the last list emitted. Example: {a, b} was emitted and a refresh still gives
// {a, b}, so nothing is sent; unticking b then emits {a}.
void PaymentRenewalDeviceListView::reportSelection()
{
    if (!isVisible())
        return;
    auto now = selectedDevices();
    if (now == m_reported)
        return;
    m_reported = now;
    Q_EMIT sigSelectionDeviceChanged(std::move(now));
}

// Catches up on selection changes made while hidden, which reportSelection had skipped.
void PaymentRenewalDeviceListView::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    reportSelection();
}

// replaceDevice reports whether a list changed. A device whose group is missing or is "My Devices"
// is looked for in the no-group list.
void PaymentRenewalDeviceListView::refreshDevice(const PaymentRenewalDeviceListViewModel::DeviceInfo& device)
{
    bool listingChanged = false;
    PaymentRenewalDeviceGroupList* all = findGroupList(DeviceGroupModel::kAllDevicesGroupId);
    if (all)
        listingChanged = all->replaceDevice(device);
    PaymentRenewalDeviceGroupList* own = findGroupList(device.groupId);
    if (!own || own == all)
        own = findGroupList(DeviceGroupModel::kNoGroupId);
    if (own && own->replaceDevice(device))
        listingChanged = true;
    if (listingChanged)
        reportSelection();
}

void PaymentRenewalDeviceListView::updateDevice(PaymentRenewalDeviceListViewModel::DeviceInfo device)
{
    refreshDevice(device);
}

void PaymentRenewalDeviceListView::updateDevices(std::vector<PaymentRenewalDeviceListViewModel::DeviceInfo> devices)
{
    for (const auto& d : devices)
        refreshDevice(d);
}

// Sets the check of the list's header filter; an unknown id is ignored.
void PaymentRenewalDeviceListView::setGroupFilterChecked(std::string groupId, bool checked)
{
    if (auto* g = findGroupList(groupId))
        g->header()->setFilterChecked(checked);
}

// Pushes the group's ticked and unticked ids to the view model; an empty side is skipped.
void PaymentRenewalDeviceListView::onGroupItemSelectionChange(std::string groupId)
{
    PaymentRenewalDeviceGroupList* g = findGroupList(groupId);
    if (!g) {
        LOG_ERROR("unknown groupId {}", groupId);
        return;
    }
    const auto selected = g->selectedDevices();
    const auto unselected = g->unselectedDevices();
    if (!selected.empty())
        m_viewModel->setDeviceSelected(selected, true);
    if (!unselected.empty())
        m_viewModel->setDeviceSelected(unselected, false);
}
