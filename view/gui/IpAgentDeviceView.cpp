/*
 * Two views that let the user pick IP-proxy devices, shown in one list per device group.
 * IpAgentDeviceListView is a scroll area. refreshAllDevices makes its layout hold "My Devices"
 * first and then each group in the given order, and refills every list from the device vector. A
 * tick in any list goes to the view model through onGroupItemSelectionChange. The view model
 * answers through refreshDeviceSelectedState, which ticks the same ids in every list and emits the
 * union of the ticks. IpAgentDeviceView puts this list under a title strip and forwards its
 * selection signal.
 */
#include "IpAgentDeviceView.h"

#include <algorithm>
#include <set>
#include <utility>

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "DeviceGroupModel.h"
#include "IpAgentDeviceGroupList.h"
#include "Log.h"
#include "ViewHelpers.h"

IpAgentDeviceListView::IpAgentDeviceListView(QWidget* parent)
    : QScrollArea(parent)
    , m_viewModel(std::make_shared<IpAgentDeviceListViewModel>(this))
{
    // In an exclusive group, checking one group's filter button unchecks the one checked before.
    m_filterGroup = new QButtonGroup(this);
    m_filterGroup->setExclusive(true);
    loadWidgetStyleSheet(this, QStringLiteral(":/style/ipagentdevicelistview.qss"));
    m_content = new QWidget();
    m_layout = newVBoxLayout();
    // Group lists are always inserted at indexes from 0 upward, so this stretch stays below them
    // and keeps the lists at the top.
    m_layout->addStretch();
    m_content->setLayout(m_layout);
    setWidgetResizable(true);
    setWidget(m_content);
    m_viewModel->init(OpenParams());
}

IpAgentDeviceListView::~IpAgentDeviceListView() = default;

// Searches m_groups as it was last rebuilt by refreshAllDevices; returns nullptr for an id that
// has no list there.
IpAgentDeviceGroupList* IpAgentDeviceListView::findGroupList(std::string groupId) const
{
    for (auto* g : m_groups)
        if (g->groupId() == groupId)
            return g;
    return nullptr;
}

// A device can be ticked both in "My Devices" and in its own group, so the ids are merged through
// a set. Example: {b, a} and {a} give {a, b}, sorted and without duplicates.
std::vector<std::string> IpAgentDeviceListView::selectedDeviceIds() const
{
    std::set<std::string> all;
    for (auto* g : m_groups)
        for (auto& id : g->selectedDeviceIds())
            all.insert(std::move(id));
    return { all.begin(), all.end() };
}

void IpAgentDeviceListView::refreshAllDevices(std::vector<IpAgentDeviceInfo> devices,
                                              std::vector<CommonDataType::DeviceGroup> groups)
{
    // The wanted layout order, as pairs of display name and group id.
    std::vector<std::pair<QString, std::string>> order;
    order.emplace_back(tr("My Devices"), DeviceGroupModel::kAllDevicesGroupId);
    for (const auto& g : groups)
        order.emplace_back(QString::fromStdString(g.name), g.id);

    // Returns nullptr for the stretch item, because a spacer has no widget.
    auto groupAt = [this](int index) { return qobject_cast<IpAgentDeviceGroupList*>(m_layout->itemAt(index)->widget()); };
    auto indexOf = [this](const std::string& id) {
        for (int i = 0; i < m_layout->count(); ++i)
            if (auto* g = qobject_cast<IpAgentDeviceGroupList*>(m_layout->itemAt(i)->widget()); g && g->groupId() == id)
                return i;
        return -1;
    };
    // After step k, the first k+1 layout slots hold order[0..k]. Example: layout [All, B, A] with
    // order [All, A, B]. At k=1, A is found at 2 and moved to 1. At k=2, B is already at 2 and
    // stays.
    for (int k = 0; k < static_cast<int>(order.size()); ++k) {
        const auto& [name, id] = order[static_cast<size_t>(k)];
        const int at = indexOf(id);
        if (at < 0) {
            auto* g = new IpAgentDeviceGroupList(DeviceGroupInfo { name, id }, m_content);
            m_layout->insertWidget(k, g);
            connect(g, &IpAgentDeviceGroupList::sigGroupItemSelectionChange, this,
                    &IpAgentDeviceListView::onGroupItemSelectionChange);
            // The new list's filter button joins the exclusive button group.
            m_filterGroup->addButton(g->filterButton());
        } else {
            IpAgentDeviceGroupList* g = groupAt(at);
            g->setGroupName(name.toStdString());
            if (at != k) {
                m_layout->removeWidget(g);
                m_layout->insertWidget(k, g);
            }
        }
    }
    // Walks backward, so removing a widget does not shift the indexes still to be visited. Lists
    // whose id is no longer in order are detached from the button group and deleted.
    for (int i = m_layout->count() - 1; i >= 0; --i) {
        auto* g = qobject_cast<IpAgentDeviceGroupList*>(m_layout->itemAt(i)->widget());
        if (!g)
            continue;
        const bool listed = std::any_of(order.begin(), order.end(), [&](const auto& o) { return o.second == g->groupId(); });
        if (!listed) {
            m_layout->removeWidget(g);
            m_filterGroup->removeButton(g->filterButton());
            delete g;
        }
    }
    // Rebuilt from the layout, so m_groups follows the display order.
    m_groups.clear();
    for (int i = 0; i < m_layout->count(); ++i)
        if (auto* g = qobject_cast<IpAgentDeviceGroupList*>(m_layout->itemAt(i)->widget()))
            m_groups.push_back(g);

    // Every list is emptied and refilled from the full device vector, not merged with what it held
    // before.
    for (auto* g : m_groups)
        g->clearItems();
    IpAgentDeviceGroupList* noGroup = findGroupList(DeviceGroupModel::kNoGroupId);
    // A device that is not accredited also goes into "My Devices". Its own list is the accredit
    // list for accredited devices, or else the list of its groupId. When that list is missing, the
    // no-group list is used. When that is missing too, the device has no second row.
    for (const auto& d : devices) {
        const IpAgentDeviceItemInfo info(d);
        IpAgentDeviceGroupList* all = findGroupList(DeviceGroupModel::kAllDevicesGroupId);
        if (!d.isAccreditedDevice && all)
            all->addDevice(info);
        IpAgentDeviceGroupList* own = d.isAccreditedDevice ? findGroupList(DeviceGroupModel::kAccreditGroupId)
                                                           : findGroupList(d.groupId);
        if (!own)
            own = noGroup;
        if (own)
            own->addDevice(info);
    }
    // Bodies are redrawn once, after every device has been added.
    for (auto* g : m_groups)
        g->refreshBody();
}

// The group reports only its id. Both its ticked and unticked ids go to the view model, each in
// its own call, and an empty side is skipped.
void IpAgentDeviceListView::onGroupItemSelectionChange(std::string groupId)
{
    IpAgentDeviceGroupList* g = findGroupList(groupId);
    if (!g) {
        LOG_ERROR("unknown groupId {}", groupId);
        return;
    }
    const auto selected = g->selectedDeviceIds();
    const auto unselected = g->unselectedDeviceIds();
    if (!selected.empty())
        m_viewModel->setDeviceSelected(selected, true);
    if (!unselected.empty())
        m_viewModel->setDeviceSelected(unselected, false);
}

// While the list is hidden, the call returns with no change to the ticks and no signal.
void IpAgentDeviceListView::refreshDeviceSelectedState(std::vector<std::string> deviceIds, bool selected)
{
    if (!isVisible())
        return;
    for (auto* g : m_groups)
        g->setItemsSelected(deviceIds, selected);
    // Emits the merged selection of all lists, not just the ids passed in.
    Q_EMIT sigSelectionDeviceChanged(selectedDeviceIds());
}

// Updates the device's row in "My Devices" and in its group's list, falling back to the no-group
// list.
void IpAgentDeviceListView::updateOne(const IpAgentDeviceInfo& device)
{
    const IpAgentDeviceItemInfo info(device);
    if (auto* all = findGroupList(DeviceGroupModel::kAllDevicesGroupId))
        all->updateDevice(info);
    IpAgentDeviceGroupList* own = findGroupList(device.groupId);
    if (!own)
        own = findGroupList(DeviceGroupModel::kNoGroupId);
    if (own)
        own->updateDevice(info);
}

void IpAgentDeviceListView::refreshOneDevice(IpAgentDeviceInfo device)
{
    updateOne(device);
}

void IpAgentDeviceListView::refreshDeviceTick(std::vector<IpAgentDeviceInfo> devices)
{
    for (const auto& d : devices)
        updateOne(d);
}

// Checks or unchecks one group's filter button; an unknown id is ignored.
void IpAgentDeviceListView::refreshGroupFilter(std::string groupId, bool checked)
{
    if (auto* g = findGroupList(groupId))
        g->setFilterChecked(checked);
}

// ---------------------------------------------------------------------------

IpAgentDeviceView::IpAgentDeviceView(QWidget* parent)
    : ZorBaseView(parent, OpenParams())
    , m_viewModel(std::make_shared<IpAgentDeviceViewModel>())
{
    loadStyleSheet(QStringLiteral(":/style/ipagentdeviceview.qss"));
    QVBoxLayout* layout = newVBoxLayout();
    setLayout(layout);
    auto* title = new QWidget(this);
    title->setFixedHeight(48);
    QHBoxLayout* titleLayout = newHBoxLayout();
    title->setLayout(titleLayout);
    titleLayout->addSpacing(16);
    auto* label = new QLabel(tr("choose device"), title);
    label->setObjectName(QStringLiteral("titleLbl"));
    titleLayout->addWidget(label);
    titleLayout->addStretch();
    layout->addWidget(title);
    // Created without a parent; adding it to the layout gives it one.
    m_list = new IpAgentDeviceListView();
    // Signal-to-signal connection, so the outer view re-emits the list's selection unchanged.
    connect(m_list, &IpAgentDeviceListView::sigSelectionDeviceChanged, this, &IpAgentDeviceView::sigSelectionDeviceChanged);
    m_list->setFixedWidth(255);
    layout->addWidget(m_list, 0, Qt::AlignLeft);
    // The view model is started only after the title strip and the list exist.
    m_viewModel->init(OpenParams());
}
